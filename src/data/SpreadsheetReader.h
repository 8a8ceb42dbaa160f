#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace dd {

// A file that cannot be read as a table: not a workbook, a damaged archive, no rows.
class SpreadsheetError : public std::runtime_error {
public:
    explicit SpreadsheetError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The rows of one sheet: the first row names the columns, every further row is one record.
// Every value is text: numbers in their shortest form, dates as "yyyy-MM-dd".
struct SpreadsheetTable {
    QString sheet;
    QStringList columns;
    QList<QStringList> rows;  // each as long as `columns`; empty cells are empty strings
    QList<int> rowNumbers;    // the sheet's own row number (1-based) of each entry of `rows`

    // Index of the column with this name (surrounding blanks ignored), -1 when absent.
    int columnIndex(const QString& name) const;
};

// Reads .xlsx, .xls and .csv files. The sheet used is the one named like the file's base name,
// else the first sheet. Rows with every cell empty are left out.
class SpreadsheetReader {
public:
    static SpreadsheetTable read(const QString& path);

    static SpreadsheetTable readXlsx(const QString& path);
    static SpreadsheetTable readXls(const QString& path);
    static SpreadsheetTable readCsv(const QString& path);
    // CSV text already in memory (UTF-8 with or without BOM, else GB18030).
    static SpreadsheetTable parseCsv(const QByteArray& bytes);
};

}  // namespace dd
