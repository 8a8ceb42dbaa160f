/*
 * Checks that a chosen file is a restorable backup, then restores it over the live database.
 * `check` opens the file read-only through the SQLite C API and refuses on a failed integrity
 * check, missing tables, or a schema version outside 1..Schema::kCurrentVersion. `run` applies the
 * rights gate first. For a SQLite URL it writes the live file aside, overwrites the live file with
 * `copyInto`, and opens it once to upgrade it, copying the aside file back if that open fails.
 * Server URLs go to `runOnServer`, which upgrades a temporary copy of the backup and copies its
 * rows into the server inside one transaction. Every DbError becomes a refusal.
 */
#include "Restore.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "Backup.h"
#include "Rights.h"
#include "data/Clock.h"
#include "data/DataFolder.h"
#include "data/Database.h"
#include "data/DatabaseCopy.h"
#include "data/Schema.h"

namespace dd {

namespace {

// Closes the connection when it leaves scope, so every early return and throw in `check` and
// `copyInto` releases it. sqlite3_open_v2 usually hands back a handle even when it fails, so its
// message can be read before the close.
struct SqliteHandle {
    sqlite3* h = nullptr;
    ~SqliteHandle() {
        if (h) sqlite3_close(h);
    }
};

// A failed open can leave no handle; the message is then empty.
QString engineMessage(sqlite3* h) {
    return h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
}

// The first column of every row of `sql`, or the engine's message in `error`.
QStringList column(sqlite3* h, const char* sql, QString* error) {
    // A failing prepare returns an empty list. A failing step keeps the rows already read and sets
    // `error`, so callers must test `error` and not only the list. A NULL value becomes a null
    // QString.
    QStringList values;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK) {
        *error = engineMessage(h);
        return values;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        values << (text ? QString::fromUtf8(text) : QString());
    }
    if (rc != SQLITE_DONE) *error = engineMessage(h);
    sqlite3_finalize(st);
    return values;
}

// Every refusal built here ends with the line saying nothing was changed.
Refusal refused(const QString& why) {
    return Refusal::warning(QStringLiteral("%1\n\n未做任何更改。").arg(why));
}

// Copies the whole of `sourceFile` into the database `destFile` inside one write transaction of
// the destination (held by the backup from its first step to its last); another connection waits
// for it as for any writer.
void copyInto(const QString& sourceFile, const QString& destFile,
              const BackupCopy::Progress& progress) {
    SqliteHandle src;
    SqliteHandle dst;
    // The backup is only read. The live file is opened without SQLITE_OPEN_CREATE, so a missing
    // destination fails instead of being created.
    if (sqlite3_open_v2(sourceFile.toUtf8().constData(), &src.h, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        throw DbError(QStringLiteral("无法打开备份文件: %1").arg(engineMessage(src.h)));
    if (sqlite3_open_v2(destFile.toUtf8().constData(), &dst.h, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        throw DbError(QStringLiteral("无法打开数据库文件: %1").arg(engineMessage(dst.h)));
    // Each lock attempt inside a backup step may wait up to 10 000 ms for other connections before
    // reporting busy.
    sqlite3_busy_timeout(dst.h, 10000);
    sqlite3_backup* backup = sqlite3_backup_init(dst.h, "main", src.h, "main");
    if (!backup) throw DbError(QStringLiteral("无法开始恢复: %1").arg(engineMessage(dst.h)));
    int rc = SQLITE_OK;
    int waits = 0;
    do {
        // The destination's write transaction stays open from the first step to the last, so no
        // other writer sees it half-written; the steps only let the progress show.
        rc = sqlite3_backup_step(backup, 1024);
        // On top of the busy timeout, a busy or locked step is retried: `waits` reaches 1..499
        // with a 20 ms sleep each, and the 500th busy step leaves the loop with `rc` still busy.
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++waits < 500)
            QThread::msleep(20);
        else if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            break;
        if (progress) {
            const int total = sqlite3_backup_pagecount(backup);
            // Progress is pages copied so far. For example, 5000 pages with 2952 remaining reports
            // (2048, 5000).
            progress(total - sqlite3_backup_remaining(backup), total);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    // The backup object is finished on every path, including the break. `rc` keeps the last step's
    // code, and only SQLITE_DONE counts as complete.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        const QString why = rc == SQLITE_BUSY || rc == SQLITE_LOCKED
                                ? QStringLiteral("数据库正被其他电脑使用, 请稍后再试")
                                : engineMessage(dst.h);
        throw DbError(QStringLiteral("恢复失败: %1").arg(why));
    }
}

QString sqliteFileOf(const QString& url) {
    // The 7 characters of a case-insensitive "sqlite:" prefix are dropped: "SQLite:C:/d/kxdb.db"
    // gives "C:/d/kxdb.db". Any other string is taken as a path already.
    return url.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) ? url.mid(7) : url;
}

}  // namespace

QString Restore::proposedFile(Database& db) {
    const QString folder = Backup::last(db).folder;
    // No recorded backup folder means there is nothing to propose, so the result is empty.
    if (folder.isEmpty()) return {};
    return QDir::toNativeSeparators(
        QDir(QDir::fromNativeSeparators(folder)).filePath(DataFolder::databaseFileName()));
}

Outcome<int> Restore::check(const QString& file) {
    const QFileInfo info(file);
    if (!info.isFile()) return refused(QStringLiteral("备份文件不存在: %1").arg(file));
    // SQLite opens a zero-byte file as an empty database, so that case is caught here with its own
    // message.
    if (info.size() == 0) return refused(QStringLiteral("备份文件是空的: %1").arg(file));
    SqliteHandle h;
    if (sqlite3_open_v2(file.toUtf8().constData(), &h.h, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return refused(QStringLiteral("无法打开备份文件: %1").arg(engineMessage(h.h)));
    QString error;
    const QStringList integrity = column(h.h, "PRAGMA integrity_check", &error);
    if (!error.isEmpty())
        return refused(QStringLiteral("此文件不是送货单数据库或已损坏: %1").arg(error));
    if (integrity != QStringList{QStringLiteral("ok")})
        return refused(QStringLiteral("备份文件已损坏, 完整性检查未通过:\n%1")
                           .arg(integrity.mid(0, 5).join(QLatin1Char('\n'))));
    const QStringList tables =
        column(h.h, "SELECT name FROM sqlite_master WHERE type = 'table'", &error);
    // The required table names are compared case-insensitively; missing any one of them refuses.
    for (const char* needed : {"dd_schema", "shd", "shdsp", "销货单位", "usertable", "djno"})
        if (!tables.contains(QString::fromUtf8(needed), Qt::CaseInsensitive))
            return refused(QStringLiteral("此文件不是送货单数据库的备份"));
    const QStringList versions = column(h.h, "SELECT MAX(version) FROM dd_schema", &error);
    bool ok = false;
    // MAX over an empty dd_schema yields one NULL row, and a missing row gives an empty string.
    // Either way toInt fails, `ok` stays false and the file is refused.
    const int version = versions.value(0).toInt(&ok);
    if (!error.isEmpty() || !ok || version < 1)
        return refused(QStringLiteral("此文件不是送货单数据库的备份 (没有版本号)"));
    if (version > Schema::kCurrentVersion)
        return refused(QStringLiteral("备份文件的数据库版本 %1 比本程序 (%2) 新, 请先升级程序")
                           .arg(version)
                           .arg(Schema::kCurrentVersion));
    return version;
}

Outcome<Restore::Restored> Restore::run(const QString& databaseUrl, const Session& session,
                                        const Clock& clock, const QString& file,
                                        const QString& dataFolder,
                                        const BackupCopy::Progress& progress) {
    // The rights gate comes before the path is even looked at.
    if (const Result allowed = Rights::check(session, Action::RestoreDatabase); !allowed)
        return allowed.refusal();
    const QString chosen = QDir::fromNativeSeparators(file.trimmed());
    if (chosen.isEmpty())
        return Refusal::warning(QStringLiteral("数据保存路径不能为空!"),
                                QStringLiteral("提示信息"));
    // Every engine other than SQLite is treated as a server; the backup is checked there before
    // anything is touched.
    if (Database::engineOf(databaseUrl) != Dialect::Engine::Sqlite) {
        const Outcome<int> version = check(chosen);
        if (!version) return version.refusal();
        return runOnServer(databaseUrl, clock, chosen, *version, dataFolder, progress);
    }
    const QString live = QFileInfo(sqliteFileOf(databaseUrl)).absoluteFilePath();
    // Canonical paths make a link to the live file, or a differently written path to it, count as
    // the same file.
    if (QFileInfo(chosen).canonicalFilePath() == QFileInfo(live).canonicalFilePath())
        return refused(QStringLiteral("所选文件就是正在使用的数据库, 请选择备份文件"));
    const Outcome<int> version = check(chosen);
    if (!version) return version.refusal();

    const QFileInfo liveInfo(live);
    // The aside name keeps the live file's base name and sits in the same folder: "kxdb.db" gives
    // "kxdb-恢复前-<yyyyMMdd-HHmmss>.db".
    const QString aside =
        liveInfo.dir().filePath(QStringLiteral("%1-恢复前-%2.db")
                                    .arg(liveInfo.completeBaseName(),
                                         clock.now().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    try {
        // The aside copy is written before the live file is touched; if writing it fails, the
        // restore stops here.
        BackupCopy::writeFile(live, aside);
    } catch (const DbError& e) {
        return refused(QStringLiteral("无法保存恢复前的数据库: %1").arg(e.message()));
    }
    try {
        copyInto(chosen, live, progress);
    } catch (const DbError& e) {
        return refused(e.message());
    }
    try {
        // An older copy is brought up to the current schema now, before anyone works on it.
        Database::open(QStringLiteral("sqlite:") + live, Database::OpenMode::MustExist);
    } catch (const DbError& e) {
        try {
            // The aside copy is put back without progress. If that copy fails as well, the error
            // names the aside file so the old data can still be recovered from it.
            copyInto(aside, live, {});
        } catch (const DbError&) {
            return Refusal::error(
                QStringLiteral("恢复后无法打开数据库: %1\n恢复前的数据库保存在 %2")
                    .arg(e.message(), QDir::toNativeSeparators(aside)));
        }
        return refused(QStringLiteral("恢复后无法打开数据库, 已还原: %1").arg(e.message()));
    }
    // The returned version is the backup's version as found by `check`, from before any upgrade.
    return Restored{QDir::toNativeSeparators(aside), *version};
}

Outcome<Restore::Restored> Restore::runOnServer(const QString& databaseUrl, const Clock& clock,
                                                const QString& file, int version,
                                                const QString& dataFolder,
                                                const BackupCopy::Progress& progress) {
    // The backup is brought up to the current schema in a copy of its own; the file chosen is
    // only read.
    QTemporaryDir work;
    // QTemporaryDir removes its folder when `work` leaves scope, and the upgraded copy goes with
    // it.
    if (!work.isValid()) return refused(QStringLiteral("无法建立临时文件夹"));
    const QString upgraded = work.filePath(DataFolder::databaseFileName());
    std::unique_ptr<Database> source;
    try {
        BackupCopy::writeFile(file, upgraded);
        source =
            Database::open(QStringLiteral("sqlite:") + upgraded, Database::OpenMode::MustExist);
    } catch (const DbError& e) {
        return refused(QStringLiteral("无法读取备份文件: %1").arg(e.message()));
    }
    // The aside name here is fixed to "kxdb", and the file is placed in the backup folder of the
    // data folder, not beside the server database.
    const QString aside =
        QDir(QDir(dataFolder).filePath(DataFolder::backupFolderName()))
            .filePath(QStringLiteral("kxdb-恢复前-%1.db")
                          .arg(clock.now().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    try {
        auto server = Database::open(databaseUrl, Database::OpenMode::MustExist);
        // The server's current data are written aside before the transaction opens; if that write
        // fails, nothing has been copied into the server.
        BackupCopy::write(*server, aside);
        Transaction tx(*server);
        // The table name given by DatabaseCopy is dropped; only the row counts reach the dialog's
        // progress.
        DatabaseCopy::copy(*source, *server, [&](const QString&, qint64 done, qint64 total) {
            if (progress) progress(done, total);
        });
        tx.commit();
    } catch (const DbError& e) {
        return refused(QStringLiteral("恢复失败: %1").arg(e.message()));
    }
    return Restored{QDir::toNativeSeparators(aside), version};
}

}  // namespace dd
