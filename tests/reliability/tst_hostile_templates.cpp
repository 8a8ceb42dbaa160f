// Report templates a hostile or careless hand wrote: microscopic rows, absurd pages and copies.
// Each is refused with a message when it is loaded or, where only the data makes it too large,
// before anything is output; nothing runs out of memory.
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include "TempDatabase.h"
#include "printing/FormatRegistry.h"
#include "report/Report.h"

using namespace dd;
using dd::report::Report;

namespace {

// The page element is written self-closing, so `page` must be a complete attribute list. Bands
// follow it inside a version 1 report.
QByteArray templateXml(const QByteArray& page, const QByteArray& bands) {
    return "<report version=\"1\"><page " + page + "/>" + bands + "</report>";
}

// A 215 by 140 mm page with margins of 9 mm at the top and bottom. That leaves 122 mm of printable
// height, or 102 mm under kHeader.
const QByteArray kPage =
    "width=\"215\" height=\"140\" left=\"10\" right=\"10\" top=\"9\" bottom=\"9\"";
// A 20 mm page header with a text field from xhbdbst. refusedClearly never sets that dataset.
const QByteArray kHeader =
    "<band kind=\"page-header\" height=\"20\"><text x=\"0\" y=\"0\" w=\"60\" "
    "h=\"6\">NO: [xhbdbst.\"送货单号\"]</text></band>";

// A master band over sdbst. With no objects given, it holds a framed 60 by 6 text showing each
// row's name. `attributes` supplies height, stretch or fill-page.
QByteArray lines(const QByteArray& attributes, const QByteArray& objects = {}) {
    return "<band kind=\"master\" dataset=\"sdbst\" " + attributes + ">" +
           (objects.isEmpty() ? QByteArray("<text x=\"0\" y=\"0\" w=\"60\" h=\"6\" frame=\"all\">"
                                           "[sdbst.\"名称\"]</text>")
                              : objects) +
           "</band>";
}

// Each row gets the given name and its index as 数量. refusedClearly passes 400 copies of one
// character, so every name is long text.
QList<QVariantMap> rows(int n, const QString& name = QStringLiteral("螺丝")) {
    QList<QVariantMap> out;
    for (int i = 0; i < n; ++i)
        out.append({{QStringLiteral("名称"), name}, {QStringLiteral("数量"), i}});
    return out;
}

// Nothing resets the high-water mark in this file. The peak covers the whole process up to the
// call, including earlier rows.
qint64 peakMemoryMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

}  // namespace

