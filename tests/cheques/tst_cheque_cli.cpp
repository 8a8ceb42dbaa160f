// cheque add/list/pdf and label pdf through deliverydesk-cli, on the engine under test.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "../report/ReportTestUtil.h"
#include "TempDatabase.h"

namespace {

using Run = dd::test::CliRun;

}  // namespace

// Runs the command-line tool against a throwaway database and data folder, then checks its exit
// code, its stdout and stderr, and the PDFs it writes. cli puts --database and --data in front of
// every argument list, so all calls in one test function share that function's fresh TempDatabase
// and QTemporaryDir, which init builds and cleanup drops. addListAndPrint checks the capitals
// worked out for an added cheque, how an empty amount is listed, and which printed variants carry
// the stub. refusals checks that each bad argument list gives the expected code and message and
// leaves no PDF and no zp row. labelSheet renders a label page and decodes its barcode.
class TestChequeCli : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<dd::test::TempDatabase> m_tdb;
    std::unique_ptr<QTemporaryDir> m_data;

    Run cli(const QStringList& args) {
        return dd::test::runCli(QStringList{QStringLiteral("--database"), m_tdb->url(),
                                            QStringLiteral("--data"), m_data->path()} +
                                args);
    }

private Q_SLOTS:
    void initTestCase() {
        // This macro runs first in the class, before any database or tool is used.
        DD_REQUIRE_ENGINE();
        // Points XDG_RUNTIME_DIR at the temp directory before any tool run.
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8());
    }
    void init() {
        m_tdb = std::make_unique<dd::test::TempDatabase>();
        m_data = std::make_unique<QTemporaryDir>();
    }
    void cleanup() {
        m_tdb.reset();
        m_data.reset();
    }

    void addListAndPrint() {
        Run r = cli({"cheque", "add", "--payee", "杭州恒通's", "--amount", "1234.5", "--date",
                     "2011-02-05", "--currency", "美元", "--bank", "中国银行", "--stub-bank",
                     "中行杭州", "--purpose", "货款", "--json"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // With --json, stdout holds one JSON object describing the stored cheque.
        const QJsonObject added = QJsonDocument::fromJson(r.out.toUtf8()).object();
        const int number = added.value(QStringLiteral("编号")).toInt();
        // The database is fresh, so the first cheque gets 编号 1.
        QCOMPARE(number, 1);
        // Worked example: 1234.5 becomes 壹仟贰佰叁拾肆圆伍角整, and the date 2011-02-05 gives month 零贰 and
        // day 零伍.
        QCOMPARE(added.value(QStringLiteral("金额大写")).toString(),
                 QStringLiteral("壹仟贰佰叁拾肆圆伍角整"));
        QCOMPARE(added.value(QStringLiteral("日期月大")).toString(), QStringLiteral("零贰"));
        QCOMPARE(added.value(QStringLiteral("日期日大")).toString(), QStringLiteral("零伍"));

        // An empty --amount is accepted, and without --json stdout is only the new number, 2.
        r = cli({"cheque", "add", "--payee", "乙", "--amount", "", "--date", "2011-11-11"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(r.out, QStringLiteral("2"));
        r = cli({"cheque", "list", "--json"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
        QCOMPARE(rows.size(), 2);
        // The empty amount is listed as null 金额小写 with an empty 金额大写, not as zero.
        QVERIFY(rows[1].toObject().value(QStringLiteral("金额小写")).isNull());
        QCOMPARE(rows[1].toObject().value(QStringLiteral("金额大写")).toString(), QString());

        // The stub bank is expected only in variants that have no 无 and no wcg prefix: 横打 and 纵打
        // print 中行杭州, while 无存根横打 and wcgzpzd do not.
        for (const QString& variant : {QStringLiteral("横打"), QStringLiteral("纵打"),
                                       QStringLiteral("无存根横打"), QStringLiteral("wcgzpzd")}) {
            const QString pdf = m_data->filePath(variant + QStringLiteral(".pdf"));
            r = cli({"cheque", "pdf", QString::number(number), "--template", variant,
                     "--pay-password", "4455", "-o", pdf});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            const QString text = dd::test::squeeze(dd::test::pdfText(pdf));
            // The pay password and the code for the 美元 currency must both appear in each PDF's
            // text.
            QVERIFY2(text.contains(QStringLiteral("4455")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("USD")), qPrintable(text));
            QCOMPARE(text.contains(QStringLiteral("中行杭州")),
                     !variant.contains(QStringLiteral("无")) &&
                         !variant.startsWith(QLatin1String("wcg")));
        }
        // The password is printed but must not be stored as 收款人 or 用途 of any cheque.
        QVERIFY(!m_tdb->db()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM zp WHERE 收款人 = '4455' OR "
                                            "用途 = '4455'"))
                     .toBool());
    }

    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        // The expected exit code is 2 for some refusals and 1 for others, as each row says.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("amount not a number")
            << QStringList{"cheque", "add", "--payee", "甲", "--amount", "12元"} << 2
            << "不是有效的数值";
        QTest::newRow("unknown currency")
            << QStringList{"cheque", "add", "--amount", "1", "--currency", "日元"} << 1
            << "币别只能是";
        QTest::newRow("bad date") << QStringList{"cheque", "add", "--date", "2011-02-30"} << 1
                                  << "日期无效";
        QTest::newRow("no such cheque")
            << QStringList{"cheque", "pdf", "9", "-o", "x.pdf"} << 2 << "没有编号为 9 的支票";
        QTest::newRow("unknown variant")
            << QStringList{"cheque", "pdf", "1", "--template", "斜打", "-o", "x.pdf"} << 1
            << "未知的支票格式";
        QTest::newRow("61 labels")
            << QStringList{"label", "pdf", "--product", "A1", "--count", "61", "-o", "l.pdf"} << 2
            << "每页最多打印 60 个条码";
        QTest::newRow("-1 labels")
            << QStringList{"label", "pdf", "--product", "A1", "--count", "-1", "-o", "l.pdf"} << 2
            << "不能为负数";
        QTest::newRow("abc labels")
            << QStringList{"label", "pdf", "--product", "A1", "--count", "abc", "-o", "l.pdf"} << 2
            << "不是整数";
        QTest::newRow("no count") << QStringList{"label", "pdf", "--product", "A1", "-o", "l.pdf"}
                                  << 2 << "请先输入打印条码数量!";
        QTest::newRow("unknown product")
            << QStringList{"label", "pdf", "--product", "ZZ", "--count", "2", "-o", "l.pdf"} << 2
            << "找不到商品“ZZ”!";
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Product A1 exists, so the label rows reach the count checks; only the ZZ row refers to a
        // missing product.
        m_tdb->db().exec(QStringLiteral("INSERT INTO sp (商品编号, 名称) VALUES ('A1', '甲')"));
        // Bare .pdf names are moved into the data folder, so the existence checks below look where
        // the tool would have written.
        for (QString& a : args)
            if (a.endsWith(QLatin1String(".pdf"))) a = m_data->filePath(a);
        const Run r = cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Nothing printed, nothing stored.
        QVERIFY(!QFile::exists(m_data->filePath(QStringLiteral("l.pdf"))));
        QVERIFY(!QFile::exists(m_data->filePath(QStringLiteral("x.pdf"))));
        QCOMPARE(m_tdb->db().scalar(QStringLiteral("SELECT COUNT(*) FROM zp")).toInt(), 0);
    }

    void labelSheet() {
        m_tdb->db().exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价) VALUES ('6901234567892', '甲', 3)"));
        const QString pdf = m_data->filePath(QStringLiteral("labels.pdf"));
        // --json makes stdout report how many labels were printed.
        const Run r = cli(
            {"label", "pdf", "--product", "6901234567892", "--count", "3", "-o", pdf, "--json"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object().value("count").toInt(), 3);
        // Each of the 3 labels prints the product name 甲 once.
        QCOMPARE(dd::test::pdfText(pdf).count(QStringLiteral("甲")), 3);
        // Page 1 is rendered at 300 dpi into a PNG under the data folder so the barcode image can
        // be decoded.
        const QString png =
            dd::test::pdfPagePng(pdf, 1, 300, m_data->filePath(QStringLiteral("p")));
        // The decoded result must be the single EAN-13 entry for the product code.
        QCOMPARE(dd::test::decodeBarcodes(png), QStringList{"EAN-13:6901234567892"});
    }
};

QTEST_MAIN(TestChequeCli)
#include "tst_cheque_cli.moc"
