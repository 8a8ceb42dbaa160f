// The manual backup and the restore of a backup copy.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "Seed.h"
#include "TempDatabase.h"
#include "admin/Backup.h"
#include "admin/Restore.h"
#include "data/Clock.h"
#include "data/Schema.h"
#include "data/SearchIndex.h"

using namespace dd;
using dd::test::TempDatabase;

namespace {

// An administrator session with the right 管理, shared by the restore calls.
const Session kAdmin{QStringLiteral("Admin"), QStringLiteral("管理")};

// The table name is appended directly into the SQL.
int count(Database& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// Note numbers in ascending order, so lists compare regardless of insertion order.
QStringList notes(Database& db) {
    QStringList n;
    QSqlQuery q = db.query(QStringLiteral("SELECT 送货单号 FROM shd ORDER BY 送货单号"));
    while (q.next())
        n << q.value(0).toString();
    return n;
}

void note(Database& db, const QString& number) {
    test::addNote(db, number, QStringLiteral("甲"), QStringLiteral("已打印"),
                  {{QStringLiteral("P1"), QStringLiteral("螺丝"), 2, 3.5}});
}

// SHA-256 of the whole file; a file that cannot be opened gives an empty array.
QByteArray fileHash(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The copies a restore kept aside: beside a SQLite file, under 数据备份 for a server.
QStringList asideFiles(Database& db, const QString& dataFolder) {
    // Only files matching kxdb-恢复前-* count; folders are left out.
    const QDir dir = db.isSqlite() ? QFileInfo(db.filePath()).dir()
                                   : QDir(dataFolder + QStringLiteral("/数据备份"));
    return dir.entryList({QStringLiteral("kxdb-恢复前-*")}, QDir::Files);
}

}  // namespace

class TestBackupRestore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // defaultFolder() already creates today's folder. Before any backup, nothing is recorded and
    // the restore proposes no file.
    void backupKeepsOneCopyADayAndRecordsTheChosenFolder() {
        TempDatabase t;
        QTemporaryDir data;
        FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 30)));
        Backup backup(t.db(), clock, data.path());
        const QString today = backup.defaultFolder();
        QCOMPARE(QDir::fromNativeSeparators(today),
                 data.filePath(QStringLiteral("数据备份/20261212")));
        QVERIFY(QFileInfo(today).isDir());
        QCOMPARE(backup.last().time, QString());
        QCOMPARE(Restore::proposedFile(t.db()), QString());

        note(t.db(), QStringLiteral("2026120001"));
        qint64 lastDone = -1;
        qint64 lastTotal = 0;
        // Each progress call must stay within 0..total, and the last call must reach total.
        const auto progress = [&](qint64 done, qint64 total) {
            QVERIFY(done >= 0 && done <= total);
            lastDone = done;
            lastTotal = total;
        };
        QVERIFY(backup.run(today, progress).ok());
        QVERIFY(lastTotal > 0);
        QCOMPARE(lastDone, lastTotal);
        note(t.db(), QStringLiteral("2026120002"));
        // The second run at 17:45:01 goes to the same folder, and the folder still ends up with
        // only kxdb.db. The later time is the one recorded.
        clock.set(QDateTime(QDate(2026, 12, 12), QTime(17, 45, 1)));
        // A trailing separator is not part of the recorded folder.
        const Outcome<QString> second = backup.run(today + QDir::separator());
        QVERIFY(second.ok());

        QCOMPARE(QDir(today).entryList(QDir::Files), QStringList{QStringLiteral("kxdb.db")});
        {
            // The copy is opened in its own block so it is closed before the checks continue.
            auto copy = Database::open(QStringLiteral("sqlite:") + *second);
            QCOMPARE(notes(*copy), (QStringList{"2026120001", "2026120002"}));
        }
        QCOMPARE(backup.last().time, QStringLiteral("2026-12-12 17:45:01"));
        // The shown time adds the weekday to the stored text: "2026-12-12 17:45:01" becomes
        // "2026-12-12 17:45:01 周六".
        QCOMPARE(Backup::shownTime(backup.last().time), QStringLiteral("2026-12-12 17:45:01 周六"));
        // Folders are recorded with native separators.
        QCOMPARE(backup.last().folder, QDir::toNativeSeparators(today));

        // A folder of the user's choice is remembered, and the restore proposes its file.
        const QString chosen = data.filePath(QStringLiteral("U盘/送货单"));
        // The chosen folder U盘/送货单 does not exist beforehand; after the run it is both the
        // recorded folder and the file the restore proposes.
        QVERIFY(backup.run(chosen).ok());
        QCOMPARE(backup.last().folder, QDir::toNativeSeparators(chosen));
        QCOMPARE(QDir::fromNativeSeparators(Restore::proposedFile(t.db())),
                 chosen + QStringLiteral("/kxdb.db"));
    }

    void failedBackupSaysWhyAndRecordsNothing_data() {
        QTest::addColumn<QString>("folder");  // relative to a temporary folder; "" for empty
        QTest::addColumn<QString>("says");
        QTest::newRow("empty") << QString() << QStringLiteral("数据备份保存路径不能为空!");
        QTest::newRow("blank") << QStringLiteral("  ")
                               << QStringLiteral("数据备份保存路径不能为空!");
        QTest::newRow("a file where the folder should be")
            << QStringLiteral("blocker/sub") << QStringLiteral("数据备份失败");
        QTest::newRow("the target is a folder")
            << QStringLiteral("taken") << QStringLiteral("数据备份失败");
        QTest::newRow("the database's own folder")
            << QStringLiteral("<live>") << QStringLiteral("数据库所在的文件夹");
    }
    // blocker is a plain file, so blocker/sub cannot become a folder. taken/kxdb.db/x makes the
    // target name a folder.
    void failedBackupSaysWhyAndRecordsNothing() {
        QFETCH(QString, folder);
        QFETCH(QString, says);
        TempDatabase t;
        QTemporaryDir data;
        QFile blocker(data.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // "kxdb.db" already there as a folder: the finished copy cannot take its name.
        QVERIFY(QDir().mkpath(data.filePath(QStringLiteral("taken/kxdb.db/x"))));
        // The skip comes after the setup, and applies only to the <live> row on Postgres.
        FixedClock clock(QDate(2026, 12, 12));
        if (folder == QLatin1String("<live>") && test::usingPostgres())
            QSKIP("a server's database has no folder");
        // <live> means the live database's own folder. Empty and blank values are passed
        // unchanged; any other value is taken relative to the temporary folder.
        const QString target = folder == QLatin1String("<live>")
                                   ? QFileInfo(t.db().filePath()).absolutePath()
                               : folder.trimmed().isEmpty() ? folder
                                                            : data.filePath(folder);
        const Outcome<QString> r = Backup(t.db(), clock, data.path()).run(target);
        QVERIFY(!r.ok());
        QVERIFY2(r.refusal().message.contains(says), qPrintable(r.refusal().message));
        // A failed backup records neither a time nor a folder, and leaves no kxdb.db.part behind
        // in taken.
        QCOMPARE(Backup::last(t.db()).time, QString());
        QCOMPARE(Backup::last(t.db()).folder, QString());
        QVERIFY(!QFileInfo::exists(data.filePath(QStringLiteral("taken/kxdb.db.part"))));
    }

    void restoreRefusesWhatIsNotAGoodBackupOfOurs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << "missing" << QStringLiteral("不存在");
        QTest::newRow("empty file") << "empty" << QStringLiteral("空的");
        QTest::newRow("text file") << "text" << QStringLiteral("不是送货单数据库");
        QTest::newRow("truncated copy") << "truncated" << QStringLiteral("损坏");
        QTest::newRow("another program's database")
            << "foreign" << QStringLiteral("不是送货单数据库");
        QTest::newRow("newer program's database") << "newer" << QStringLiteral("请先升级程序");
        QTest::newRow("the live database itself") << "live" << QStringLiteral("正在使用");
        QTest::newRow("empty path") << "none" << QStringLiteral("数据保存路径不能为空!");
        QTest::newRow("without 管理") << "operator" << QStringLiteral("管理权限用户才能恢复数据!");
    }
    // A good backup holds one note and the live database holds two. Each row then turns the
    // candidate file into a different bad input, or changes the session.
    void restoreRefusesWhatIsNotAGoodBackupOfOurs() {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        if (test::usingPostgres() && kind == QLatin1String("live"))
            QSKIP("a server's database is no file to choose");
        TempDatabase t;
        QTemporaryDir dir;
        FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        note(t.db(), QStringLiteral("2026120001"));
        const QString good = dir.filePath(QStringLiteral("good/kxdb.db"));
        QVERIFY(Backup(t.db(), clock, dir.path()).run(dir.filePath(QStringLiteral("good"))).ok());
        note(t.db(), QStringLiteral("2026120002"));

        QString file = dir.filePath(QStringLiteral("candidate.db"));
        Session session = kAdmin;
        // The lambda closes the file when f goes out of scope, before the restore reads it.
        const auto write = [&](const QByteArray& bytes) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        QFile goodFile(good);
        QVERIFY(goodFile.open(QIODevice::ReadOnly));
        const QByteArray goodBytes = goodFile.readAll();
        if (kind == QLatin1String("missing")) {
            file = dir.filePath(QStringLiteral("nothing.db"));
        } else if (kind == QLatin1String("empty")) {
            write({});
        } else if (kind == QLatin1String("text")) {
            write("客户,金额\n甲,100\n");
        } else if (kind == QLatin1String("truncated")) {
            // The first half of a good backup's bytes.
            write(goodBytes.left(goodBytes.size() / 2));
        } else if (kind == QLatin1String("foreign")) {
            // A SQLite file whose only table is invoices.
            auto other = Database::connect(QStringLiteral("sqlite:") + file);
            other->exec(QStringLiteral("CREATE TABLE invoices (id INTEGER, total REAL)"));
        } else if (kind == QLatin1String("newer")) {
            QVERIFY(QFile::copy(good, file));
            auto newer = Database::connect(QStringLiteral("sqlite:") + file);
            newer->exec(QStringLiteral("UPDATE dd_schema SET version = :v"),
                        {{QStringLiteral("v"), Schema::kCurrentVersion + 1}});
        } else if (kind == QLatin1String("live")) {
            file = t.db().filePath();
        } else if (kind == QLatin1String("none")) {
            file.clear();
        } else if (kind == QLatin1String("operator")) {
            file = good;
            session = Session{QStringLiteral("小王"), QStringLiteral("操作")};
        }

        // A refused restore leaves both live notes and no aside copy, and reopening the database
        // shows the same notes.
        const QStringList before = notes(t.db());
        const Outcome<Restore::Restored> r =
            Restore::run(t.url(), session, clock, file, dir.path());
        QVERIFY(!r.ok());
        QVERIFY2(r.refusal().message.contains(says), qPrintable(r.refusal().message));
        QCOMPARE(notes(t.db()), before);
        QCOMPARE(asideFiles(t.db(), dir.path()), QStringList());
        t.close();
        t.reopen();
        QCOMPARE(notes(t.db()), before);
    }

    void restoreBringsBackTheBackupAndKeepsTheReplacedDatabase() {
        TempDatabase t;
        QTemporaryDir dir;
        FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(10, 0)));
        note(t.db(), QStringLiteral("2026120001"));
        const Outcome<QString> copy =
            Backup(t.db(), clock, dir.path()).run(dir.filePath(QStringLiteral("b")));
        QVERIFY(copy.ok());
        note(t.db(), QStringLiteral("2026120002"));
        // Raises the djno counter to 3 after the backup, so the restored value 1 shows the counter
        // came back from the copy.
        t->exec(QStringLiteral("UPDATE djno SET 送货单号 = 3"));
        const QByteArray backupBefore = fileHash(*copy);
        // Another workstation has the database open all along, and sees the restored data.
        auto other = t.openAnother();
        QCOMPARE(notes(*other).size(), 2);

        clock.set(QDateTime(QDate(2026, 12, 12), QTime(16, 20, 5)));
        qint64 done = 0;
        qint64 total = 0;
        const auto r =
            Restore::run(t.url(), kAdmin, clock, *copy, dir.path(), [&](qint64 d, qint64 n) {
                done = d;
                total = n;
            });
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.refusal().message));
        QVERIFY(total > 0);
        QCOMPARE(done, total);
        QCOMPARE(r->version, Schema::kCurrentVersion);
        QCOMPARE(fileHash(*copy), backupBefore);  // the backup itself is only read

        QCOMPARE(notes(*other), QStringList{QStringLiteral("2026120001")});
        QCOMPARE(other->scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toInt(), 1);
        if (other->isSqlite())
            QCOMPARE(other->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
        // The second connection is released before the test's own connection is closed and
        // reopened.
        other.reset();
        t.close();
        t.reopen();
        QCOMPARE(notes(t.db()), QStringList{QStringLiteral("2026120001")});
        // The restored database takes new notes.
        note(t.db(), QStringLiteral("2026120005"));
        QCOMPARE(count(t.db(), QStringLiteral("shd")), 2);

        // The aside copy is named from the clock: 2026-12-12 16:20:05 gives
        // kxdb-恢复前-20261212-162005.db.
        QCOMPARE(asideFiles(t.db(), dir.path()),
                 QStringList{QStringLiteral("kxdb-恢复前-20261212-162005.db")});
        QCOMPARE(QFileInfo(r->asideFile).fileName(),
                 QStringLiteral("kxdb-恢复前-20261212-162005.db"));
        // The search index is there again, built from the restored notes.
        QCOMPARE(SearchIndex::present(t.db()), true);
        // The aside copy holds both notes that were live before the restore.
        auto aside = Database::open(QStringLiteral("sqlite:") + r->asideFile);
        QCOMPARE(notes(*aside), (QStringList{"2026120001", "2026120002"}));
    }

    void restoreOfAnOlderCopyUpgradesIt() {
        TempDatabase t;
        QTemporaryDir dir;
        FixedClock clock(QDate(2026, 12, 12));
        note(t.db(), QStringLiteral("2026120001"));
        // Backing up into the temporary folder itself; the Outcome is dereferenced directly for
        // the copy's path.
        const QString copy = *Backup(t.db(), clock, dir.path()).run(dir.path());
        {
            // As a program of the previous version left it: an older version number.
            auto older = Database::connect(QStringLiteral("sqlite:") + copy);
            older->exec(QStringLiteral("UPDATE dd_schema SET version = :v"),
                        {{QStringLiteral("v"), Schema::kCurrentVersion - 1}});
        }
        note(t.db(), QStringLiteral("2026120002"));
        const auto r = Restore::run(t.url(), kAdmin, clock, copy, dir.path());
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.refusal().message));
        // r->version reports the copy's own version, one below current.
        QCOMPARE(r->version, Schema::kCurrentVersion - 1);
        // A read-only connection opened afterwards finds the schema raised to kCurrentVersion,
        // still holding only the copy's note.
        auto check = Database::connect(t.url(), Database::Access::ReadOnly);
        QCOMPARE(Schema::version(*check), Schema::kCurrentVersion);
        QCOMPARE(notes(*check), QStringList{QStringLiteral("2026120001")});
    }
};

// QTEST_GUILESS_MAIN runs these tests without a GUI application.
QTEST_GUILESS_MAIN(TestBackupRestore)
#include "tst_backup_restore.moc"
