// What the program does with the SQLite file it is given before it writes anything: files that are
// not its database, damaged databases and read-only copies.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

#include "TempDatabase.h"
#include "data/ConsistencyCheck.h"
#include "data/Schema.h"

using namespace dd;

namespace {

QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Byte 18 of a SQLite file: 1 for the rollback journal, 2 for write-ahead logging.
int journalByte(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(18)) return -1;
    char c = 0;
    f.getChar(&c);
    return c;
}

void setJournal(const QString& path, const QString& mode) {
    auto db = Database::connect(QStringLiteral("sqlite:") + path);
    db->exec(QStringLiteral("PRAGMA journal_mode=%1").arg(mode));
}

const QFileDevice::Permissions kReadOnly = QFileDevice::ReadOwner | QFileDevice::ReadUser |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;

}  // namespace

class TestDatabaseFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A database of ours with a few notes, closed, in the journal mode asked for.
    QString makeDatabase(const QString& name, const QString& journal, int notes = 3) {
        const QString path = m_dir.filePath(name);
        {
            auto db = Database::open(QStringLiteral("sqlite:") + path,
                                     Database::OpenMode::CreateIfMissing);
            Transaction tx(*db);
            for (int i = 1; i <= notes; ++i) {
                const QString number = QStringLiteral("20261200%1").arg(i, 2, 10, QLatin1Char('0'));
                db->exec(QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 总金额) VALUES (:n, "
                                        "'甲公司', 10)"),
                         {{QStringLiteral("n"), number}});
                db->exec(QStringLiteral("INSERT INTO shdsp (id, 送货单号, 名称, 金额, 备注) VALUES "
                                        "(1, :n, '螺丝', 10, :pad)"),
                         {{QStringLiteral("n"), number},
                          {QStringLiteral("pad"), QString(300, QLatin1Char('x'))}});
            }
            tx.commit();
        }
        setJournal(path, journal);
        return path;
    }

    // Overwrites the start of a page of shdsp's table, the way a failing disk would.
    static void damage(const QString& path) {
        int page = 0;
        int pageSize = 0;
        {
            auto db = Database::connect(QStringLiteral("sqlite:") + path);
            page = db->scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = "
                                             "'shdsp'"))
                       .toInt();
            pageSize = db->scalar(QStringLiteral("PRAGMA page_size")).toInt();
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(qint64(page - 1) * pageSize));
        f.write(QByteArray(64, char(0x7F)));
    }

