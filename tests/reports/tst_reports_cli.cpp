// report stats|statement|profit|stock-alarm|balances through deliverydesk-cli: the figures as the
// screens show them, JSON and spreadsheet output, the statement as PDF, rights and refusals.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "../report/ReportTestUtil.h"
#include "TempDatabase.h"
#include "data/SpreadsheetReader.h"

namespace {

using Run = dd::test::CliRun;

// Every run pins the database and the CLI's notion of today, so date-dependent output never
// depends on the real clock.
Run cli(const QString& url, const QStringList& args) {
    return dd::test::runCli(QStringList{QStringLiteral("--database"), url,
                                        QStringLiteral("--today"), QStringLiteral("2026-12-12")} +
                            args);
}

// A non-JSON or empty stdout gives an empty object, so a failed run shows up as a failed
// comparison, not a crash.
QJsonObject json(const Run& r) {
    return QJsonDocument::fromJson(r.out.toUtf8()).object();
}

}  // namespace

class TestReportsCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void reports() {
        dd::test::TempDatabase t;
        // A user with only the 操作 right, used below to check one refused report and one allowed
        // report.
        t->exec(
            QStringLiteral("INSERT INTO usertable (用户, 密码, 权限) VALUES ('小王', '', '操作')"));
        // A1 falls in January 2025 and A2 in January 2026. A3 is voided and must never count. The
        // doubled quote stores the name 甲's, which checks that customer names with apostrophes
        // survive filtering and output.
        t->exec(
            QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 状态, 日期2, 总金额, 欠款金额) "
                           "VALUES ('A1', '甲''s', '已打印', :d1, 12.5, 12.5), "
                           "('A2', '甲''s', '已打印', :d2, 7.25, 7.25), "
                           "('A3', '乙', '已作废', :d2, 99, 99)"),
            {{QStringLiteral("d1"), QDate(2025, 1, 5)}, {QStringLiteral("d2"), QDate(2026, 1, 5)}});
        // Quantities 5 and 2.9 sum to 7.9, and amounts 12.5 and 7.25 sum to 19.75. The 99 line
        // belongs to the voided note.
        t->exec(
            QStringLiteral("INSERT INTO shdsp (id, 送货单号, 商品编号, 名称, 数量, 售价, 金额) "
                           "VALUES (1, 'A1', 'P1', '螺丝', 5, 2.5, 12.5), "
                           "(1, 'A2', 'P1', '螺丝', 2.9, 2.5, 7.25), "
                           "(1, 'A3', 'P1', '螺丝', 1, 99, 99)"));
        // Stock 1 is below the lower limit of 10, so P1 must appear in the stock alarm. Purchase
        // price 2 is what the profit report subtracts from the sale price 2.5.
        t->exec(
            QStringLiteral("INSERT INTO sp (商品编号, 名称, 进价, 库存, 库存下限) "
                           "VALUES ('P1', '螺丝', 2, 1, 10)"));
        const QString url = t.url();

        // Two Januaries, voided note left out, sums exact.
        Run r = cli(url, {"--json", "report", "stats", "--type", "month"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QJsonObject o = json(r);
        QCOMPARE(o.value("report").toString(), QStringLiteral("送货统计报表(月份)"));
        const QJsonArray rows = o.value("rows").toArray();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toObject().value("月份").toString(), QStringLiteral("2025-01"));
        QCOMPARE(rows[1].toObject().value("月份").toString(), QStringLiteral("2026-01"));
        QCOMPARE(rows[1].toObject().value("金额").toDouble(), 7.25);
        // 12.5 + 7.25. Including A3 would give 118.75.
        QCOMPARE(o.value("sums").toObject().value("金额").toDouble(), 19.75);
        QCOMPARE(o.value("sums").toObject().value("数量").toDouble(), 7.9);

        r = cli(url, {"report", "stats", "--type", "customer", "--customer", "甲's", "--from",
                      "2026-01-01", "--to", "2026-01-31"});
        QCOMPARE(r.code, 0);
        // Plain output is tab-separated. Only A2 lies in the range, so it gives quantity 2.9 and
        // amount 7.25.
        QVERIFY2(r.out.contains(QStringLiteral("甲's\t2.9\t7.25")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("2026-01-01 至 2026-01-31")));

        // Refusals and usage errors.
        r = cli(url,
                {"report", "stats", "--type", "customer", "--from", "上月", "--to", "2026-01-31"});
        // An unparsable date is a usage error with exit code 2, while an unknown report type below
        // exits with 1.
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("不是日期")));
        r = cli(url, {"report", "stats", "--type", "weekly"});
        QCOMPARE(r.code, 1);
        r = cli(url, {"--user", "小王", "report", "balances"});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, QStringLiteral("您没有权限使用此功能！"));
        r = cli(url, {"--user", "小王", "--json", "report", "stock-alarm"});
        QCOMPARE(r.code, 0);
        // P1 is the only product under its limit, so exactly one row comes back.
        QCOMPARE(json(r).value("rows").toArray().size(), 1);

        // Balances, profit.
        r = cli(url, {"--json", "report", "balances"});
        QCOMPARE(r.code, 0);
        QCOMPARE(json(r).value("sums").toObject().value("欠款金额").toDouble(), 19.75);
        // The expected sum counts both of 甲's notes, so the filter 甲 matches the stored name 甲's.
        r = cli(url, {"--json", "report", "profit", "--customer", "甲"});
        QCOMPARE(r.code, 0);
        // 5 × (2.5 − 2) + 2.9 × (2.5 − 2)
        QCOMPARE(json(r).value("sums").toObject().value("利润").toDouble(), 3.95);

        // The statement as a spreadsheet and as PDF.
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("statement.xlsx"));
        // No date range is given here, so both A1 and A2 belong on the sheet.
        r = cli(url, {"report", "statement", "--customer", "甲's", "--xlsx", xlsx});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const dd::SpreadsheetTable sheet = dd::SpreadsheetReader::read(xlsx);
        // The title above the column titles (the reader takes the first row for names and
        // keeps as many cells of the others).
        QCOMPARE(sheet.columns.value(2), QStringLiteral("送货对账单"));
        // One row of column titles followed by A1 and A2, in date order. The voided A3 is absent.
        QCOMPARE(sheet.rows.size(), 3);
        QCOMPARE(sheet.rows[0], (QStringList{"日期", "送货单号", "客户名称"}));
        QCOMPARE(sheet.rows[1].value(1), QStringLiteral("A1"));
        QCOMPARE(sheet.rows[2].value(1), QStringLiteral("A2"));
        const QString pdf = dir.filePath(QStringLiteral("statement.pdf"));
        r = cli(url, {"report", "statement", "--customer", "甲's", "--from", "2025-01-01", "--to",
                      "2026-01-31", "--pdf", pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Whitespace is squeezed out of the extracted text so that the checks below do not depend
        // on the PDF's layout.
        const QString text = dd::test::squeeze(dd::test::pdfText(pdf));
        QVERIFY2(text.contains(QStringLiteral("甲's")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("(2026年01月)")));
        // The combined amount of A1 and A2, since the range spans both years.
        QVERIFY(text.contains(QStringLiteral("19.75")));
        // The voided note's 99 must not appear in the statement.
        QVERIFY(!text.contains(QStringLiteral("99.00")));
    }
};

QTEST_GUILESS_MAIN(TestReportsCli)
#include "tst_reports_cli.moc"
