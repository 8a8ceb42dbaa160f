#pragma once

#include <QString>

#include "BackupCopy.h"
#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

class Clock;
class Database;

// Bringing back a backup copy ("数据恢复"), for 管理 users only.
//
// The chosen file must be a database of ours that this program can open: a SQLite file that
// passes its integrity check, holds our tables and a schema version no newer than the program's.
// Anything else is refused and nothing changes. A good copy replaces the contents of the live
// database through SQLite's backup interface, which takes the database's write lock like any
// writer: a workstation that has the file open waits and then sees the restored data, never a
// half-copied file. Before that, the current database is kept aside as
// "kxdb-恢复前-yyyyMMdd-HHmmss.db" beside it; afterwards the database is opened once, which
// brings an older copy up to the current schema.
//
// A database on a PostgreSQL server is not restored from a backup file here.
class Restore {
public:
    struct Restored {
        QString asideFile;  // the database as it was before the restore
        int version = 0;    // the schema version the backup file was written with
    };

    // The file the restore screen proposes: "kxdb.db" in the folder of the last backup (bk_path),
    // empty when there was none.
    static QString proposedFile(Database& db);

    // Whether `file` is a backup this program can restore: its schema version, or why not.
    static Outcome<int> check(const QString& file);

    // Replaces the database at `databaseUrl` with the backup `file`.
    static Outcome<Restored> run(const QString& databaseUrl, const Session& session,
                                 const Clock& clock, const QString& file,
                                 const BackupCopy::Progress& progress = {});
};

}  // namespace dd