private Q_SLOTS:
    // A second connection of this program (a list read in the background) opens the file while
    // the first one works; another program on the same file (the command line, a second
    // workstation) comes and goes. What the first writes afterwards is still there after closing:
    // opening never drops the locks that tell the other program the file is in use.
    void aSecondConnectionKeepsTheFileInUse() {
        const QString folder = m_dir.filePath(QStringLiteral("shared"));
        QVERIFY(QDir().mkpath(folder));
        const QString url = QStringLiteral("sqlite:") + folder + QStringLiteral("/kxdb.db");
        const QString insert = QStringLiteral(
            "INSERT INTO shd (送货单号, 客户名称, 总金额) VALUES (:n, '甲公司', 10)");
        auto first = Database::open(url, Database::OpenMode::CreateIfMissing);
        first->exec(insert, {{QStringLiteral("n"), QStringLiteral("2026120001")}});
        auto second = Database::open(url, Database::OpenMode::MustExist);
        QCOMPARE(second->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 1);

        QProcess cli;
        cli.start(test::binFolder() + QStringLiteral("/deliverydesk-cli"),
                  {QStringLiteral("--data"), folder, QStringLiteral("number"),
                   QStringLiteral("show"), QStringLiteral("delivery")});
        QVERIFY(cli.waitForFinished(60000));
        QVERIFY2(cli.exitCode() == 0, cli.readAllStandardError().constData());
        QVERIFY(QFile::exists(folder + QStringLiteral("/kxdb.db-wal")));

        first->exec(insert, {{QStringLiteral("n"), QStringLiteral("2026120002")}});
        second.reset();
        first.reset();
        auto again = Database::open(url, Database::OpenMode::MustExist);
        QCOMPARE(again->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 2);
    }

    void filesThatAreNotOurDatabaseStayUntouched_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("create");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty file") << QByteArray() << false << QStringLiteral("是空的");
        QTest::newRow("empty file, create asked")
            << QByteArray() << true << QStringLiteral("是空的");
        QTest::newRow("text file")
            << QByteArray("客户名称,数量\n甲,1\n") << true << QStringLiteral("不是数据库文件");
    }

    void filesThatAreNotOurDatabaseStayUntouched() {
        QFETCH(QByteArray, content);
        QFETCH(bool, create);
        QFETCH(QString, message);
        const QString path =
            m_dir.filePath(QStringLiteral("not-ours-%1.db").arg(QTest::currentDataTag()));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        try {
            Database::open(
                QStringLiteral("sqlite:") + path,
                create ? Database::OpenMode::CreateIfMissing : Database::OpenMode::MustExist);
            QFAIL("opened");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        QCOMPARE(QFile(path).size(), content.size());
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    void anotherProgramsDatabaseIsRefusedBeforeAnyChange() {
        const QString path = m_dir.filePath(QStringLiteral("other.db"));
        {
            auto db = Database::connect(QStringLiteral("sqlite:") + path);
            db->exec(QStringLiteral("CREATE TABLE kunden (name TEXT)"));
            db->exec(QStringLiteral("INSERT INTO kunden VALUES ('x')"));
        }
        const QByteArray before = digest(path);
        QCOMPARE(journalByte(path), 1);
        QVERIFY_THROWS_EXCEPTION(DbError, Database::open(QStringLiteral("sqlite:") + path,
                                                         Database::OpenMode::CreateIfMissing));
        QCOMPARE(digest(path), before);
        QCOMPARE(journalByte(path), 1);  // not switched to write-ahead logging
    }

    void readOnlyCopyOpensForReading() {
        const QString path = makeDatabase(QStringLiteral("copy.db"), QStringLiteral("DELETE"));
        QVERIFY(QFile::setPermissions(path, kReadOnly));
        const QByteArray before = digest(path);

        auto db = Database::open(QStringLiteral("sqlite:") + path);
        QVERIFY(db->isReadOnly());
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 3);
        try {
            Transaction tx(*db);
            db->exec(QStringLiteral("DELETE FROM shd"));
            QFAIL("wrote to a read-only file");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("只读")), qPrintable(e.message()));
        }
        db.reset();
        QCOMPARE(digest(path), before);
        QCOMPARE(journalByte(path), 1);

        // The command line lists it like any database.
        const auto r =
            dd::test::runCli({QStringLiteral("--database"), QStringLiteral("sqlite:") + path,
                              QStringLiteral("note"), QStringLiteral("list")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("共 3 张送货单")), qPrintable(r.out + r.err));
        QCOMPARE(digest(path), before);
    }

    void readOnlyCopyOfAnOlderVersionIsRefusedClearly() {
        const QString path = makeDatabase(QStringLiteral("old-copy.db"), QStringLiteral("DELETE"));
        {
            auto db = Database::connect(QStringLiteral("sqlite:") + path);
            db->exec(QStringLiteral("UPDATE dd_schema SET version = 1"));
        }
        QVERIFY(QFile::setPermissions(path, kReadOnly));
        const QByteArray before = digest(path);
        try {
            Database::open(QStringLiteral("sqlite:") + path);
            QFAIL("opened");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("只读")), qPrintable(e.message()));
        }
        QCOMPARE(digest(path), before);
    }

    void damagedDatabaseIsNeverWrittenTo() {
        // A file in rollback-journal mode is switched to write-ahead logging when opened: that
        // is a write, so the damage is found first.
        const QString rollback =
            makeDatabase(QStringLiteral("damaged-rollback.db"), QStringLiteral("DELETE"), 40);
        damage(rollback);
        QByteArray before = digest(rollback);
        try {
            Database::open(QStringLiteral("sqlite:") + rollback);
            QFAIL("opened");
        } catch (const DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("已损坏")), qPrintable(e.message()));
        }
        QCOMPARE(digest(rollback), before);

        // Opening a WAL file writes nothing; the first write finds the damage and writes nothing,
        // whether the check ran then or in the background from the start (as the program does).
        const QString wal =
            makeDatabase(QStringLiteral("damaged-wal.db"), QStringLiteral("WAL"), 40);
        damage(wal);
        before = digest(wal);
        for (const bool background : {false, true}) {
            auto db = Database::open(QStringLiteral("sqlite:") + wal);
            if (background) db->checkInBackground();
            for (int attempt = 0; attempt < 2; ++attempt) {  // a refused write is checked again
                try {
                    Transaction tx(*db);
                    db->exec(QStringLiteral("UPDATE djno SET 送货单号 = 99"));
                    tx.commit();
                    QFAIL("wrote to a damaged file");
                } catch (const DbError& e) {
                    QVERIFY2(e.message().contains(QStringLiteral("已损坏")),
                             qPrintable(e.message()));
                }
            }
            db.reset();
            QCOMPARE(digest(wal), before);
        }
        // Closing while the check still runs does not wait for it to end.
        Database::open(QStringLiteral("sqlite:") + wal)->checkInBackground();

        // The check names the damage, reading only.
        QCOMPARE(digest(wal), before);
        const auto r = dd::test::runCli({QStringLiteral("--database"),
                                         QStringLiteral("sqlite:") + wal, QStringLiteral("check")});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.out.contains(QStringLiteral("已损坏")), qPrintable(r.out + r.err));
        QCOMPARE(digest(wal), before);
    }

    void soundDatabasePassesTheCheck() {
        const QString path = makeDatabase(QStringLiteral("sound.db"), QStringLiteral("WAL"));
        const auto r =
            dd::test::runCli({QStringLiteral("--database"), QStringLiteral("sqlite:") + path,
                              QStringLiteral("check")});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("检查通过")), qPrintable(r.out + r.err));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFiles)
#include "tst_database_files.moc"
