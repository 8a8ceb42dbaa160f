#pragma once

#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace dd::report {

// A named row source of a report: a copy of the rows, taken when it is handed to the report.
// Column names are found without regard to ASCII letter case (PostgreSQL folds them).
class ReportDataset {
public:
    ReportDataset() = default;
    explicit ReportDataset(QString name) : m_name(std::move(name)) {}

    static ReportDataset fromRows(const QString& name, const QList<QVariantMap>& rows);
    // Reads every row the query has, from its current position to the end.
    static ReportDataset fromQuery(const QString& name, QSqlQuery& query);

    const QString& name() const { return m_name; }
    const QStringList& columns() const { return m_columns; }
    int rowCount() const { return int(m_rows.size()); }
    // The column's index, or -1 when the dataset has no such column.
    int columnIndex(const QString& column) const;
    // A value; invalid QVariant for an unknown column or a row out of range.
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString& column) const { return value(row, columnIndex(column)); }

    // The row that fields of this dataset read outside a master band (the selected record);
    // 0 unless set.
    int currentRow() const { return m_current; }
    void setCurrentRow(int row) { m_current = row; }

    void addColumn(const QString& column);
    void addRow(const QVariantList& values);

private:
    QString m_name;
    QStringList m_columns;
    QList<QVariantList> m_rows;
    int m_current = 0;
};

}  // namespace dd::report
