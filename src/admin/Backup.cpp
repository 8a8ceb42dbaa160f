/*
 * Runs the manual backup and reads back what bktime says about the last one. run cleans the folder
 * text and refuses the live database's own folder. It then has BackupCopy write the copy, and only
 * after that records the time and folder through ExitBackup::record, so a failed copy leaves
 * bktime untouched. defaultFolder borrows ExitBackup's folder layout, and shownTime formats the
 * recorded time for the screens.
 */
#include "Backup.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSqlQuery>

#include "ExitBackup.h"
#include "data/Clock.h"
#include "data/DataFolder.h"
#include "data/Database.h"

namespace dd {

Backup::Backup(Database& db, const Clock& clock, QString dataFolder)
    : m_db(db), m_clock(clock), m_dataFolder(std::move(dataFolder)) {}

Backup::Last Backup::last() const {
    return last(m_db);
}

// Only the first row is read; with no row both fields stay empty, which shownTime turns into an
// empty text.
Backup::Last Backup::last(Database& db) {
    QSqlQuery q = db.forwardQuery(QStringLiteral("SELECT bk_time, bk_path FROM bktime"));
    Last l;
    if (q.next()) {
        l.time = q.value(0).toString().trimmed();
        l.folder = q.value(1).toString().trimmed();
    }
    return l;
}

QString Backup::shownTime(const QString& time) {
    if (time.isEmpty()) return {};
    QDateTime when = QDateTime::fromString(time, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Falls back to ISO 8601 for a time not written in the record format; text that neither format
    // parses is shown as stored.
    if (!when.isValid()) when = QDateTime::fromString(time, Qt::ISODate);
    if (!when.isValid()) return time;
    return time + QLatin1Char(' ') +
           QLocale(QLocale::Chinese, QLocale::China).toString(when.date(), QStringLiteral("ddd"));
}

QString Backup::defaultFolder() const {
    // Today's folder comes from ExitBackup, so manual and exit backups share one folder layout.
    ExitBackup daily(m_db, m_clock, m_dataFolder);
    if (!daily.ensureFolders()) return {};
    return QDir::toNativeSeparators(daily.todayFolder());
}

Outcome<QString> Backup::run(const QString& folder, const BackupCopy::Progress& progress) {
    QString target = QDir::fromNativeSeparators(folder.trimmed());
    // Drops trailing slashes but keeps a root: "D:\bak\" becomes "D:/bak", while "C:/" and "/"
    // stay as they are.
    while (target.size() > 1 && target.endsWith(QLatin1Char('/')) &&
           !target.endsWith(QLatin1String(":/")))
        target.chop(1);
    if (target.isEmpty()) return Refusal::warning(QStringLiteral("数据备份保存路径不能为空!"));
    target = QDir(target).absolutePath();
    const QString file = QDir(target).filePath(DataFolder::databaseFileName());
    // The copy is moved over its target at the end: in the database's own folder that would be
    // the live file itself, under the connections that have it open.
    if (m_db.isSqlite() && QFileInfo::exists(file) &&
        QFileInfo(file).canonicalFilePath() == QFileInfo(m_db.filePath()).canonicalFilePath())
        return Refusal::warning(
            QStringLiteral("不能备份到数据库所在的文件夹 (会覆盖正在使用的数据库), 请另选文件夹"));
    try {
        BackupCopy::write(m_db, file, progress);
    } catch (const DbError& e) {
        return Refusal::error(QStringLiteral("数据备份失败, 未做任何记录:\n%1").arg(e.message()));
    }
    // Recording comes only after the file is complete; a failure here leaves a written copy that
    // bktime does not list, so the message names the file.
    try {
        ExitBackup::record(m_db, m_clock, target);
    } catch (const DbError& e) {
        return Refusal::error(QStringLiteral("数据已备份到 %1, 但备份时间未能记录:\n%2")
                                  .arg(QDir::toNativeSeparators(file), e.message()));
    }
    return QDir::toNativeSeparators(file);
}

}  // namespace dd
