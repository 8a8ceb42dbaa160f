// order …, note issue --order and report overdue through deliverydesk-cli: an order entered,
// audited, delivered by a note issued against it and shown delivered; the rights of audit and
// deletion; packing labels; the overdue report as JSON. Refusals exit 2.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "../report/ReportTestUtil.h"
#include "TempDatabase.h"

namespace {

using Run = dd::test::CliRun;

// Every run gets the database URL and a fixed "today" of 2026-12-12 ahead of its own arguments, so
// the expected numbers below, such as DD2026120001 with its 202612, do not depend on the real
// clock.
Run cli(const QString& url, const QStringList& args) {
    return dd::test::runCli(QStringList{QStringLiteral("--database"), url,
                                        QStringLiteral("--today"), QStringLiteral("2026-12-12")} +
                            args);
}

// The tests read a new order or note number from the last non-blank line of the output; on empty
// output this yields an empty string.
QString lastLine(const QString& out) {
    return out.trimmed().split(QLatin1Char('\n')).last().trimmed();
}

// On empty or malformed output the document is null, so object() and array() come back empty and
// the comparisons fail instead of crashing.
QJsonDocument json(const Run& r) {
    return QJsonDocument::fromJson(r.out.toUtf8());
}

}  // namespace

class TestOrderCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void orderDeliveredThroughANote() {
        dd::test::TempDatabase t;
        t->exec("INSERT INTO usertable (用户, 密码, 权限) VALUES ('小王', '', '操作')");
        t->exec(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('A', '阀门', 12.5, 100), "
            "('B', '法兰', 3, 100)");
        t->exec("INSERT INTO cust (FatherId, 客户名称, 送货地址) VALUES (0, '甲', '宁波')");
        const QString url = t.url();
        QTemporaryDir dir;

        // A refused line leaves no order behind; an unknown customer is refused.
        Run r = cli(url, {"order", "new", "--customer", "甲", "--line", "A:2", "--line",
                          QString(60, QChar(u'Z')) + ":1"});
        // The 60-character code is the refused line; the count on ddM shows the valid A:2 line is
        // not kept either.
        QCOMPARE(r.code, 2);
        QCOMPARE(t->scalar("SELECT COUNT(*) FROM ddM").toInt(), 0);
        // 乙 is not in cust yet (it is added further down), so this customer is refused.
        QCOMPARE(cli(url, {"order", "new", "--customer", "乙", "--line", "A:1"}).code, 2);
        // A due date not written as yyyy-MM-dd exits 1, kept apart from the refusals, which exit
        // 2.
        QCOMPARE(cli(url, {"order", "new", "--customer", "甲", "--due", "12/20"}).code, 1);

