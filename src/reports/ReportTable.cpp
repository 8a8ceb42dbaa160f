/*
 * Reads a report statement's result in one forward pass into a ReportTable, rounding each
 * shown-sum column and summing the rounded values. It also turns the table into a report dataset,
 * a row map or an .xlsx file. shownText formats single values the same way for the screen and the
 * export.
 */
#include "ReportTable.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/Money.h"
#include "data/SpreadsheetWriter.h"
#include "report/ReportDataset.h"

namespace dd {

ReportTable ReportTable::read(Database& db, const ListStatement& statement, qint64 maxRows,
                              const std::function<bool(qint64)>& progress, bool* truncated) {
    ReportTable t;
    // The flag is reset before the query runs, so a DbError thrown by the query leaves it false.
    if (truncated) *truncated = false;
    QSqlQuery q = db.forwardQuery(statement.sql(), statement.params);
    const QSqlRecord r = q.record();
    for (int i = 0; i < r.count(); ++i)
        t.fields << r.fieldName(i);
    // A value of -1 marks a column that is not summed; columns are matched to shown sums
    // case-insensitively through columnOf.
    QVector<int> places(t.fields.size(), -1);
    for (const ShownSum& s : statement.shownSums) {
        const int c = t.columnOf(s.field);
        if (c >= 0) places[c] = s.places;
    }
    std::vector<double> sums(t.fields.size(), 0.0);
    while (q.next()) {
        // The limit is checked only after next() finds another row, so truncated is set only when
        // a row beyond maxRows really exists. With maxRows 3 and exactly 3 rows, it stays false.
        if (maxRows > 0 && t.rows.size() >= maxRows) {
            if (truncated) *truncated = true;
            break;
        }
        QVariantList row;
        row.reserve(t.fields.size());
        for (int c = 0; c < t.fields.size(); ++c) {
            QVariant v = q.value(c);
            if (places[c] >= 0) {
                const TypedNumber n = Money::parse(v);
                // A value that does not parse as a number stays as read and adds nothing to the
                // sum.
                if (n.valid && n.value) {
                    const double shown = Money::round(*n.value, places[c]);
                    // The rounded values are summed, so the footer equals the sum of the cells
                    // shown.
                    sums[size_t(c)] += shown;
                    v = shown;
                }
            }
            row << v;
        }
        t.rows << row;
        // When progress returns false, reading stops with the rows read so far, and truncated is
        // not set.
        if (progress && t.rows.size() % 5000 == 0 && !progress(t.rows.size())) break;
    }
    for (const ShownSum& s : statement.shownSums) {
        const int c = t.columnOf(s.field);
        // The total is rounded again to remove drift from adding doubles; a shown-sum field absent
        // from the result sums to 0.
        t.sums.insert(s.field, c >= 0 ? Money::round(sums[size_t(c)], s.places) : 0.0);
    }
    return t;
}

int ReportTable::columnOf(const QString& field) const {
    for (int c = 0; c < fields.size(); ++c)
        if (fields[c].compare(field, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

QVariant ReportTable::value(int row, const QString& field) const {
    const int c = columnOf(field);
    if (row < 0 || row >= rows.size() || c < 0) return {};
    return rows[row].value(c);
}

QVariantMap ReportTable::map(int row) const {
    QVariantMap m;
    for (int c = 0; c < fields.size(); ++c)
        m.insert(fields[c], rows.value(row).value(c));
    return m;
}

report::ReportDataset ReportTable::dataset(const QString& name) const {
    report::ReportDataset d(name);
    for (const QString& f : fields)
        d.addColumn(f);
    for (const QVariantList& row : rows)
        d.addRow(row);
    return d;
}

void ReportTable::writeXlsx(const QString& path, const QString& title,
                            const QStringList& fieldsShown, const QStringList& captions) const {
    QVector<int> columns;
    for (const QString& f : fieldsShown)
        columns << columnOf(f);
    QList<QVariantList> out;
    out.reserve(rows.size());
    for (const QVariantList& row : rows) {
        QVariantList cells;
        for (int c : columns) {
            // A field the table lacks gives an empty cell.
            const QVariant v = c >= 0 ? row.value(c) : QVariant();
            // Days as the screen shows them; numbers stay numbers.
            cells << (v.typeId() == QMetaType::QDate ? QVariant(shownText(v)) : v);
        }
        out << cells;
    }
    SpreadsheetWriter::write(path, title, captions, out);
}

QString shownText(const QVariant& value, int places) {
    // Null or invalid values show as empty text.
    if (!value.isValid() || value.isNull()) return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    const int type = value.typeId();
    const bool number = type == QMetaType::Double || type == QMetaType::Float ||
                        type == QMetaType::Int || type == QMetaType::LongLong ||
                        type == QMetaType::UInt || type == QMetaType::ULongLong;
    if (!number) return value.toString();
    // Without places, numbers are rounded to 4 places.
    const double d = Money::round(value.toDouble(), places >= 0 ? places : 4);
    // With two places the text is fixed, so 3.5 shows as "3.50".
    if (places == 2) return QString::number(d, 'f', 2);
    return Money::shortText(d);
}

}  // namespace dd
