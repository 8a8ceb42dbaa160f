// note issue / note show through deliverydesk-cli: the note stored, its number printed last, and
// nothing written when the input is refused.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include "TempDatabase.h"

namespace {

using Run = dd::test::CliRun;

Run cli(const QString& url, const QStringList& args) {
    return dd::test::runCli(QStringList{QStringLiteral("--database"), url} + args);
}

}  // namespace

class TestIssueCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8());
    }

    void issueAndShow() {
        dd::test::TempDatabase t;
        t->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES ('甲')"));
        t->exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('A:X', '螺丝', 2, 50)"));
        t->exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('B', '螺母', 1, 50)"));
        const QString url = t.url();

        Run r = cli(url, {"note", "issue", "--customer", "甲", "--line", "A:X:3", "--line",
                          "B:2:1.5", "--line", "A:X:1", "--later"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString number = r.out.split(QLatin1Char('\n')).last();
        QCOMPARE(t->scalar(QStringLiteral("SELECT 送货单号 FROM shd")).toString(), number);

        r = cli(url, {"--json", "note", "show", number});
        QCOMPARE(r.code, 0);
        const QJsonObject note = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(note.value(QStringLiteral("状态")).toString(), QStringLiteral("未打印"));
        QCOMPARE(note.value(QStringLiteral("总金额")).toDouble(), 11.0);
        const QJsonArray lines = note.value(QStringLiteral("lines")).toArray();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].toObject().value(QStringLiteral("商品编号")).toString(),
                 QStringLiteral("A:X"));
        QCOMPARE(lines[0].toObject().value(QStringLiteral("数量")).toDouble(), 4.0);
        QCOMPARE(lines[1].toObject().value(QStringLiteral("售价")).toDouble(), 1.5);
        // Printed later: the stock waits for the first print.
        QCOMPARE(t->scalar(QStringLiteral("SELECT SUM(库存) FROM sp")).toDouble(), 100.0);
    }

    // A command-line note holds exactly its lines, whatever the customer's working list holds:
    // the product twice (the picker adds it again by design), or a quantity the desk is typing.
    // The list, its prices included, is left as it was.
    void issuesExactlyItsLines_data() {
        QTest::addColumn<QString>("deskQuantity");
        QTest::newRow("product twice on the list") << QString();
        QTest::newRow("desk in the middle of a note") << QStringLiteral("4");
    }
    void issuesExactlyItsLines() {
        QFETCH(QString, deskQuantity);
        dd::test::TempDatabase t;
        t->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES ('甲')"));
        t->exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('P1', '螺丝', 2, 50)"));
        t->exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('P2', '螺母', 1, 50)"));
        for (int i = 0; i < 2; ++i)
            t->exec(QStringLiteral("INSERT INTO cust_sp (客户名称, 商品编号, 名称, 售价, 数量) "
                                   "VALUES ('甲', 'P1', '螺丝', 3, :q)"),
                    {{QStringLiteral("q"), i == 0 && !deskQuantity.isEmpty()
                                               ? QVariant(deskQuantity.toDouble())
                                               : QVariant(QMetaType(QMetaType::Double))}});
        const auto list = [&] {
            QStringList rows;
            QSqlQuery q = t->query(
                QStringLiteral("SELECT id, 商品编号, 售价, 数量, 金额 FROM cust_sp ORDER BY id"));
            while (q.next())
                rows << QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(q.value(0).toString(), q.value(1).toString(),
                                 q.value(2).toString(), q.value(3).toString(),
                                 q.value(4).toString());
            return rows;
        };
        const QStringList before = list();

        const Run r =
            cli(t.url(),
                {"--json", "note", "issue", "--customer", "甲", "--line", "P1:5", "--line",
                 "P2:2:1.5", "--pdf",
                 QDir::temp().filePath(
                     QStringLiteral("dd-exact-%1.pdf").arg(QCoreApplication::applicationPid()))});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QSqlQuery l =
            t->query(QStringLiteral("SELECT 商品编号, 数量, 售价 FROM shdsp ORDER BY sid"));
        QVERIFY(l.next());
        QCOMPARE(l.value(0).toString(), QStringLiteral("P1"));
        QCOMPARE(l.value(1).toDouble(), 5.0);
        QCOMPARE(l.value(2).toDouble(), 2.0);  // the customer's price, not the list's
        QVERIFY(l.next());
        QCOMPARE(l.value(1).toDouble(), 2.0);
        QVERIFY(!l.next());
        QCOMPARE(t->scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = 'P1'")).toDouble(),
                 45.0);
        QCOMPARE(t->scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = 'P2'")).toDouble(),
                 48.0);
        QCOMPARE(list(), before);
        QFile::remove(QDir::temp().filePath(
            QStringLiteral("dd-exact-%1.pdf").arg(QCoreApplication::applicationPid())));
    }

    void refusedInputWritesNothing_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown product") << QStringList{"--line", "A:X:1", "--line", "Z:1"} << 2;
        QTest::newRow("unknown customer") << QStringList{"--customer", "乙", "--line", "B:1"} << 2;
        QTest::newRow("zero quantity") << QStringList{"--line", "B:0"} << 2;
        QTest::newRow("no quantity") << QStringList{"--line", "B"} << 1;
        QTest::newRow("infinite quantity") << QStringList{"--line", "B:inf"} << 2;
        QTest::newRow("amount of 10^16") << QStringList{"--line", "B:100000000:100000000"} << 2;
        QTest::newRow("price of 10^15") << QStringList{"--line", "B:1:1e15"} << 2;
    }
    void refusedInputWritesNothing() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        dd::test::TempDatabase t;
        t->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES ('甲')"));
        t->exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('A:X', '螺丝', 2, 50)"));
        t->exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('B', '螺母', 1, 50)"));
        QStringList full = {"note", "issue"};
        if (!args.contains(QStringLiteral("--customer"))) full += QStringList{"--customer", "甲"};
        const Run r = cli(t.url(), full + args);
        QCOMPARE(r.code, code);
        QVERIFY(!r.err.isEmpty());
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 0);
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM cust_sp")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestIssueCli)
#include "tst_issue_cli.moc"
