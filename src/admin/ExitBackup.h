#pragma once

#include <QString>

#include "data/Refusal.h"

namespace dd {

class Clock;
class Database;

// The day's backup the program writes when its main window closes: a copy of the database as
// "数据备份/yyyymmdd/kxdb.db" in the data folder, replacing a copy made earlier that day, and the
// time and folder recorded in bktime.
class ExitBackup {
public:
    ExitBackup(Database& db, const Clock& clock, QString dataFolder);

    QString backupRoot() const;
    QString todayFolder() const;
    QString todayFile() const;

    // Creates the backup root and today's folder when missing (done at start). False when the
    // folders cannot be created.
    bool ensureFolders() const;

    // Writes today's copy and records it in bktime. A failure is returned (and written to the
    // program's log) but changes nothing: bktime keeps the last good backup.
    Result run();

    // Records a backup made now into `folder` (no trailing separator) in bktime.
    static void record(Database& db, const Clock& clock, const QString& folder);

private:
    Database& m_db;
    const Clock& m_clock;
    QString m_dataFolder;
};

}  // namespace dd
