#pragma once

#include <QString>

#include "BackupCopy.h"
#include "data/Refusal.h"

namespace dd {

class Clock;
class Database;

// The manual backup ("数据备份"): a copy of the database as "kxdb.db" in a folder of the user's
// choice, by default today's folder under "数据备份" in the data folder, written with the same
// online copier as the backup at exit. A copy already in that folder is replaced by the new one,
// and only once the new one is complete. The time and folder are recorded in bktime.
class Backup {
public:
    struct Last {
        QString time;    // bk_time, empty before the first backup
        QString folder;  // bk_path
    };

    Backup(Database& db, const Clock& clock, QString dataFolder);
    // The service keeps a reference to the clock: a temporary one would be gone before use.
    Backup(Database& db, const Clock&& clock, QString dataFolder) = delete;

    // The last backup as bktime records it.
    Last last() const;
    static Last last(Database& db);
    // The last backup time as the screens show it: the time, a blank and the short weekday
    // ("2026-12-12 18:05:07 周六"); empty for none.
    static QString shownTime(const QString& time);

    // Today's folder under the backup root, created with the root when missing (empty when it
    // cannot be created).
    QString defaultFolder() const;

    // Copies the database into `folder` + "/kxdb.db" and records the backup. Refused with the
    // reason when the folder is empty or the copy fails (folder not writable, disk full): bktime
    // then keeps the last good backup. Returns the file written.
    Outcome<QString> run(const QString& folder, const BackupCopy::Progress& progress = {});

private:
    Database& m_db;
    const Clock& m_clock;
    QString m_dataFolder;
};

}  // namespace dd
