// Moving a firm from its SQLite file onto a PostgreSQL server with deliverydesk-cli migrate.
#include <QTemporaryDir>
#include <QTest>

#include "TempDatabase.h"
#include "admin/Migration.h"
#include "admin/Users.h"
#include "data/Clock.h"
#include "data/DatabaseCopy.h"
#include "data/DemoData.h"
#include "data/Schema.h"

using namespace dd;

class TestMigrate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        if (!test::usingPostgres())
            QSKIP("the target is a PostgreSQL server: runs in the postgresql variant");
    }

    void demoFirmMovesWholeAndWorksOnTheServer() {
        QTemporaryDir data;
        FixedClock clock(QDate(2026, 12, 12));
        {
            auto source = Database::open(QStringLiteral("sqlite:") + data.filePath("kxdb.db"),
                                         Database::OpenMode::CreateIfMissing);
            DemoData::fillSmall(*source, clock);
            QVERIFY(
                Users(*source).setPassword(QStringLiteral("Admin"), QStringLiteral("boss")).ok());
        }
        test::TempDatabase server(false);  // an empty schema on the server
        const QString url = server.url();
        server.close();
        const QStringList admin = {"--data", data.path(), "--user", "Admin", "--password", "boss"};

        // Only for 管理, and only onto a server.
        QVERIFY(Users(*Database::open(QStringLiteral("sqlite:") + data.filePath("kxdb.db")))
                    .add({QStringLiteral("小王"), QString(), QStringLiteral("操作"), false},
                         QStringLiteral("pw"))
                    .ok());
        test::CliRun r = test::runCli(
            {"--data", data.path(), "--user", "小王", "--password", "pw", "migrate", "--to", url});
        QCOMPARE(r.code, 2);
        r = test::runCli(admin + QStringList{"migrate", "--to", data.filePath("other.db")});
        QCOMPARE(r.code, 2);

        // The firm has worked on its file: notes issued, stock taken.
        for (const char* line : {"P0001:5", "P0003:2.5"}) {
            r = test::runCli(admin + QStringList{"--today", "2026-12-11", "note", "issue",
                                                 "--customer", QStringLiteral("杭州恒通管业"),
                                                 "--line", QString::fromUtf8(line)});
            QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        }

        r = test::runCli(admin + QStringList{"migrate", "--to", url});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(r.out.contains(QStringLiteral("核对一致")));

        // Table by table the server holds what the file holds: rows and number sums.
        {
            auto source = Database::open(QStringLiteral("sqlite:") + data.filePath("kxdb.db"));
            auto target = Database::open(url);
            const auto expected = DatabaseCopy::summarize(*source);
            const auto copied = DatabaseCopy::summarize(*target);
            QCOMPARE(DatabaseCopy::differences(expected, copied), QStringList());
            QCOMPARE(target->scalar("SELECT COUNT(*) FROM shd").toInt(), 2);
            QCOMPARE(target->scalar("SELECT SUM(总金额) FROM shd").toDouble(),
                     source->scalar("SELECT SUM(总金额) FROM shd").toDouble());
            QCOMPARE(Schema::version(*target), Schema::kCurrentVersion);
        }

        // The server works as the firm's database: the users log in with their passwords, a new
        // note takes the next number, new rows get new keys.
        const QStringList onServer = {"--database", url,    "--user",  "Admin",
                                      "--password", "boss", "--today", "2026-12-12"};
        r = test::runCli(onServer + QStringList{"note", "issue", "--customer",
                                                QStringLiteral("杭州恒通管业"), "--line",
                                                "P0001:5"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        r = test::runCli(onServer + QStringList{"supplier", "add", "新供应商"});
        QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
        r = test::runCli({"--database", url, "--user", "小王", "--password", "pw", "note", "list"});
        QVERIFY2(r.code == 0, qPrintable(r.err));

        // A server that holds a firm already is refused, and stays as it is.
        r = test::runCli(admin + QStringList{"migrate", "--to", url});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("已有数据")));
    }

    void aFailedCheckLeavesTheServerEmpty() {
        QTemporaryDir data;
        auto source = Database::open(QStringLiteral("sqlite:") + data.filePath("kxdb.db"),
                                     Database::OpenMode::CreateIfMissing);
        FixedClock clock(QDate(2026, 12, 12));
        DemoData::fillSmall(*source, clock);
        // A text longer than the server's column allows: SQLite kept it, the server refuses it.
        source->exec(QStringLiteral(
                         "UPDATE bbmc SET 报表名称 = :n WHERE 编号 = (SELECT MIN(编号) FROM bbmc)"),
                     {{QStringLiteral("n"), QString(60, QLatin1Char('X'))}});
        test::TempDatabase server(false);
        const auto r = Migration::run(*source, server.url(),
                                      Session{QStringLiteral("Admin"), QStringLiteral("管理")});
        QVERIFY(!r.ok());
        QVERIFY2(r.refusal().message.contains(QStringLiteral("未做任何更改")),
                 qPrintable(r.refusal().message));
        QCOMPARE(server->tables(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestMigrate)
#include "tst_migrate.moc"