class TestHostileTemplates : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // rowCount rows fill sdbst when the template loads. `loads` says whether load must succeed,
    // and an empty message means validate must succeed.
    void refusedClearly_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("copies");  // set after loading, as a caller would; 0: leave
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("message");
        // Under the header, 102 mm at 0.00001 mm a row would be over ten million rows a page. The
        // load is refused and reports the height as 1e-05.
        QTest::newRow("fill-page row of 0.00001 mm")
            << templateXml(kPage, kHeader + lines("height=\"0.00001\" fill-page=\"true\"")) << 3
            << 0 << false << QStringLiteral("明细栏 sdbst 的高度 1e-05 毫米太小");
        QTest::newRow("row of height 0") << templateXml(kPage, kHeader + lines("height=\"0\"")) << 3
                                         << 0 << false << QStringLiteral("太小");
        // Zero margins on a 0.001 mm page. The refusal must come from the page size itself.
        QTest::newRow("page of 0.001 mm")
            << templateXml(
                   "width=\"0.001\" height=\"0.001\" left=\"0\" right=\"0\" top=\"0\" "
                   "bottom=\"0\"",
                   kHeader)
            << 0 << 0 << false << QStringLiteral("页面大小");
        // Only the left margin is given, at -500. One negative margin is enough to be refused.
        QTest::newRow("negative margins")
            << templateXml("width=\"215\" height=\"140\" left=\"-500\"", kHeader) << 0 << 0 << false
            << QStringLiteral("页边距不能为负");
        // There is no header here, so the refusal comes from the text object's width alone.
        QTest::newRow("text of 0.0001 mm")
            << templateXml(kPage,
                           lines("height=\"6\"",
                                 "<text x=\"0\" y=\"0\" w=\"0.0001\" h=\"6\" stretch=\"true\" "
                                 "wrap=\"true\">[sdbst.\"名称\"]</text>"))
            << 3 << 0 << false << QStringLiteral("太小");
        QTest::newRow("font of 0.01 point")
            << templateXml(kPage,
                           lines("height=\"6\"",
                                 "<text x=\"0\" y=\"0\" w=\"20\" h=\"6\" size=\"0.01\">x</text>"))
            << 3 << 0 << false << QStringLiteral("字号");
        QTest::newRow("digit cells of 0.0001 mm")
            << templateXml(kPage, kHeader + lines("height=\"6\"",
                                                  "<text x=\"0\" y=\"0\" w=\"60\" h=\"6\" "
                                                  "cell-width=\"0.0001\">[sdbst.\"名称\"]</text>"))
            << 3 << 0 << false << QStringLiteral("格宽");
        // Copies written in the template are checked at load. The message names the copies
        // attribute.
        QTest::newRow("100,000 copies") << templateXml(kPage + " copies=\"100000\"", kHeader) << 0
                                        << 0 << false << QStringLiteral("copies");
        // 100 mm of header and 20 mm of footer leave 2 mm of the 122 mm printable height, less
        // than one 6 mm row.
        QTest::newRow("header and footer fill the page")
            << templateXml(kPage, "<band kind=\"page-header\" height=\"100\"/>" +
                                      lines("height=\"6\"") +
                                      "<band kind=\"page-footer\" height=\"20\"/>")
            << 3 << 0 << false << QStringLiteral("放不下一行明细");
        // A 500 mm title band against 122 mm of printable height.
        QTest::newRow("band taller than the page")
            << templateXml(kPage, "<band kind=\"report-title\" height=\"500\"/>") << 0 << 0 << false
            << QStringLiteral("超出页面可打印的高度");
        // Within the template's limits; only the page or the data make the output too large.
        QTest::newRow("3 m page of 1 mm rows filled")
            << templateXml(
                   "width=\"215\" height=\"3000\" left=\"0\" right=\"0\" top=\"0\" "
                   "bottom=\"0\"",
                   lines("height=\"1\" fill-page=\"true\""))
            << 1 << 0 << true << QStringLiteral("一页超过 1000 行");
        // A 1 mm wide wrapping text of 400 characters makes each row taller than the page. Twenty
        // thousand such rows pass 2000 pages.
        QTest::newRow("a row taller than the page, 20,000 times")
            << templateXml(kPage, lines("height=\"6\" stretch=\"true\"",
                                        "<text x=\"0\" y=\"0\" w=\"1\" h=\"6\" stretch=\"true\" "
                                        "wrap=\"true\">[sdbst.\"名称\"]</text>"))
            << 20000 << 0 << true << QStringLiteral("报表超过 2000 页");
        // At 6 mm, 102 mm holds 17 rows a page. 600 rows then need 36 pages, and 36 times 999
        // copies is 35,964 pages, over 10000.
        QTest::newRow("999 copies of 36 pages")
            << templateXml(kPage, kHeader + lines("height=\"6\"")) << 600 << 999 << true
            << QStringLiteral("超过 10000 页的上限");
        // setCopies(1000000) must leave copies within 1 to 999 (checked below). Three rows on one
        // page then validate.
        QTest::newRow("copies set beyond the limit are capped")
            << templateXml(kPage, kHeader + lines("height=\"6\"")) << 3 << 1000000 << true
            << QString();
    }

    void refusedClearly() {
        if (dd::test::usingPostgres()) QSKIP("no database involved: run once");
        QFETCH(QByteArray, xml);
        QFETCH(int, rowCount);
        QFETCH(int, copies);
        QFETCH(bool, loads);
        QFETCH(QString, message);
        QElapsedTimer timer;
        timer.start();
        Report r;
        const bool loaded = r.load(xml);
        QCOMPARE(loaded, loads);
        QString error;
        const QString pdf = m_dir.filePath(QStringLiteral("out.pdf"));
        QFile::remove(pdf);
        if (!loaded) {
            error = r.errorString();
            // Load errors must carry "第", naming the line, so the faulty element can be found.
            QVERIFY2(error.contains(QStringLiteral("第")), qPrintable(error));  // names the line
        } else {
            r.setDataset(QStringLiteral("sdbst"), rows(rowCount, QString(400, QChar(u'长'))));
            // A copies value of 0 keeps whatever the template set.
            if (copies) r.setCopies(copies);
            // Whatever was set, copies must end within 1 to 999. This is what lets the capping row
            // pass.
            QVERIFY(r.copies() >= 1 && r.copies() <= 999);
            const bool valid = r.validate(&error);
            // validate must fail exactly when the row expects a message.
            QCOMPARE(valid, message.isEmpty());
            if (!valid) {
                // Output fails for the same reason, and leaves no file.
                QString outputError;
                QVERIFY(!r.renderToPdf(pdf, &outputError));
                // The renderer reports the same text as validate, so both paths give one message.
                QCOMPARE(outputError, error);
                QVERIFY(!QFile::exists(pdf));
            }
        }
        qInfo("%s: %lld ms, peak %lld MB: %s", QTest::currentDataTag(), timer.elapsed(),
              peakMemoryMb(), qPrintable(error));
        if (!message.isEmpty()) QVERIFY2(error.contains(message), qPrintable(error));
        const qint64 peak = peakMemoryMb();
        // No sanitizer guard here: the 500 MB bound is applied whenever VmHWM can be read.
        if (peak >= 0) QVERIFY2(peak < 500, qPrintable(QString::number(peak)));
    }

    // Stored as a print format, on the engine under test: refused when imported, and a hostile
    // template already in the registry is refused when it is loaded for printing.
    void hostileFormatIsRefused() {
        dd::test::TempDatabase t;
        FormatRegistry formats(t.db());
        const QByteArray hostile =
            templateXml(kPage, kHeader + lines("height=\"0.00001\" fill-page=\"true\""));
        // importTemplate refuses with the same reason load gives. The name must then be absent
        // from the registry.
        const auto imported = formats.importTemplate(QStringLiteral("恶意格式"), hostile);
        QVERIFY(!imported.ok());
        QVERIFY2(imported.refusal().message.contains(QStringLiteral("太小")),
                 qPrintable(imported.refusal().message));
        QVERIFY(!formats.find(QStringLiteral("恶意格式")));

        // The template is inserted directly, going round importTemplate, to reproduce a hostile
        // template already stored.
        t->exec(
            QStringLiteral("INSERT INTO bbmc (报表名称, bc, 排序) VALUES ('恶意格式', :b, '99')"),
            {{QStringLiteral("b"), hostile}});
        // findTemplate hands back the stored bytes, and the refusal then happens at load.
        const auto bytes = formats.findTemplate(QStringLiteral("恶意格式"));
        QVERIFY(bytes);
        Report r;
        QVERIFY(!r.load(*bytes));
        QVERIFY(r.errorString().contains(QStringLiteral("太小")));

        // Issuing a note printed with it fails as a print: no note, no stock taken, no file.
        t->exec(QStringLiteral("INSERT INTO cust (客户名称) VALUES ('甲')"));
        t->exec(QStringLiteral(
            "INSERT INTO sp (商品编号, 名称, 售价, 库存) VALUES ('A', '螺丝', 2, 50)"));
        const QString pdf = m_dir.filePath(QStringLiteral("hostile-issue.pdf"));
        QFile::remove(pdf);
        QElapsedTimer timer;
        timer.start();
        // Issues 5 of A to 甲 with the stored format and a PDF path. Stock starts at 50.
        const auto issued = dd::test::runCli(
            {QStringLiteral("--database"), t.url(), QStringLiteral("note"), QStringLiteral("issue"),
             QStringLiteral("--customer"), QStringLiteral("甲"), QStringLiteral("--line"),
             QStringLiteral("A:5"), QStringLiteral("--pdf"), pdf, QStringLiteral("--format"),
             QStringLiteral("恶意格式")});
        qInfo("note issue --pdf with the stored format: %lld ms", timer.elapsed());
        QVERIFY2(issued.code != 0, qPrintable(issued.out));
        QVERIFY2(issued.err.contains(QStringLiteral("太小")), qPrintable(issued.err));
        // No note header, no note lines and stock still 50: the failed print left the database as
        // it was.
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 0);
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shdsp")).toInt(), 0);
        QCOMPARE(t->scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = 'A'")).toDouble(),
                 50.0);
        QVERIFY(!QFile::exists(pdf));
    }

    // The command line renders templates from JSON: its copies are held to the same limit.
    void jsonCopiesAreLimited() {
        if (dd::test::usingPostgres()) QSKIP("no database involved: run once");
        const QString file = m_dir.filePath(QStringLiteral("note.xml"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(templateXml(kPage, kHeader + lines("height=\"6\"")));
        f.close();
        const QString pdf = m_dir.filePath(QStringLiteral("json.pdf"));
        // 100000 copies passed through JSON data must end with exit code 1, a message with 份数, and
        // no PDF.
        auto r = dd::test::runCli({QStringLiteral("template"), QStringLiteral("render"), file,
                                   QStringLiteral("--data"), QStringLiteral("{\"copies\": 100000}"),
                                   QStringLiteral("--pdf"), pdf});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("份数")), qPrintable(r.err));
        QVERIFY(!QFile::exists(pdf));
        // The same template with 2 copies renders. This shows the failure above came from the copy
        // count, not from the template.
        r = dd::test::runCli({QStringLiteral("template"), QStringLiteral("render"), file,
                              QStringLiteral("--data"), QStringLiteral("{\"copies\": 2}"),
                              QStringLiteral("--pdf"), pdf});
        QCOMPARE(r.code, 0);
        QVERIFY(QFile::exists(pdf));
    }
};

QTEST_MAIN(TestHostileTemplates)
#include "tst_hostile_templates.moc"
