#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace dd {

// Writes a list into a new .xlsx workbook, one sheet.
//
// With a title: the title in row 1, column 3; the column titles in row 2; data from row 3.
// Without: column titles in row 1, data from row 2. Column titles lose all their blanks. An empty
// list writes no title row for the columns. Numbers are written as numbers, everything else as
// its text. Throws SpreadsheetError when the file cannot be written.
class SpreadsheetWriter {
public:
    static void write(const QString& path, const QString& title, const QStringList& columnTitles,
                      const QList<QVariantList>& rows);
};

}  // namespace dd
