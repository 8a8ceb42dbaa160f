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
// A database on a PostgreSQL server takes the backup's rows in one transaction of the server: the
// current data are first written as a SQLite copy "kxdb-恢复前-yyyyMMdd-HHmmss.db" under
// "数据备份" in the data folder, and other workstations see the restored data whole at the commit.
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

    // Replaces the database at `databaseUrl` with the backup `file`. `dataFolder` keeps the copy
    // of a server's data taken before (a SQLite file's copy lies beside the file).
    static Outcome<Restored> run(const QString& databaseUrl, const Session& session,
                                 const Clock& clock, const QString& file, const QString& dataFolder,
                                 const BackupCopy::Progress& progress = {});

private:
    static Outcome<Restored> runOnServer(const QString& databaseUrl, const Clock& clock,
                                         const QString& file, int version,
                                         const QString& dataFolder,
                                         const BackupCopy::Progress& progress);
};

}  // namespace dd
