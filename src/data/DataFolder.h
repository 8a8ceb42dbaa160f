#pragma once

#include <QString>

namespace dd {

// Where a workstation keeps kxdb.db, its backups ("数据备份") and template files:
// the folder given with --data; else the program's own folder when it holds kxdb.db (a portable
// install); else the platform's application-data folder.
class DataFolder {
public:
    static QString resolve(const QString& explicitFolder = {});
    static QString databaseFileName() { return QStringLiteral("kxdb.db"); }
    static QString backupFolderName() { return QStringLiteral("数据备份"); }
    // The database URL to use: `explicitUrl` when given, else the SQLite file in `folder`.
    static QString databaseUrl(const QString& folder, const QString& explicitUrl = {});
    // A database URL for people to read (about box, messages): the SQLite file, or the
    // PostgreSQL server, database and user. Never the password.
    static QString describe(const QString& url);
};

}  // namespace dd
