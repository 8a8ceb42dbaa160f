#pragma once

#include <QString>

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
    // Throws DbError with the engine's message when the copy cannot be made.
    static void write(Database& db, const QString& targetFile);

private:
    static void writeSqlite(const QString& sourceFile, const QString& tempFile);
    static void writeSnapshot(Database& db, const QString& tempFile);
};

}  // namespace dd
