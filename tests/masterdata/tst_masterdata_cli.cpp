// customer, supplier, price and basic of deliverydesk-cli, run as a script would.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "TempDatabase.h"

class TestMasterDataCli : public QObject {
    Q_OBJECT

    using Run = dd::test::CliRun;
    // Database URL of the current test's temporary database; each test sets it before its first
    // cli() call, and cli() passes it as --database to every run.
    QString m_url;
    // Once a user has a password every command logs in; unless a test names its user, it works
    // as the administrator (who has none in these fixtures).
    Run cli(const QStringList& args) {
        // The global options come first and the test's own arguments follow, so a test's --json
        // and command words land after --database and --user.
        QStringList all{QStringLiteral("--database"), m_url};
        // Matches only the exact element "--user" anywhere in args, so a test that names its own
        // user keeps it and no second --user is added.
        if (!args.contains(QStringLiteral("--user")))
            all << QStringLiteral("--user") << QStringLiteral("Admin");
        // Each call starts a separate command-line run, and the test reads its exit code, stdout
        // and stderr from the returned Run.
        return dd::test::runCli(all + args);
    }
    // Parses stdout as a JSON array; on output that is not valid JSON or not an array,
    // QJsonDocument yields an empty array, so a size or index check fails instead of crashing.
    QJsonArray jsonArray(const Run& r) { return QJsonDocument::fromJson(r.out.toUtf8()).array(); }

private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void customersAndPrices() {
        dd::test::TempDatabase t;
        m_url = t.url();
        t->exec("INSERT INTO sp (商品编号, 名称) VALUES ('P1', '阀门')");
        t->exec("INSERT INTO usertable (用户, 密码, 权限) VALUES ('小王', '1', '操作')");
        // Closes the fixture's own connection once the seed rows are in, so from here on only the
        // command-line runs touch the database.
        t.close();

        QCOMPARE(cli({"customer", "add", "甲公司", "--code", "K1", "--address", "杭州"}).code, 0);
        // The second add with the same name and no code is refused with exit code 2, so a clash is
        // found by name alone.
        Run r = cli({"customer", "add", "甲公司"});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, QStringLiteral("客户“甲公司”已存在!"));
        QCOMPARE(cli({"customer", "add", "甲分店", "--parent", "甲公司"}).code, 0);
        // A --parent that names no existing customer is refused the same way as a duplicate name.
        QCOMPARE(cli({"customer", "add", "乙", "--parent", "没有的"}).code, 2);

        // --json goes before the command word; the query "杭州" matches only K1's address, so
        // exactly one row comes back.
        r = cli({"--json", "customer", "list", "--query", "杭州"});
        QCOMPARE(r.code, 0);
        const QJsonArray rows = jsonArray(r);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0)["客户编号"].toString(), QStringLiteral("K1"));
        QVERIFY(rows.at(0)["id"].toInteger() > 0);

        // A customer with a sub-customer stays; the sub-customer may go.
        r = cli({"customer", "delete", "甲公司"});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, QStringLiteral("该客户下有下级客户,不能删除该客户"));
        QCOMPARE(cli({"customer", "delete", "甲分店"}).code, 0);
        // Deleting a customer that is already gone is refused with exit code 2, not reported as
        // done.
        QCOMPARE(cli({"customer", "delete", "甲分店"}).code, 2);

        // Customer maintenance needs the right 管理.
        r = cli({"--user", "小王", "--password", "1", "customer", "list"});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, QStringLiteral("管理权限用户才能打开客户资料!"));

        // A price for a mistyped customer or product is refused, never stored.
        QCOMPARE(
            cli({"price", "add", "--product", "P1", "--customer", "甲公", "--price", "5"}).code, 2);
        QCOMPARE(
            cli({"price", "add", "--product", "P1", "--customer", "甲公司", "--price", "五"}).code,
            2);
        // With neither --customer nor --supplier the exit code is 1, set apart from the code 2
        // used above for values that are refused.
        QCOMPARE(cli({"price", "add", "--product", "P1", "--price", "5"}).code, 1);
        r = cli({"--json", "price", "add", "--product", "P1", "--customer", "甲公司", "--price",
                 "8.5"});
        QCOMPARE(r.code, 0);
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object()["added"].toBool(), true);
        // A second add for the same product and customer reports added false; the check below
        // finds one khdj row holding 8, so the repeated add overwrote 8.5 instead of inserting a
        // row.
        r = cli(
            {"--json", "price", "add", "--product", "P1", "--customer", "甲公司", "--price", "8"});
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object()["added"].toBool(), false);

        // Opens the database directly after the runs, to check what the command line actually
        // stored.
        auto db = dd::Database::open(m_url);
        QCOMPARE(db->scalar("SELECT COUNT(*) FROM khdj").toInt(), 1);
        QCOMPARE(db->scalar("SELECT 客户价格 FROM khdj").toDouble(), 8.0);
    }

    void suppliersAndBasicLists() {
        dd::test::TempDatabase t;
        m_url = t.url();
        t->exec("INSERT INTO sp (商品编号, 名称) VALUES ('P1', '阀门')");
        t.close();

        QCOMPARE(cli({"supplier", "add", "钢厂", "--code", "G1", "--phone", "0574"}).code, 0);
        QCOMPARE(cli({"supplier", "add", "钢厂"}).code, 2);
        Run r = cli({"--json", "supplier", "list"});
        QCOMPARE(jsonArray(r).at(0)["电话"].toString(), QStringLiteral("0574"));
        QCOMPARE(
            cli({"price", "add", "--product", "P1", "--supplier", "钢厂", "--price", "3"}).code, 0);
        QCOMPARE(cli({"supplier", "delete", "钢厂"}).code, 0);
        QVERIFY(cli({"supplier", "list"}).out.isEmpty());

        QCOMPARE(cli({"basic", "add", "送货车牌", "浙A1"}).code, 0);
        QCOMPARE(cli({"basic", "add", "送货车牌", "浙A1"}).code, 2);
        QCOMPARE(cli({"basic", "add", "车牌", "浙A2"}).code, 2);
        r = cli({"--json", "basic", "list", "送货车牌"});
        QCOMPARE(jsonArray(r), QJsonArray{"浙A1"});
        r = cli({"basic", "list"});
        QVERIFY(r.out.split('\n').contains(QStringLiteral("城市")));
    }
};

QTEST_GUILESS_MAIN(TestMasterDataCli)
#include "tst_masterdata_cli.moc"
