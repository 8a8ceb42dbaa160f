#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "data/Database.h"
#include "records/RecordSearch.h"

namespace dd::report {
class ReportDataset;
}

namespace dd {

// The rows of a report statement read in full, as the screens show them: the shown-sum fields
// rounded to their places by the money rule, and their sums over the rows. For printing,
// exporting and the command line.
struct ReportTable {
    QStringList fields;
    QList<QVariantList> rows;
    QHash<QString, double> sums;  // the statement's shown-sum fields

    // The most rows a spreadsheet sheet takes below its title and column titles.
    static constexpr qint64 kSheetRows = 1048576 - 2;

    // Runs the statement. `progress` is told the rows read so far every few thousand rows and
    // may stop the reading by returning false (the table then holds what was read). At most
    // `maxRows` rows are kept (0: all); `truncated` tells whether there were more.
    static ReportTable read(Database& db, const ListStatement& statement, qint64 maxRows = 0,
                            const std::function<bool(qint64)>& progress = {},
                            bool* truncated = nullptr);

    int columnOf(const QString& field) const;
    QVariant value(int row, const QString& field) const;
    // One row by field name.
    QVariantMap map(int row) const;

    // The rows as a named dataset of a report template.
    report::ReportDataset dataset(const QString& name) const;

    // Writes the listed fields, in this order, under these column titles into a new .xlsx
    // workbook with `title` above them. Throws SpreadsheetError when the file cannot be written.
    void writeXlsx(const QString& path, const QString& title, const QStringList& fieldsShown,
                   const QStringList& captions) const;
};

// A number or day as the screens and exports write it: whole-cent amounts with two places,
// days as "2026-01-05", other numbers in their short form; text unchanged.
QString shownText(const QVariant& value, int places = -1);

}  // namespace dd
