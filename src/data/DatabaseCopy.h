#pragma once

#include <QList>
#include <QString>
#include <functional>

namespace dd {

class Database;

// Copies every table of one database of ours into another of the same schema version, whatever
// the engines: a SQLite backup into a PostgreSQL server (restore), a whole SQLite firm onto a
// server (migrate). The target's rows are replaced; its autonumber sequences continue after the
// copied keys, and its search index is built again from the copied notes.
//
// The caller runs it inside a transaction on the target, so the target changes whole or not at
// all; the source is read in one snapshot.
class DatabaseCopy {
public:
    // How far the copy is: the table being copied, rows done of all rows.
    using Progress = std::function<void(const QString& table, qint64 done, qint64 total)>;

    static void copy(Database& from, Database& to, const Progress& progress = {});

    // Rows and money of every table in a database, to check a copy against its source (read in
    // one snapshot, or in the transaction under way).
    struct TableSummary {
        QString table;
        qint64 rows = 0;
        double amount = 0;  // the sum of its number columns (money, prices, quantities)
    };
    static QList<TableSummary> summarize(Database& db);
    // The tables whose summaries differ, as text for people ("shd: 行数 10 / 9"); empty when the
    // two agree.
    static QStringList differences(const QList<TableSummary>& source,
                                   const QList<TableSummary>& target);
    // The tables copied (every table of the schema but its version table).
    static QStringList tables();
};

}  // namespace dd
