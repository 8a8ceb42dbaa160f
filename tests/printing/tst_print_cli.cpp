// Printing notes to PDF through deliverydesk-cli: from the desk while issuing (note issue --pdf)
// and from the stored note (note pdf), on the engine under test.
#include <QTemporaryDir>
#include <QTest>

#include "../report/ReportTestUtil.h"
#include "TempDatabase.h"

namespace {

using Run = dd::test::CliRun;

// Every run is pointed at the test's own temporary database.
Run cli(const QString& url, const QStringList& args) {
    return dd::test::runCli(QStringList{QStringLiteral("--database"), url} + args);
}

// The note number is read from the last line of output. This relies on the output not ending in a
// newline, since split keeps a trailing empty part.
QString lastLine(const QString& s) {
    return s.split(QLatin1Char('\n')).last();
}

}  // namespace

class TestPrintCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        // Set once before any run, so the CLI processes it starts inherit a runtime directory.
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8());
    }

    // The desk PDF and the record PDF of one note carry the same text; the record print of an
    // unprinted note takes its stock the first time only.
    void deskAndRecordPdf_data() {
        // An empty format means no --format is passed and the default format is used.
        QTest::addColumn<QString>("format");
        QTest::newRow("default") << QString();
        QTest::newRow("varnel") << QStringLiteral("Varnel格式(套打)");
        QTest::newRow("ostrin") << QStringLiteral("Ostrin格式(套打)");  // prints the 业务员
    }
    void deskAndRecordPdf() {
        QFETCH(QString, format);
        dd::test::TempDatabase t;
        // The doubled quote stores the name 甲's.
        t->exec(QStringLiteral(
            "INSERT INTO cust (客户名称, 送货车牌, 业务员) VALUES ('甲''s', '粤B1', '王业务')"));
        t->exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('A', '螺丝', 2, 50)"));
        t->exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('B', '螺母', 1, 50)"));
        const QString url = t.url();
        QTemporaryDir dir;
        const QString desk = dir.filePath(QStringLiteral("desk.pdf"));
        // A:3 at the stock price 2 comes to 6, and B:2:1.5 sets a price of 1.5 for 3 more. The
        // total of 9 is printed as 人民币玖圆整 or ￥9.00.
        QStringList args = {"note", "issue",  "--customer", "甲's",  "--line",
                            "A:3",  "--line", "B:2:1.5",    "--pdf", desk};
        if (!format.isEmpty()) args << "--format" << format;
        Run r = cli(url, args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString number = lastLine(r.out);
        // Issuing with --pdf marks the note printed and takes A's stock from 50 to 47.
        QCOMPARE(t->scalar(QStringLiteral("SELECT 状态 FROM shd")).toString(),
                 QStringLiteral("已打印"));
        QCOMPARE(t->scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = 'A'")).toDouble(),
                 47.0);
        const QString record = dir.filePath(QStringLiteral("record.pdf"));
        args = {"note", "pdf", number, "-o", record};
        if (!format.isEmpty()) args << "--format" << format;
        r = cli(url, args);
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString deskText = dd::test::pdfText(desk);
        QCOMPARE(dd::test::pdfText(record), deskText);
        QVERIFY2(deskText.contains(QStringLiteral("螺母")), qPrintable(deskText));
        if (format.startsWith(QStringLiteral("Ostrin")))
            QVERIFY2(deskText.contains(QStringLiteral("王业务")), qPrintable(deskText));
        QVERIFY2(deskText.contains(format.isEmpty() ? QStringLiteral("人民币玖圆整")
                                                    : QStringLiteral("￥9.00")),
                 qPrintable(deskText));
        // An already printed note keeps its stock.
        QCOMPARE(t->scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = 'A'")).toDouble(),
                 47.0);

        // A note stored to print later takes stock at its first print only.
        r = cli(url, {"note", "issue", "--customer", "甲's", "--line", "A:5", "--later"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString later = lastLine(r.out);
        for (int i = 0; i < 2; ++i) {
            r = cli(url, {"note", "pdf", later, "-o", record});
            QVERIFY2(r.code == 0, qPrintable(r.err));
        }
        QCOMPARE(t->scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = 'A'")).toDouble(),
                 42.0);
        // When the variable is set, the desk PDF is copied there under the data tag's name.
        if (!qEnvironmentVariableIsEmpty("DD_SCREENSHOT_DIR"))
            QFile::copy(desk, qEnvironmentVariable("DD_SCREENSHOT_DIR") + "/note-" +
                                  QString::fromLatin1(QTest::currentDataTag()) + ".pdf");
    }

    // Refusals: nothing is stored and the reason is said.
    void refusals_data() {
        // code is the expected exit status and message a substring of stderr; no note may be
        // stored.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QStringList issue = {"note", "issue", "--customer", "甲's", "--line", "A:1"};
        QTest::newRow("unknown format") << issue + QStringList{"--pdf", "x.pdf", "--format", "无"}
                                        << 2 << "报表格式\"无\"没有报表模板";
        QTest::newRow("two outputs")
            << issue + QStringList{"--later", "--direct"} << 1 << "只能选一个";
        QTest::newRow("pdf of missing note")
            << QStringList{"note", "pdf", "X1", "-o", "x.pdf"} << 2 << "送货单\"X1\"不存在!";
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        dd::test::TempDatabase t;
        // A is stored without a price in these rows.
        t->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES ('甲''s')"));
        t->exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 库存) VALUES ('A', '螺丝', 50)"));
        const Run r = cli(t.url(), args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 0);
    }

    // A PDF that cannot be written is a failed print: the note is not stored (issuing), its
    // stock and status stay (the record print), no partial file is left and the reason is said.
    void unwritablePdf_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("full device") << "/dev/full";
        QTest::newRow("missing folder") << "no-such-folder/note.pdf";
    }
    void unwritablePdf() {
        QFETCH(QString, target);
        // Only an absolute target can be missing from the system; the relative one is meant to
        // fail inside the temporary directory.
        if (target.startsWith(QLatin1Char('/')) && !QFileInfo::exists(target))
            QSKIP("this system has no /dev/full");
        dd::test::TempDatabase t;
        t->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES ('甲')"));
        t->exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('A', '螺丝', 2, 50)"));
        QTemporaryDir dir;
        const QString path = target.startsWith(QLatin1Char('/')) ? target : dir.filePath(target);
        // Joins the note count, stock, number counter and highest status into one string, so a
        // single comparison shows that nothing was stored, taken or consumed.
        const auto state = [&] {
            return t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toString() + '|' +
                   t->scalar(QStringLiteral("SELECT 库存 FROM sp")).toString() + '|' +
                   t->scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toString() + '|' +
                   t->scalar(QStringLiteral("SELECT MAX(状态) FROM shd")).toString();
        };

        QString before = state();
        Run r = cli(t.url(), {"note", "issue", "--customer", "甲", "--line", "A:3", "--pdf", path});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("无法写入 PDF 文件")), qPrintable(r.err));
        // The reason is given in the program's own message, not in the underlying English error
        // text.
        QVERIFY2(!r.err.contains(QStringLiteral("Unable to")), qPrintable(r.err));
        QCOMPARE(state(), before);
        // An empty temporary directory shows that no partial PDF was left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());

        r = cli(t.url(), {"note", "issue", "--customer", "甲", "--line", "A:3", "--later"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QString number = lastLine(r.out);
        before = state();
        r = cli(t.url(), {"note", "pdf", number, "-o", path});
        QVERIFY(r.code != 0);
        QVERIFY2(r.err.contains(QStringLiteral("无法写入 PDF 文件")), qPrintable(r.err));
        QCOMPARE(state(), before);  // still 未打印, its stock untaken
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    // Without a printer the direct print refuses and stores nothing.
    void directWithoutPrinter() {
        dd::test::TempDatabase t;
        t->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES ('甲')"));
        t->exec(QStringLiteral("INSERT INTO sp (商品编号, 名称, 库存) VALUES ('A', '螺丝', 50)"));
        const Run r =
            cli(t.url(), {"note", "issue", "--customer", "甲", "--line", "A:1", "--direct"});
        // A machine with a printer succeeds, so the refusal cannot be checked there.
        if (r.code == 0) QSKIP("this machine has a printer");
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("送货单没有打印出来")), qPrintable(r.err));
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 0);
        // Stock stays at the inserted 50, so nothing was taken for the refused note.
        QCOMPARE(t->scalar(QStringLiteral("SELECT 库存 FROM sp")).toDouble(), 50.0);
    }
};

QTEST_GUILESS_MAIN(TestPrintCli)
#include "tst_print_cli.moc"
