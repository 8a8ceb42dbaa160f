/*
 * Checks the 管理 right, copies the database into a folder named for this run, then empties the
 * listed tables and resets the counters in one transaction. The backup has to succeed before any
 * deletion starts; if it fails, a refusal comes back and the data is untouched.
 */
#include "SystemReset.h"

#include <QDir>

#include "Backup.h"
#include "ExitBackup.h"
#include "Rights.h"
#include "core/NumberGenerator.h"
#include "data/Clock.h"
#include "data/DataFolder.h"
#include "data/Database.h"
#include "data/Settings.h"

namespace dd {

SystemReset::SystemReset(Database& db, const Clock& clock, QString dataFolder)
    : m_db(db), m_clock(clock), m_dataFolder(std::move(dataFolder)) {}

QStringList SystemReset::tables() {
    return {QStringLiteral("shdsp"), QStringLiteral("shd_audit"), QStringLiteral("shd_tick"),
            QStringLiteral("shd"),   QStringLiteral("khdj"),      QStringLiteral("khsp"),
            QStringLiteral("purD"),  QStringLiteral("purM"),      QStringLiteral("ddD"),
            QStringLiteral("ddM"),   QStringLiteral("cust_sp"),   QStringLiteral("cust")};
}

dd::Outcome<SystemReset::Finished> SystemReset::run(const Session& session) {
    if (const Result allowed = Rights::check(session, Action::OpenSystemSettings); !allowed)
        return allowed.refusal();

    // The copy goes to <dataFolder>/<backup folder>/初始化前-yyyyMMdd-HHmmss, so resets made in
    // different seconds never share a folder.
    const QString folder =
        QDir(QDir(m_dataFolder).filePath(DataFolder::backupFolderName()))
            .filePath(QStringLiteral("初始化前-%1")
                          .arg(m_clock.now().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const dd::Outcome<QString> backup = Backup(m_db, m_clock, m_dataFolder).run(folder);
    if (!backup)
        return Refusal::error(QStringLiteral("初始化前的数据备份失败, 没有初始化:\n%1")
                                  .arg(backup.refusal().message));

    Transaction tx(m_db);
    for (const QString& table : tables())
        m_db.exec(QStringLiteral("DELETE FROM ") + table);
    m_db.faultPoint(QStringLiteral("reset:after-delete"));
    // cust is among the emptied tables, so the root customer row (FatherId 0) has to be put back
    // after the delete loop, not before it.
    m_db.exec(QStringLiteral("INSERT INTO cust (FatherId, 客户名称) VALUES (0, :n)"),
              {{QStringLiteral("n"), QStringLiteral("客户名称")}});
    m_db.exec(
        QStringLiteral("UPDATE djno SET 送货单号 = 1, 进仓单号 = 1, 订单单号 = 1, 采购单号 = 1"));
    tx.commit();

    QString next;
    // When the flag is set, delivery numbers are typed by hand and nextNumber stays empty;
    // otherwise the first number after the reset is generated once the transaction has committed.
    if (!Settings(m_db).flag(QStringLiteral("是否生成单号")))
        next = NumberGenerator(m_db, m_clock).generateDelivery();
    return Finished{*backup, next};
}

}  // namespace dd
