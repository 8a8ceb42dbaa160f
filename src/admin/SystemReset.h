#pragma once

#include <QString>

#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

class Clock;
class Database;

// "系统初始化": empties the business data of a firm (notes with their lines and status log,
// customers with their prices and working lists, purchases, orders), leaves the root of the
// customer tree "客户名称" and starts every counter at 1 again. Products, suppliers, users,
// settings, print formats and basic-data lists stay.
//
// For 管理 users only. A backup of the whole database is written first, into its own folder under
// "数据备份" (the day's backup at exit would otherwise replace it with the emptied database), and
// recorded as the last backup, so the restore screen proposes it. The tables are emptied in one
// transaction: a failure changes nothing.
class SystemReset {
public:
    SystemReset(Database& db, const Clock& clock, QString dataFolder);
    SystemReset(Database& db, const Clock&& clock, QString dataFolder) = delete;

    struct Finished {
        QString backupFile;  // the copy taken before
        QString nextNumber;  // the next delivery-note number (empty when typed by hand)
    };

    // The tables emptied, in the order they are emptied.
    static QStringList tables();

    dd::Outcome<Finished> run(const Session& session);

private:
    Database& m_db;
    const Clock& m_clock;
    QString m_dataFolder;
};

}  // namespace dd
