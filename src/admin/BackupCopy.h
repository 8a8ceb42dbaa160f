#pragma once

#include <QString>
#include <functional>

namespace dd {

class Database;

// Writes a consistent copy of the database into one SQLite file.
//
// A SQLite database is copied with SQLite's online backup through a connection of its own, so the
// copy is a whole database even while this or another workstation writes. A PostgreSQL database
// is written as a SQLite copy of every table in the same schema, all read in one snapshot
// (REPEATABLE READ), which opens like any kxdb.db.
// The copy is first written beside the target and then moved over it, so an existing copy is only
// replaced by a complete one.
class BackupCopy {
public:
    // How far a copy is: `done` of `total` steps (pages of a SQLite file, tables of a snapshot).
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Throws DbError with the engine's message when the copy cannot be made.
    static void write(Database& db, const QString& targetFile, const Progress& progress = {});
    // The same for a SQLite file that no Database of this process has open.
    static void writeFile(const QString& sourceFile, const QString& targetFile,
                          const Progress& progress = {});

private:
    static void writeSqlite(const QString& sourceFile, const QString& tempFile,
                            const Progress& progress);
    static void writeSnapshot(Database& db, const QString& tempFile, const Progress& progress);
    // Writes through `fill` into a temporary file beside `targetFile`, then moves it over.
    static void writeVia(const QString& targetFile,
                         const std::function<void(const QString& temp)>& fill);
};

}  // namespace dd
