// purchase new / post / copy / delete / list / pdf and report purchases through deliverydesk-cli:
// the document is written whole or not at all, two workstations booking one document at once
// raise stock once, the printed stock-in note carries every value, refusals exit 2.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

#include "../report/ReportTestUtil.h"
#include "TempDatabase.h"
#include "data/SpreadsheetReader.h"

namespace {

using Run = dd::test::CliRun;

// Every run pins the database and the current day, so document numbers and dates do not depend on
// when the test runs.
Run cli(const QString& url, const QStringList& args) {
    return dd::test::runCli(QStringList{QStringLiteral("--database"), url,
                                        QStringLiteral("--today"), QStringLiteral("2026-12-12")} +
                            args);
}

// Commands that create a document print its number on the last line of output.
QString lastLine(const QString& out) {
    return out.split(QLatin1Char('\n')).last().trimmed();
}

double stock(dd::Database& db, const QString& code) {
    return db.scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = :c"), {{"c", code}})
        .toDouble();
}

}  // namespace

// Each test drives the CLI as a separate process against its own temporary database, checking exit
// codes, output text and the resulting rows and stock.
class TestPurchaseCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        // Unset before any CLI run, so every child process inherits the environment without it.
        qunsetenv("XDG_RUNTIME_DIR");
    }

    void documentLifecycle() {
        dd::test::TempDatabase t;
        t->exec(
            QStringLiteral("INSERT INTO usertable (用户, 密码, 权限) VALUES ('小王', '', '操作')"));
        t->exec(
            QStringLiteral("INSERT INTO sp (商品编号, 名称, 进价, 库存) VALUES "
                           "('A', '螺丝', 2.5, 10), ('B:1', '垫片', 1, 0)"));
        const QString url = t.url();

        // A refused line leaves no document behind.
        Run r = cli(url, {"purchase", "new", "--supplier", "甲", "--line", "A:2", "--line",
                          QString(60, QChar(u'Z')) + ":1"});
        QCOMPARE(r.code, 2);
        QCOMPARE(t->scalar("SELECT COUNT(*) FROM purM").toInt(), 0);
        // A line without a quantity exits 1, which keeps it apart from a refusal's 2.
        r = cli(url, {"purchase", "new", "--supplier", "甲", "--line", "A"});
        QCOMPARE(r.code, 1);

        // B:1:-2:3.5 is read as item B:1 with quantity −2 and price 3.5. Its stock becomes 0 − 2 =
        // −2 and its amount −2 × 3.5 = −7. --post books the document at once: A rises 10 + 4 = 14,
        // and --user is stored as 工号.
        r = cli(url,
                {"--user", "小王", "purchase", "new", "--supplier", "甲", "--warehouse", "一号仓",
                 "--line", "A:4", "--line", "B:1:-2:3.5", "--line", "NEW:1:9", "--post"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(lastLine(r.out), QStringLiteral("JH2026120001"));
        QVERIFY(r.out.contains(QStringLiteral("进货产品数量已经更新到库存!")));
        QVERIFY(r.out.contains(QStringLiteral("NEW")));
        QCOMPARE(stock(t.db(), "A"), 14.0);
        QCOMPARE(stock(t.db(), "B:1"), -2.0);
        QCOMPARE(t->scalar("SELECT 工号 FROM purM").toString(), QStringLiteral("小王"));
        QCOMPARE(t->scalar("SELECT 金额 FROM purD WHERE 商品编号 = 'B:1'").toDouble(), -7.0);

        // Posting an already posted document is refused and stock stays at 14.
        r = cli(url, {"purchase", "post", "JH2026120001"});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, QStringLiteral("此进货单已经更新,如数量有修改请直接修改商品库存数量!"));
        QCOMPARE(stock(t.db(), "A"), 14.0);

        // The copy is a new, unposted document with the same lines. Posting it raises A by 4
        // again, 14 → 18.
        r = cli(url, {"purchase", "copy", "JH2026120001"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(lastLine(r.out), QStringLiteral("JH2026120002"));
        r = cli(url, {"--json", "purchase", "list", "--query", "已更新"});
        QCOMPARE(r.code, 0);
        QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].toObject().value("单据编号").toString(), QStringLiteral("JH2026120001"));
        QCOMPARE(rows[0].toObject().value("日期").toString(), QStringLiteral("2026-12-12"));
        r = cli(url, {"purchase", "list"});
        QCOMPARE(r.out.split('\n').size(), 2);
        QVERIFY(r.out.contains(QStringLiteral("JH2026120002\t2026-12-12\t甲\t一号仓")));
        r = cli(url, {"purchase", "post", "JH2026120002"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(stock(t.db(), "A"), 18.0);

        // The operator account may not delete a posted document, but the default user may.
        // Deleting does not reverse stock, so A stays at 18.
        r = cli(url, {"--user", "小王", "purchase", "delete", "JH2026120001"});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.err, QStringLiteral("订单已过账，要管理员才可以删除！"));
        r = cli(url, {"purchase", "delete", "JH2026120001"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(stock(t.db(), "A"), 18.0);
        QCOMPARE(t->scalar("SELECT COUNT(*) FROM purM").toInt(), 1);
        // A PDF path in a folder that does not exist is refused with exit 2.
        r = cli(url, {"purchase", "pdf", "JH2026120001", "-o", "/nonexistent/x.pdf"});
        QCOMPARE(r.code, 2);
    }

    // Two workstations press "更新库存" on the same document at the same moment, many times over:
    // each time exactly one books it, the other is told it is booked, stock rises once.
    void twoProcessesPostOnce() {
        dd::test::TempDatabase t;
        t->exec(
            QStringLiteral("INSERT INTO sp (商品编号, 名称, 库存) VALUES ('A', 'a', 0), "
                           "('B', 'b', 0)"));
        const QString url = t.url();
        const int rounds = 6;
        QStringList numbers;
        for (int i = 0; i < rounds; ++i) {
            // A appears on two lines, so each post adds 3 + 2 = 5 to A and −1 to B. After six
            // rounds, 30 and −6 hold only if every document is booked exactly once.
            const Run r = cli(url, {"purchase", "new", "--supplier", "甲", "--line", "A:3",
                                    "--line", "B:-1", "--line", "A:2"});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            numbers << lastLine(r.out);
        }
        for (const QString& number : numbers) {
            Run runs[2];
            std::unique_ptr<QThread> threads[2];
            for (int k = 0; k < 2; ++k) {
                // runs is captured by reference but each thread writes only its own slot. url and
                // number are copied into the thread.
                threads[k].reset(QThread::create([&runs, k, url, number] {
                    runs[k] = cli(url, {"purchase", "post", number});
                }));
                threads[k]->start();
            }
            for (auto& th : threads)
                th->wait();
            // Exactly one of the two simultaneous posts must succeed. The other must get the
            // already-posted refusal.
            const int ok = int(runs[0].code == 0) + int(runs[1].code == 0);
            QVERIFY2(ok == 1, qPrintable(runs[0].err + " | " + runs[1].err));
            const Run& refused = runs[0].code == 0 ? runs[1] : runs[0];
            QCOMPARE(refused.code, 2);
            QCOMPARE(refused.err,
                     QStringLiteral("此进货单已经更新,如数量有修改请直接修改商品库存数量!"));
        }
        QCOMPARE(stock(t.db(), "A"), 5.0 * rounds);
        QCOMPARE(stock(t.db(), "B"), -1.0 * rounds);
    }

    // The default stock-in note: every header and line value and the sums, each under its column.
    void stockInNotePdf() {
        dd::test::TempDatabase t;
        t->exec(
            QStringLiteral("INSERT INTO sp (商品编号, 名称, 规格型号, 进价, 库存) VALUES "
                           "('A', '六角螺栓', 'M8×30', 1234.5, 0)"));
        const QString url = t.url();
        Run r = cli(url, {"purchase", "new", "--supplier", "华东五金", "--warehouse", "二号仓",
                          "--line", "A:3", "--line", "X9:2:0.75"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString number = lastLine(r.out);
        t->exec(QStringLiteral("UPDATE purD SET 备注 = '加急' WHERE 商品编号 = 'X9'"));
        QTemporaryDir dir;
        const QString pdf = dir.filePath("in.pdf");
        r = cli(url, {"purchase", "pdf", number, "-o", pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QStringList pages = dd::test::pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        const QString text = pages.first();
        for (const QString& v :
             {QStringLiteral("入库单"), QStringLiteral("供应商：华东五金"),
              QStringLiteral("日期：2026-12-12"), QStringLiteral("NO.:") + number,
              QStringLiteral("仓库：二号仓"), QStringLiteral("六角螺栓"), QStringLiteral("M8×30"),
              QStringLiteral("1,234.50"), QStringLiteral("3,703.50"), QStringLiteral("0.75"),
              QStringLiteral("1.50"), QStringLiteral("加急"), QStringLiteral("3,705.00"),
              QStringLiteral("制单:Admin"), QStringLiteral("审核:")})
            QVERIFY2(text.contains(v), qPrintable(v + QStringLiteral(" missing in:\n") + text));
        // The total quantity sits under the quantity column, the total amount under the amounts.
        const auto words = dd::test::pdfWords(pdf);
        // Returns the right edge of the first PDF word with that text, or −1 when it does not
        // appear.
        auto xOf = [&](const QString& w) {
            for (const auto& word : words)
                if (word.text == w) return word.box.right();
            return -1.0;
        };
        QVERIFY(xOf("3,705.00") > 0 && xOf("3,703.50") > 0);
        // Right edges within 3 units of each other mean the total is right-aligned in the amount
        // column.
        QVERIFY(qAbs(xOf("3,705.00") - xOf("3,703.50")) < 3);

        // Without the format in the registry the note is not printed.
        t->exec(QStringLiteral("DELETE FROM bbmc WHERE 报表名称 = '入库单'"));
        r = cli(url, {"purchase", "pdf", number, "-o", dir.filePath("none.pdf")});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("入库单")));
    }

    void reconciliationReport() {
        dd::test::TempDatabase t;
        t->exec(
            QStringLiteral("INSERT INTO usertable (用户, 密码, 权限) VALUES ('小王', '', '操作')"));
        const QString url = t.url();
        // The suppliers A and AB let the filter tell an exact name from a LIKE pattern.
        for (const auto& [supplier, line] : {std::pair{"A", "P1:2:10"}, {"AB", "P2:1:5"}}) {
            const Run r = cli(url, {"purchase", "new", "--supplier", supplier, "--line", line});
            QVERIFY2(r.code == 0, qPrintable(r.err));
        }
        // Open to every user.
        Run r = cli(url, {"--user", "小王", "--json", "report", "purchases", "--supplier", "A"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o.value("rows").toArray().size(), 1);
        QCOMPARE(o.value("sums").toObject().value("金额").toDouble(), 20.0);
        // A% matches both suppliers, so both documents are listed. The PDF below shows their
        // amounts, 20.00 and 25.00.
        r = cli(url, {"--json", "report", "purchases", "--supplier", "A%", "--from", "2026-12-01"});
        o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        QCOMPARE(o.value("rows").toArray().size(), 2);
        // A range after the pinned day holds no documents.
        r = cli(url, {"report", "purchases", "--from", "2026-12-13", "--to", "2026-12-31"});
        QVERIFY(r.out.contains(QStringLiteral("合计: 0 行")));
        // A --from value that is not a date is refused with exit 2.
        r = cli(url, {"report", "purchases", "--from", "12月", "--to", "2026-12-31"});
        QCOMPARE(r.code, 2);

        QTemporaryDir dir;
        const QString xlsx = dir.filePath("jh.xlsx");
        r = cli(url, {"report", "purchases", "--xlsx", xlsx});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const dd::SpreadsheetTable sheet = dd::SpreadsheetReader::readXlsx(xlsx);
        // Joins the header and rows with | so a cell can be found by text. |AB matches the
        // supplier cell of the second document.
        QString cells = sheet.columns.join('|');
        for (const QStringList& row : sheet.rows)
            cells += '\n' + row.join('|');
        for (const QString& v : {QStringLiteral("进货对账表"), QStringLiteral("供应商"),
                                 QStringLiteral("JH2026120001"), QStringLiteral("|AB")})
            QVERIFY2(cells.contains(v), qPrintable(cells));

        const QString pdf = dir.filePath("jhdzd.pdf");
        r = cli(url,
                {"--data", dir.path(), "report", "purchases", "--supplier", "A%", "--pdf", pdf});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString text = dd::test::pdfText(pdf);
        for (const QString& v :
             {QStringLiteral("进货对账单"), QStringLiteral("供应商：A%"), QStringLiteral("P1"),
              QStringLiteral("P2"), QStringLiteral("JH2026120001"), QStringLiteral("JH2026120002"),
              QStringLiteral("20.00"), QStringLiteral("25.00")})
            QVERIFY2(text.contains(v), qPrintable(v + QStringLiteral(" missing in:\n") + text));
    }
};

QTEST_GUILESS_MAIN(TestPurchaseCli)
#include "tst_purchase_cli.moc"
