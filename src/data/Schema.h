#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace dd {

class Database;

// The tables, view, indexes and first rows of a DeliveryDesk database, and the upgrades from
// older versions. Table and column names are the business's own (Chinese), unquoted everywhere.
class Schema {
public:
    // Versions: 1 the first schema; 2 order-line references and row keys; 3 supplier and
    // basic-data row keys, selection ticks; 4 passwords hashed; 5 entry bounds in the settings
    // row and the general delivery note; 8 the record search index; 9 whether the company data
    // were asked for at the first start.
    static constexpr int kCurrentVersion = 10;
    // The version whose upgrade builds the record search index.
    static constexpr int kSearchIndexVersion = 8;

    // Creates the schema on an empty database (when `create` is true) or upgrades an older one.
    // Throws DbError when the database is empty and `create` is false, or when it was written by a
    // newer program.
    static void prepare(Database& db, bool create);

    // The version stored in the database; 0 when it has no version table.
    static int version(Database& db);
    // Reads, without writing anything, whether the database is one of ours that this program can
    // open, and returns its version (0: empty, to be created). Throws DbError for a database of
    // another program, an empty one when `create` is false, and one written by a newer program.
    static int identify(Database& db, bool create);

    // Creates every table, the view and the indexes, then the first rows, in one transaction.
    static void create(Database& db);

    // Names of every table the schema holds (without the view), in creation order.
    static QStringList tableNames();

    // Column names of one table, in order; empty for an unknown table.
    static QStringList columnNames(const QString& table);

    // How a column's values are held, for copying rows between engines: Bool, Int (whole
    // numbers and autonumbers), Double (numbers and money), QDate, QDateTime, QByteArray or
    // QString; QString for a column the schema does not have.
    static QMetaType::Type valueType(const QString& table, const QString& column);
    // The autonumber column of a table (its row key), empty when it has none.
    static QString autoNumberColumn(const QString& table);

    // The declared width of a text column in characters (PostgreSQL enforces it, SQLite does
    // not, so input is checked against it on both); 0 for a column of unlimited text or of
    // another type, or one the schema does not have.
    static int width(const QString& table, const QString& column);

    // Basic-data kinds created with a new database, in `zid` order ("城市" is 12).
    static QStringList basicDataKinds();

    // Whether a table of the database has a column (for upgrades that must not run twice).
    static bool hasColumn(Database& db, const QString& table, const QString& column);

private:
    // Runs every upgrade step above `from`, in version order. Versions are taken by steps added
    // on different lines of work, so the list may have gaps; each step checks what it changes
    // and may meet a database that already has it.
    static void upgrade(Database& db, int from);
    static void seed(Database& db);
};

}  // namespace dd
