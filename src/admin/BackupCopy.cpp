/*
 * Makes the backup file. writeVia hands a temporary ".part" path beside the target to a filler,
 * then renames it over the target, and deletes the temporary files on any failure. The filler is
 * either writeSqlite, which runs SQLite's online backup API from the source file, or
 * writeSnapshot, which copies every schema table row by row from a non-SQLite Database. Both leave
 * the copy in DELETE journal mode, and every failure leaves as a DbError.
 */
#include "BackupCopy.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <filesystem>

#include "data/Database.h"
#include "data/Schema.h"

namespace dd {

namespace {

// Closes a raw SQLite handle on every path out.
struct SqliteHandle {
    sqlite3* h = nullptr;
    // sqlite3_open_v2 can hand back a handle even when opening fails, so the handle is closed
    // whenever it is set.
    ~SqliteHandle() {
        if (h) sqlite3_close(h);
    }
};

[[noreturn]] void fail(const QString& what, sqlite3* h) {
    // Appends the engine's message to `what` after ": " when a handle exists; with no handle or an
    // empty message, `what` alone is thrown.
    const QString engine = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
    throw DbError(engine.isEmpty() ? what : what + QStringLiteral(": ") + engine);
}

// Clears the file and the journal, WAL and shared-memory files SQLite may keep beside it, so a new
// copy never starts on leftovers.
void removeSideFiles(const QString& file) {
    QFile::remove(file);
    QFile::remove(file + QStringLiteral("-journal"));
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
}

}  // namespace

// SQLite takes file names as UTF-8 on every platform (the backup folder name is Chinese).
void BackupCopy::writeSqlite(const QString& sourceFile, const QString& tempFile,
                             const Progress& progress) {
    SqliteHandle src;
    SqliteHandle dst;
    if (sqlite3_open_v2(sourceFile.toUtf8().constData(), &src.h, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        fail(QStringLiteral("无法打开数据库文件 %1").arg(sourceFile), src.h);
    // Waits up to five seconds for a lock on the source before a step reports busy.
    sqlite3_busy_timeout(src.h, 5000);
    if (sqlite3_open_v2(tempFile.toUtf8().constData(), &dst.h,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        fail(QStringLiteral("无法写入备份文件 %1").arg(tempFile), dst.h);

    sqlite3_backup* backup = sqlite3_backup_init(dst.h, "main", src.h, "main");
    if (!backup) fail(QStringLiteral("无法开始备份"), dst.h);
    int rc = SQLITE_OK;
    // Copy in steps so a writer on another workstation is never locked out for long; a write
    // in between makes SQLite restart the copy, so the result is always one consistent state.
    do {
        // Each step copies up to 256 pages; busy or locked sleeps 20 ms and tries again, and any
        // other result but SQLITE_OK ends the loop.
        rc = sqlite3_backup_step(backup, 256);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) QThread::msleep(20);
        if (progress) {
            // Page count and remaining are refreshed by each step: with 1000 pages, after the
            // first step remaining is 744 and the progress is 256 of 1000.
            const int total = sqlite3_backup_pagecount(backup);
            progress(total - sqlite3_backup_remaining(backup), total);
        }
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) fail(QStringLiteral("备份失败"), dst.h);
    // A copy is one self-contained file: no write-ahead log beside it.
    if (sqlite3_exec(dst.h, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("备份失败"), dst.h);
}

void BackupCopy::writeSnapshot(Database& db, const QString& tempFile, const Progress& progress) {
    auto copy =
        Database::open(QStringLiteral("sqlite:") + tempFile, Database::OpenMode::CreateIfMissing);
    Transaction tx(*copy);
    // Every table is read in one snapshot: a note issued on another workstation while the copy
    // runs is in the copy whole (header, lines, stock, counter) or not at all.
    ReadSnapshot snapshot(db);
    const QStringList tables = Schema::tableNames();
    qint64 tablesDone = 0;
    for (const QString& table : tables) {
        // Progress counts tables, dd_schema included though it is skipped: with 10 tables the loop
        // reports 0 to 9, then 10 of 10 after the commit.
        if (progress) progress(tablesDone++, tables.size());
        if (table == QLatin1String("dd_schema")) continue;
        const QStringList columns = Schema::columnNames(table);
        copy->exec(QStringLiteral("DELETE FROM ") + table);
        QStringList names;
        // Placeholders are :c0, :c1, and so on, so columns a and b give INSERT INTO t (a,b) VALUES
        // (:c0,:c1), bound as "c0" and "c1".
        for (int i = 0; i < columns.size(); ++i)
            names << QStringLiteral(":c%1").arg(i);
        const QString insert =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(table, columns.join(QLatin1Char(',')), names.join(QLatin1Char(',')));
        QSqlQuery rows = db.forwardQuery(
            QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), table));
        while (rows.next()) {
            Params params;
            for (int i = 0; i < columns.size(); ++i)
                params.append({names[i].mid(1), rows.value(i)});
            copy->exec(insert, params);
        }
    }
    tx.commit();
    if (progress) progress(tables.size(), tables.size());
    // The Database's connection is dropped first so the raw handle below opens the finished file
    // on its own.
    copy.reset();
    SqliteHandle h;
    if (sqlite3_open_v2(tempFile.toUtf8().constData(), &h.h, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK ||
        sqlite3_exec(h.h, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(QStringLiteral("备份失败"), h.h);
}

void BackupCopy::write(Database& db, const QString& targetFile, const Progress& progress) {
    writeVia(targetFile, [&](const QString& temp) {
        if (db.isSqlite())
            writeSqlite(db.filePath(), temp, progress);
        else
            writeSnapshot(db, temp, progress);
    });
}

void BackupCopy::writeFile(const QString& sourceFile, const QString& targetFile,
                           const Progress& progress) {
    writeVia(targetFile, [&](const QString& temp) { writeSqlite(sourceFile, temp, progress); });
}

void BackupCopy::writeVia(const QString& targetFile,
                          const std::function<void(const QString& temp)>& fill) {
    const QFileInfo target(targetFile);
    if (!QDir().mkpath(target.absolutePath()))
        throw DbError(QStringLiteral("无法创建备份文件夹 %1")
                          .arg(QDir::toNativeSeparators(target.absolutePath())));
    // The temporary name is the target plus ".part", in the same folder, so the rename stays
    // within one volume.
    const QString temp = target.absoluteFilePath() + QStringLiteral(".part");
    removeSideFiles(temp);
    try {
        fill(temp);
    } catch (...) {
        removeSideFiles(temp);
        throw;
    }
    std::error_code ec;
    // Paths go as UTF-16 so folder names outside the local code page survive; the rename replaces
    // an existing copy.
    std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                            std::filesystem::path(target.absoluteFilePath().toStdU16String()), ec);
    if (ec) {
        removeSideFiles(temp);
        throw DbError(QStringLiteral("无法写入备份文件 %1: %2")
                          .arg(QDir::toNativeSeparators(target.absoluteFilePath()),
                               QString::fromLocal8Bit(ec.message())));
    }
    // The new copy uses DELETE journal mode, so any -wal or -shm beside the target belongs to the
    // file it replaced.
    QFile::remove(target.absoluteFilePath() + QStringLiteral("-wal"));
    QFile::remove(target.absoluteFilePath() + QStringLiteral("-shm"));
}

}  // namespace dd