        // "A:5:10" is code, quantity 5 and price 10; "B:2" has no price, so B takes the
        // catalogue's 3.
        r = cli(url, {"--user", "小王", "order", "new", "--customer", "甲", "--city", "宁波",
                      "--due", "2026-12-20", "--line", "A:5:10", "--line", "B:2"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString number = lastLine(r.out);
        QCOMPARE(number, QStringLiteral("DD2026120001"));

        r = cli(url, {"--json", "order", "show", number});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QJsonObject o = json(r).object();
        QCOMPARE(o["due"].toString(), QStringLiteral("2026-12-20"));
        QCOMPARE(o["city"].toString(), QStringLiteral("宁波"));
        QJsonArray lines = o["lines"].toArray();
        QCOMPARE(lines.size(), 2);
        // The typed price 10 replaces the catalogue's 12.5 for A.
        QCOMPARE(lines[0].toObject()["售价"].toDouble(), 10.0);
        QCOMPARE(lines[1].toObject()["售价"].toDouble(), 3.0);  // the catalogue's price

        // Audit: again refused; withdrawing it and deleting the audited order are for 管理.
        QCOMPARE(cli(url, {"--user", "小王", "order", "audit", number}).code, 0);
        // Once audited, a second audit is refused.
        QCOMPARE(cli(url, {"--user", "小王", "order", "audit", number}).code, 2);
        QCOMPARE(cli(url, {"--user", "小王", "order", "unaudit", number}).code, 2);
        QCOMPARE(cli(url, {"--user", "小王", "order", "delete", number}).code, 2);

        // Labels: one per unit ordered.
        const QString labels = dir.filePath("labels.pdf");
        r = cli(url, {"order", "pdf", number, "--format", "箱单", "-o", labels});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // 7 pages: 5 labels for A's 5 units plus 2 for B's 2.
        QCOMPARE(dd::test::pdfPages(labels).size(), 7);
        // 送货单 is not one of the order's formats, so it is refused.
        QCOMPARE(cli(url, {"order", "pdf", number, "--format", "送货单", "-o", labels}).code, 2);
        r = cli(url, {"order", "pdf", number, "--format", "生产通知单", "-o",
                      dir.filePath("notice.pdf")});
        QVERIFY2(r.code == 0, qPrintable(r.err));

        // A note against another customer's order is refused; this one delivers all that is left.
        t->exec("INSERT INTO cust (FatherId, 客户名称) VALUES (0, '乙')");
        // 乙 now exists, but the order belongs to 甲.
        QCOMPARE(cli(url, {"note", "issue", "--customer", "乙", "--order", number, "--later"}).code,
                 2);
        r = cli(url, {"note", "issue", "--customer", "甲", "--order", number, "--line", "B:1",
                      "--later"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString note = lastLine(r.out);
        // The note holds 3 lines: the order's remaining A (5) and B (2), plus the separately typed
        // B:1.
        QCOMPARE(t->scalar("SELECT COUNT(*) FROM shdsp WHERE 送货单号 = :n", {{"n", note}}).toInt(),
                 3);
        QCOMPARE(
            t->scalar("SELECT 订单号码 FROM shd WHERE 送货单号 = :n", {{"n", note}}).toString(),
            number);

        r = cli(url, {"--json", "order", "show", number});
        o = json(r).object();
        // Printing the production notice above is what set 排产 to 已排产; delivering everything sets
        // the status to 送货完成.
        QCOMPARE(o["status"].toString(), QStringLiteral("送货完成"));
        QCOMPARE(o["scheduled"].toString(), QStringLiteral("已排产"));
        lines = o["lines"].toArray();
        QCOMPARE(lines[0].toObject()["送货数量"].toDouble(), 5.0);
        // B shows 2 delivered, not 3, because the extra B:1 line is not counted against the order.
        QCOMPARE(lines[1].toObject()["送货数量"].toDouble(), 2.0);  // the typed B credits nothing
        QCOMPARE(lines[1].toObject()["剩余数量"].toDouble(), 0.0);
        // With nothing left to deliver, no order has a remaining quantity.
        r = cli(url, {"--json", "order", "list", "--remaining"});
        QCOMPARE(json(r).array().size(), 0);
        // A further note against the fully delivered order is refused.
        QCOMPARE(cli(url, {"note", "issue", "--customer", "甲", "--order", number, "--later"}).code,
                 2);

        // The copy is a new order that has not been audited, so the clerk may delete it; the count
        // on ddD shows its lines go with it.
        r = cli(url, {"order", "copy", number});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString copy = lastLine(r.out);
        QCOMPARE(cli(url, {"--user", "小王", "order", "delete", copy}).code, 0);
        QCOMPARE(t->scalar("SELECT COUNT(*) FROM ddD WHERE 单据编号 = :n", {{"n", copy}}).toInt(),
                 0);
    }

    void overdueReport() {
        dd::test::TempDatabase t;
        t->exec(
            "INSERT INTO ddM (单据编号, 日期, 客户名称, 计划完成日期, 实际完成时间) VALUES "
            "('DD1', '2026-11-01', '甲', '2026-11-20', '2026-11-18'), "
            "('DD2', '2026-11-05', '乙', '2026-11-20', NULL)");
        const QString url = t.url();
        Run r = cli(url, {"--json", "report", "overdue"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonArray rows = json(r).object()["rows"].toArray();
        // DD1 finished on 2026-11-18 against a plan of 2026-11-20, giving 误期天数 of -2. DD2 has no
        // 实际完成时间, so its value is null; it is listed first.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toObject()["单据编号"].toString(), QStringLiteral("DD2"));
        QVERIFY(rows[0].toObject()["误期天数"].isNull());
        QCOMPARE(rows[1].toObject()["误期天数"].toDouble(), -2.0);
        r = cli(url, {"report", "overdue", "--customer", "甲"});
        // Without --json the report prints text with an 订单编号 heading, and --customer keeps only
        // 甲's DD1.
        QVERIFY2(r.out.contains(QStringLiteral("订单编号")) && r.out.contains("DD1") &&
                     !r.out.contains("DD2"),
                 qPrintable(r.out + r.err));
        // "11月" is not a date, so the range is refused with exit 2.
        QCOMPARE(cli(url, {"report", "overdue", "--from", "11月", "--to", "2026-11-30"}).code, 2);
        QTemporaryDir dir;
        r = cli(url, {"report", "overdue", "--xlsx", dir.filePath("overdue.xlsx")});
        QVERIFY2(r.code == 0, qPrintable(r.err));
    }
};

// The test class needs no GUI application, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestOrderCli)
#include "tst_order_cli.moc"
