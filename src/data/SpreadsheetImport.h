#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "Refusal.h"
#include "SpreadsheetReader.h"

namespace dd {

class Database;

// One data row of an import, with its columns looked up by name.
class ImportRow {
public:
    ImportRow(const SpreadsheetTable& table, int index) : m_table(table), m_index(index) {}
    // The cell as text (an empty cell gives ""); surrounding blanks removed.
    QString text(const QString& column) const;
    // (A number cell is read through Money::importCell, the one number rule of the program.)
    // Fails the import at this row and column with the reason given.
    [[noreturn]] void refuse(const QString& column, const QString& why) const;
    int sheetRow() const { return m_table.rowNumbers.value(m_index, m_index + 2); }

private:
    int columnOf(const QString& column) const;
    const SpreadsheetTable& m_table;
    int m_index;
};

// Imports the rows of a spreadsheet as one transaction: either every row is stored or, on any
// failure, nothing is, and the refusal names the row and column that failed.
class SpreadsheetImport {
public:
    using Progress = std::function<void(int done, int total)>;
    // Stores one row; returns true when it added a record (false: skipped).
    using StoreRow = std::function<bool(const ImportRow&)>;

    // The first lines of every import failure message.
    static QString invalidFileText();

    // `columns`: the names the importer reads; a file lacking one of them is refused before
    // anything is stored. Returns the number of records added.
    static Outcome<int> run(Database& db, const QString& path, const QStringList& columns,
                            const StoreRow& store, const Progress& progress = {});
    // The same on rows already read (tests, other sources).
    static Outcome<int> run(Database& db, const SpreadsheetTable& table, const QStringList& columns,
                            const StoreRow& store, const Progress& progress = {});
};

}  // namespace dd
