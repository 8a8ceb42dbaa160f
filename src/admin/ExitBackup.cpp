/*
 * Lays out the daily backup folders under the data folder and writes the exit copy through
 * BackupCopy, then records it with record, which Backup also uses for manual backups.
 */
#include "ExitBackup.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include "BackupCopy.h"
#include "data/Clock.h"
#include "data/DataFolder.h"
#include "data/Database.h"

namespace dd {

ExitBackup::ExitBackup(Database& db, const Clock& clock, QString dataFolder)
    : m_db(db), m_clock(clock), m_dataFolder(std::move(dataFolder)) {}

QString ExitBackup::backupRoot() const {
    return QDir(m_dataFolder).filePath(DataFolder::backupFolderName());
}

QString ExitBackup::todayFolder() const {
    // Folder names are the clock's date, e.g. 20261212 under the backup root.
    return QDir(backupRoot()).filePath(m_clock.today().toString(QStringLiteral("yyyyMMdd")));
}

QString ExitBackup::todayFile() const {
    return QDir(todayFolder()).filePath(DataFolder::databaseFileName());
}

bool ExitBackup::ensureFolders() const {
    return QDir().mkpath(todayFolder());
}

void ExitBackup::record(Database& db, const Clock& clock, const QString& folder) {
    // The time format is the one Backup::shownTime parses first.
    const Params params{
        {QStringLiteral("t"), clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("p"), QDir::toNativeSeparators(folder)}};
    Transaction tx(db);
    // bktime keeps a single row: an update that touches no row means the table is empty, and only
    // then is a row inserted.
    if (db.exec(QStringLiteral("UPDATE bktime SET bk_time = :t, bk_path = :p"), params) == 0)
        db.exec(QStringLiteral("INSERT INTO bktime (bk_time, bk_path) VALUES (:t, :p)"), params);
    tx.commit();
}

Result ExitBackup::run() {
    try {
        BackupCopy::write(m_db, todayFile());
        record(m_db, m_clock, todayFolder());
        return done();
    } catch (const DbError& e) {
        const QString message = QStringLiteral("退出时备份数据失败: %1").arg(e.message());
        qWarning("%s", qPrintable(message));
        // There is no one to tell at exit; keep a trace beside the data for support.
        QFile log(QDir(m_dataFolder).filePath(QStringLiteral("deliverydesk.log")));
        // Opening the log can fail too; the warning and the returned refusal still carry the
        // message.
        if (log.open(QIODevice::Append | QIODevice::Text)) {
            QTextStream out(&log);
            out << m_clock.now().toString(Qt::ISODate) << ' ' << message << '\n';
        }
        return Refusal::error(message);
    }
}

}  // namespace dd
