/*
 * Builds report datasets from key/value rows or from a SQL query and stores each row as a value
 * list indexed by the column's position in the column list, looked up by name without regard to
 * case.
 */
#include "report/ReportDataset.h"

#include <QSqlRecord>

namespace dd::report {

ReportDataset ReportDataset::fromRows(const QString& name, const QList<QVariantMap>& rows) {
    ReportDataset d(name);
    // First pass: the columns are the union of every row's keys, in order of first appearance;
    // keys differing only in case share one column.
    for (const QVariantMap& row : rows)
        for (auto it = row.begin(); it != row.end(); ++it)
            if (d.columnIndex(it.key()) < 0) d.addColumn(it.key());
    for (const QVariantMap& row : rows) {
        // A row lacking a column keeps an invalid QVariant there; of keys sharing a column, the
        // one iterated last sets the value.
        QVariantList values(d.m_columns.size());
        for (auto it = row.begin(); it != row.end(); ++it)
            values[d.columnIndex(it.key())] = it.value();
        d.m_rows.append(values);
    }
    return d;
}

ReportDataset ReportDataset::fromQuery(const QString& name, QSqlQuery& query) {
    ReportDataset d(name);
    const QSqlRecord rec = query.record();
    // Columns come straight from the record, one per field, so here names differing only in case
    // stay separate columns.
    for (int i = 0; i < rec.count(); ++i)
        d.m_columns << rec.fieldName(i);
    while (query.next()) {
        QVariantList values(rec.count());
        for (int i = 0; i < rec.count(); ++i)
            values[i] = query.value(i);
        d.m_rows.append(values);
    }
    return d;
}

int ReportDataset::columnIndex(const QString& column) const {
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(column, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant ReportDataset::value(int row, int column) const {
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_columns.size()) return {};
    // QList::value also yields an invalid QVariant when the stored row is shorter than the column
    // list.
    return m_rows[row].value(column);
}

void ReportDataset::addColumn(const QString& column) {
    m_columns << column;
    // Pads existing rows so every row stays as long as the column list.
    for (QVariantList& r : m_rows)
        r.append(QVariant());
}

void ReportDataset::addRow(const QVariantList& values) {
    QVariantList r = values;
    // Pads missing values with invalid QVariants and drops values beyond the last column.
    r.resize(m_columns.size());
    m_rows.append(r);
}

}  // namespace dd::report
