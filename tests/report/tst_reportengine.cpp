// The report engine on its own: template XML, values and formats, layout and the PDF it writes.
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "ReportTestUtil.h"
#include "TempDatabase.h"
#include "data/BuiltinTemplates.h"
#include "report/Report.h"
#include "report/ReportPrinter.h"
#include "report/TemplateXml.h"
#include "report/ValueFormat.h"

using namespace dd;
using namespace dd::report;
using dd::test::pdfPages;
using dd::test::pdfText;
using dd::test::squeeze;

namespace {

QList<QVariantMap> noteLines(int n) {
    QList<QVariantMap> rows;
    for (int i = 1; i <= n; ++i) {
        rows << QVariantMap{
            {"名称", QStringLiteral("钢制暖气片K%1").arg(i, 2, 10, QLatin1Char('0'))},
            {"产地", QStringLiteral("600")},
            {"类别", QStringLiteral("%1柱").arg(i % 9 + 1)},
            {"数量", i},
            {"其它1", QStringLiteral("侧进侧出")},
            {"其它2", QStringLiteral("白色")},
            {"售价", i == 1 ? 1234.5 : 10.0},
            {"金额", i * 10.0}};
    }
    return rows;
}

// The reference note bound the way the printing code binds a stored note.
void bindNote(Report& r, int lines) {
    // The header dataset holds a single row that the template's non-repeating fields read. The
    // line dataset then drives the master band, one band per row. Binding by dataset name means a
    // later setDataset with the same name replaces these lines.
    r.setDataset(QStringLiteral("xhbdbst"),
                 {QVariantMap{{"客户名称", QStringLiteral("华东机电有限公司")},
                              {"订单号码", QStringLiteral("PO-778")},
                              {"送货车牌", QStringLiteral("粤B12345")}}});
    r.setDataset(QStringLiteral("sdbst"), noteLines(lines));
    // Fixed texts go to objects by name rather than through a dataset. The reload test relies on
    // these texts being cleared when a template is loaded again, while the datasets bound above
    // are kept.
    r.setText(QStringLiteral("gsmc"), QStringLiteral("深圳市恒温暖通设备有限公司"));
    r.setText(QStringLiteral("gsdz"), QStringLiteral("深圳市宝安区福永街道"));
    r.setText(QStringLiteral("dhcz"), QStringLiteral("电话: 0755-2345678 传真: 0755-2345679"));
    r.setText(QStringLiteral("shdno"), QStringLiteral("SH2612120007"));
    r.setText(QStringLiteral("shrq"), QStringLiteral("2026年12月12日"));
    r.setText(QStringLiteral("dxje"), QStringLiteral("人民币壹仟贰佰陆拾肆圆伍角整"));
    r.setText(QStringLiteral("shr"), QStringLiteral("王师傅"));
    r.setText(QStringLiteral("kdr"), QStringLiteral("李会计"));
    r.setText(QStringLiteral("shdbz"), QStringLiteral("货物当面点清，质量问题七日内提出。"));
}

// Most tests start from the built-in delivery-note template, so the page size, margins, band
// heights, column widths and object names checked below all come from it.
QByteArray referenceXml() {
    return BuiltinTemplates::xml(QStringLiteral("delivery-note.xml"));
}

// Pixels of a strong green (PDF rasterisers shift colours slightly).
int countGreen(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // The thresholds are wide enough to allow for the colour drift of a rasteriser, yet
            // narrow enough that black text, grey ruling and white paper never count.
            if (qGreen(c) > 200 && qRed(c) < 60 && qBlue(c) < 60) ++n;
        }
    }
    return n;
}

}  // namespace

// Tests the engine without a user interface: parsing and writing templates, value formats,
// pagination with totals, ruled filler rows, object control by name, printing, barcodes, datasets
// from SQL and the command-line renderer.
class TestReportEngine : public QObject {
    Q_OBJECT
private:
    // One temporary directory lives as long as the test object, so every PDF and PNG the slots
    // write shares it and is removed at the end. Data-driven slots reuse file names, so each row
    // overwrites the last one's file.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Each row is a value, a display format and the expected text. The letter n gives thousands
    // separators and m adds the currency sign. The digit after the dot sets the decimals: 999.5
    // with %2.0n rounds up to 1,000 and gains a separator.
    void formats_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("n2") << QVariant(1234567.891) << "%2.2n"
                            << "1,234,567.89";
        QTest::newRow("n3 small") << QVariant(12.5) << "%2.3n"
                                  << "12.500";
        QTest::newRow("n0") << QVariant(999.5) << "%2.0n"
                            << "1,000";
        QTest::newRow("n negative") << QVariant(-1234.5) << "%2.2n"
                                    << "-1,234.50";
        // A value that rounds to zero loses its sign, so -0.001 prints 0.00 rather than -0.00.
        QTest::newRow("n negative zero") << QVariant(-0.001) << "%2.2n"
                                         << "0.00";
        QTest::newRow("m2") << QVariant(1234.5) << "%2.2m"
                            << "￥1,234.50";
        // With m the minus sign goes before the currency sign, not between it and the digits.
        QTest::newRow("m negative") << QVariant(-5) << "%2.2m"
                                    << "-￥5.00";
        // Text that parses as a number is formatted like one. Text that does not parse passes
        // through unchanged, and a null value prints as an empty string.
        QTest::newRow("numeric text") << QVariant(QStringLiteral("1234.5")) << "%2.2n"
                                      << "1,234.50";
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << "%2.2n"
                                      << "abc";
        QTest::newRow("null") << QVariant() << "%2.2n"
                              << "";
        // With no format a double prints without trailing zeros, so 12.0 becomes 12 and 2.5 stays
        // 2.5.
        QTest::newRow("plain double") << QVariant(2.5) << ""
                                      << "2.5";
        QTest::newRow("plain whole") << QVariant(12.0) << ""
                                     << "12";
        // A format without the numeric letters is used as a date pattern. ISO date text is parsed
        // into a date before the pattern is applied.
        QTest::newRow("date") << QVariant(QDate(2026, 12, 2)) << "yyyy年MM月dd日"
                              << "2026年12月02日";
        QTest::newRow("iso text date") << QVariant(QStringLiteral("2026-03-04")) << "yyyy/MM/dd"
                                       << "2026/03/04";
    }
    void formats() {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(ValueFormat::apply(value, format), expected);
    }

    // Each row holds a broken template, the template line the error must name, and a word the
    // message must quote. The word is empty when only the line is checked.
    void malformedTemplatesAreRefusedWithTheLine_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("words");
        QTest::newRow("not xml") << QByteArray(
                                        "<report>\n<page/>\n<band kind=\"master\">\n</report>")
                                 << 4 << "";
        QTest::newRow("garbage") << QByteArray("送货单") << 1 << "";
        QTest::newRow("wrong root")
            << QByteArray("<?xml version=\"1.0\"?>\n<form/>") << 2 << "report";
        QTest::newRow("unknown band")
            << QByteArray("<report>\n<page/>\n<band kind=\"sidebar\"/>\n</report>") << 3
            << "sidebar";
        QTest::newRow("unknown object")
            << QByteArray(
                   "<report>\n<band kind=\"master\">\n\n<chart x=\"1\"/>\n</band>\n</report>")
            << 4 << "chart";
        // A comma decimal is not read as a number, and the message echoes the rejected text.
        QTest::newRow("bad number")
            << QByteArray("<report>\n<band kind=\"master\">\n<text x=\"1,5\"/>\n</band></report>")
            << 3 << "1,5";
        QTest::newRow("bad flag")
            << QByteArray(
                   "<report>\n<band kind=\"master\">\n<text visible=\"maybe\"/>\n</band></report>")
            << 3 << "maybe";
        // Margins of 10 and 10 mm on a 20 mm wide page leave no content width. The error names the
        // page's line, but no word is checked.
        QTest::newRow("bad page")
            << QByteArray("<report>\n<page width=\"20\" left=\"10\" right=\"10\"/>\n</report>") << 2
            << "";
    }
    void malformedTemplatesAreRefusedWithTheLine() {
        QFETCH(QByteArray, xml);
        QFETCH(int, line);
        QFETCH(QString, words);
        Report r;
        // Loading a good template first shows that a failed load clears it rather than leaving the
        // earlier template in place.
        QVERIFY(r.load(referenceXml()));
        QVERIFY(!r.load(xml));
        // The message carries the template line number in the same phrase the test builds from the
        // row's number.
        QVERIFY2(r.errorString().contains(QStringLiteral("第 %1 行").arg(line)),
                 qPrintable(r.errorString()));
        if (!words.isEmpty())
            QVERIFY2(r.errorString().contains(words), qPrintable(r.errorString()));
        // The refused template replaced what was loaded: nothing is left to print.
        QVERIFY(r.isEmpty());
        // Memo22 exists in the reference template, so a null result here shows its objects were
        // discarded too.
        QVERIFY(r.object(QStringLiteral("Memo22")) == nullptr);
        QString error;
        // Rendering with nothing loaded fails and fills the error string instead of writing a
        // page.
        QVERIFY(!r.renderToPdf(path(QStringLiteral("refused.pdf")), &error));
        QVERIFY(!error.isEmpty());
    }

    // Damaged templates (a byte changed, a piece cut off) are either refused with a line or laid
    // out and painted; nothing crashes or hangs.
    void damagedTemplatesNeverCrash() {
        const QByteArray original = referenceXml();
        // A fixed seed makes the 300 damaged variants the same on every run, so a failure can be
        // reproduced.
        QRandomGenerator rng(20261212);
        int refused = 0;
        for (int i = 0; i < 300; ++i) {
            QByteArray xml = original;
            // Each variant gets 1 to 4 edits. Each edit lands at a random offset into the already
            // edited bytes, so later edits can hit earlier ones.
            const int edits = 1 + int(rng.bounded(4));
            for (int e = 0; e < edits; ++e) {
                const int at = int(rng.bounded(xml.size()));
                switch (rng.bounded(3)) {
                    case 0:
                        // Overwrites one byte with a character that matters to XML markup or to
                        // number parsing. This is the kind of change most likely to turn a valid
                        // attribute into a bad one.
                        xml[at] = "<>\"=/9-.e x"[rng.bounded(12)];
                        break;
                    case 1:
                        // Cuts up to 19 bytes, since the bound is exclusive, possibly none. A cut
                        // near the end simply truncates the array.
                        xml.remove(at, int(rng.bounded(20)));
                        break;
                    default:
                        // Inserting digits makes oversized numbers, such as a band height or width
                        // grown by five digits. Layout must cope with these without hanging.
                        xml.insert(at, "99999");
                        break;
                }
            }
            Report r;
            // A refused variant only has to give a message that names a line. The check uses the
            // character common to every line phrase.
            if (!r.load(xml)) {
                ++refused;
                QVERIFY2(r.errorString().contains(QStringLiteral("行")),
                         qPrintable(r.errorString()));
                continue;
            }
            // Accepted variants get 12 lines, more than one page of the reference layout holds, so
            // pagination runs too. Preparing must still yield a page, and painting the first page
            // at 10 dpi must return.
            bindNote(r, 12);
            const PreparedDocument doc = r.prepare();
            QVERIFY(!doc.pages.empty());
            r.renderPage(doc, 0, 10);
        }
        // Over the 300 variants both paths must occur: some edits are refused and some still load
        // and lay out.
        QVERIFY(refused > 0);
        QVERIFY(refused < 300);
    }

    // The chooser binds the datasets once and loads one format after another.
    void loadingKeepsDatasetsButResetsObjects() {
        // The order matters: datasets are bound, an object is hidden, then the same template is
        // loaded again. The reload must restore the object's visibility and clear texts set by
        // name, while the bound lines still print.
        Report r;
        QVERIFY(r.load(referenceXml()));
        bindNote(r, 2);
        r.setVisible(QStringLiteral("Memo22"), false);
        QVERIFY(r.load(referenceXml()));
        QVERIFY(r.object(QStringLiteral("Memo22"))->visible);
        QVERIFY(r.object(QStringLiteral("shdno"))->text.isEmpty());
        const PreparedDocument doc = r.prepare();
        bool lineShown = false;
        for (const PreparedItem& item : doc.pages.front().items)
            lineShown = lineShown || item.text == QStringLiteral("钢制暖气片K02");
        QVERIFY(lineShown);
    }

    // Parse, write, parse and write again must give identical bytes, so writing settles after one
    // round trip. Attributes such as running, format, geometry and printable survive the trip.
    void writeReadsBackUnchanged() {
        const auto t = TemplateXml::parse(referenceXml(), nullptr);
        QVERIFY(t.has_value());
        const QByteArray once = TemplateXml::write(*t);
        QString error;
        const auto again = TemplateXml::parse(once, &error);
        QVERIFY2(again.has_value(), qPrintable(error));
        QCOMPARE(TemplateXml::write(*again), once);
        const ReportObject* memo29 = again->object(QStringLiteral("Memo29"));
        QVERIFY(memo29);
        QVERIFY(memo29->running);
        QCOMPARE(memo29->format, QStringLiteral("%2.2m"));
        // Geometry is in mm, relative to the object's band.
        QCOMPARE(memo29->rect, QRectF(148, 0, 42, 6));
        QVERIFY(!again->object(QStringLiteral("gsbz"))->printable);
    }

    void referenceLayoutGeometry() {
        const auto t = TemplateXml::parse(referenceXml(), nullptr);
        QVERIFY(t.has_value());
        QCOMPARE(t->page.width, 215.0);
        QCOMPARE(t->page.height, 140.0);
        // 215 minus 195 leaves 20 mm for the left and right margins together. The 9 mm top margin
        // is where the header starts, which the row positions checked later build on.
        QCOMPARE(t->page.contentWidth(), 195.0);
        QCOMPARE(t->page.top, 9.0);
        const ReportBand* master = nullptr;
        for (const ReportBand& b : t->bands)
            if (b.kind == BandKind::Master) master = &b;
        QVERIFY(master);
        QCOMPARE(master->dataset, QStringLiteral("sdbst"));
        QVERIFY(master->fillPage);
        QList<double> widths;
        QStringList fields;
        for (const ReportObject& o : master->objects) {
            widths << o.rect.width();
            fields << o.text;
        }
        // The eight column widths add up to 190 mm, within the 195 mm content width.
        QCOMPARE(widths, (QList<double>{60, 18, 17, 15, 21, 17, 19, 23}));
        QCOMPARE(fields.first(), QStringLiteral("[sdbst.\"名称\"]"));
        // Lower-case names find the same objects other tests reach as Memo22 or MEMO23, so object
        // lookup ignores letter case.
        QCOMPARE(t->object(QStringLiteral("memo22"))->text, QStringLiteral("[sdbst.\"售价\"]"));
        QCOMPARE(t->object(QStringLiteral("memo23"))->format, QStringLiteral("%2.2n"));
        // The logo sits in its 23 mm box at the top left, where the logo switch shows it.
        QCOMPARE(t->object(QStringLiteral("gsbz"))->rect, QRectF(0, 0, 23, 23));
        // The three company objects are hidden and not printable by default. Of them, only gsmc
        // must start at or past the content width, outside the printable area.
        for (const char* name : {"gsbz", "gsmc", "gsdz"}) {
            const ReportObject* o = t->object(QString::fromLatin1(name));
            QVERIFY(o);
            QVERIFY2(!o->visible && !o->printable, name);
            QVERIFY2(o->rect.x() >= t->page.contentWidth() - 0.01 || name != QByteArray("gsmc"),
                     name);
        }
    }

    void threeLinesOnOnePage() {
        Report r;
        QVERIFY(r.load(referenceXml()));
        bindNote(r, 3);
        QCOMPARE(r.pageCount(), 1);
        const QString pdf = path(QStringLiteral("three.pdf"));
        QString error;
        QVERIFY2(r.renderToPdf(pdf, &error), qPrintable(error));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 1);
        const QString text = squeeze(pages.first());
        for (const QString& want :
             {QStringLiteral("深圳市恒温暖通设备有限公司"), QStringLiteral("深圳市宝安区福永街道"),
              QStringLiteral("SH2612120007"), QStringLiteral("华东机电有限公司"),
              QStringLiteral("PO-778"), QStringLiteral("2026年12月12日"),
              QStringLiteral("钢制暖气片K01"), QStringLiteral("钢制暖气片K03"),
              QStringLiteral("1,234.50"), QStringLiteral("侧进侧出"), QStringLiteral("￥60.00"),
              QStringLiteral("人民币壹仟贰佰陆拾肆圆伍角整"), QStringLiteral("王师傅"),
              QStringLiteral("李会计"), QStringLiteral("品名"), QStringLiteral("接口方式")})
            QVERIFY2(text.contains(want),
                     qPrintable(want + QStringLiteral(" missing in:\n") + text));
        // The hidden objects outside the printable width print nothing of their own.
        QCOMPARE(text.count(QStringLiteral("深圳市恒温暖通设备有限公司")), 1);
    }

    // The page is 140 mm tall with 9 mm margins at top and bottom. After the 42 mm header and 20
    // mm footer, 60 mm remains, which is ten 6 mm rows. Forty lines therefore fill exactly four
    // pages.
    void manyLinesBreakWithHeaderAndRunningTotal() {
        Report r;
        QVERIFY(r.load(referenceXml()));
        bindNote(r, 40);
        const PreparedDocument doc = r.prepare();
        QCOMPARE(int(doc.pages.size()),
                 4);  // ten 6 mm rows between the 42 mm header and the 20 mm footer
        const QString pdf = path(QStringLiteral("forty.pdf"));
        QVERIFY(r.renderToPdf(pdf));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 4);
        // Each page before the last shows its own sum as such, the last page the note's total
        // (with its capitals, once).
        const QStringList running = {QStringLiteral("￥550.00"), QStringLiteral("￥1,550.00"),
                                     QStringLiteral("￥2,550.00"), QStringLiteral("￥8,200.00")};
        int line = 1;
        for (int p = 0; p < 4; ++p) {
            const QString text = squeeze(pages[p]);
            QVERIFY2(text.contains(QStringLiteral("深圳市恒温暖通设备有限公司")), qPrintable(text));
            QVERIFY(text.contains(QStringLiteral("SH2612120007")));
            QVERIFY(text.contains(QStringLiteral("接口方式")));
            QVERIFY2(text.contains(running[p]),
                     qPrintable(running[p] + QStringLiteral(" in\n") + text));
            // The subtotal label appears only on pages before the last, and the amount in capitals
            // only on the last page.
            QCOMPARE(text.contains(QStringLiteral("本页小计：")), p < 3);
            QCOMPARE(text.contains(QStringLiteral("人民币")), p == 3);
            // The lines follow each other over the pages, each once.
            for (int i = 0; i < 10; ++i, ++line) {
                const QString name =
                    QStringLiteral("钢制暖气片K%1").arg(line, 2, 10, QLatin1Char('0'));
                QCOMPARE(text.count(name), 1);
            }
        }
    }

    // Twelve lines need two pages. With a copy count of 2, the PDF holds one set when the printer
    // reports that it makes copies itself; otherwise the pages are repeated.
    void printerGetsTheTemplatesPageAndCopies() {
        Report r;
        QVERIFY(r.load(referenceXml()));
        bindNote(r, 12);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = path(QStringLiteral("printer.pdf"));
        printer.setOutputFileName(pdf);
        printer.setCopyCount(2);
        QString error;
        QVERIFY2(ReportPrinter::print(r, &printer, &error), qPrintable(error));
        const int sets = printer.supportsMultipleCopies() ? 1 : 2;
        QCOMPARE(pdfPages(pdf).size(), 2 * sets);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(30000));
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        // 215 mm is 215 × 72 / 25.4 ≈ 609.4 pt, and 140 mm is ≈ 396.9 pt, which the info tool
        // prints rounded.
        QVERIFY2(out.contains(QStringLiteral("609 x 397 pts")),
                 qPrintable(out));  // 215 x 140 mm

        // Printing without a dialog to a printer that is not there is refused, not attempted.
        r.reportTemplate().page.printer = QStringLiteral("没有这台打印机");
        // With the template naming a printer the system does not have, direct printing fails up
        // front and the message names that printer.
        QVERIFY(!ReportPrinter::printDirect(r, &error));
        QVERIFY2(error.contains(QStringLiteral("没有这台打印机")), qPrintable(error));
    }

    // Two lines in a fill-page master band give ten rows: two filled and eight empty. The first
    // row starts at 9 + 42 = 51 mm and the last ends at 140 − 9 − 20 = 111 mm. That is 60 mm, or
    // ten 6 mm rows.
    void fewLinesAreFilledWithRuledRows() {
        Report r;
        QVERIFY(r.load(referenceXml()));
        bindNote(r, 2);
        const PreparedDocument doc = r.prepare();
        QCOMPARE(int(doc.pages.size()), 1);
        const PreparedPage& page = doc.pages.front();
        QCOMPARE(int(page.rows.size()), 10);
        QCOMPARE(page.emptyRows, 8);
        QCOMPARE(page.rows.front().first, 9.0 + 42.0);
        QCOMPARE(page.rows.back().second, 140.0 - 9.0 - 20.0);  // down to the page footer
        // Every empty row carries the eight ruled cells of a line.
        int framedEmpty = 0;
        // Counts framed, text-less items that lie from the third row to the last. These are the
        // empty rows, eight cells each, giving 64.
        for (const PreparedItem& item : page.items)
            if (item.frame == FrameAll && item.text.isEmpty() &&
                item.rect.top() >= page.rows[2].first - 0.01 &&
                item.rect.bottom() <= page.rows.back().second + 0.01)
                ++framedEmpty;
        QCOMPARE(framedEmpty, 8 * 8);
        // And the ruling is really painted: a horizontal rule at each row boundary in the table.
        const QImage image = r.renderPage(doc, 0, 254, true);  // 10 px per mm
        // At 10 px per mm, 1100 px is 110 mm from the page edge.
        const int x = int((10 + 100) * 10);  // inside the 数量/接口方式 columns
        for (const auto& row : page.rows) {
            const int y = int(std::lround(row.second * 10));
            bool dark = false;
            // A window of ±2 px allows for rounding and for the rule's own thickness.
            for (int dy = -2; dy <= 2 && !dark; ++dy)
                dark = qGray(image.pixel(x, y + dy)) < 128;
            QVERIFY2(dark, qPrintable(QStringLiteral("no rule at %1 mm").arg(row.second)));
        }
    }

    // A 100 mm page with 5 mm margins leaves 90 mm. On page 1 the title (10), header (5) and
    // footer (10) leave 65 mm, so six 10 mm rows fit. On page 2 the header and footer leave 75 mm.
    // Five rows plus the 10 mm data footer take 60 mm, leaving room for one 10 mm empty row.
    void bandsAndTotalsOverPages() {
        const QByteArray xml = R"(<report version="1">
  <page width="100" height="100" left="5" right="5" top="5" bottom="5"/>
  <band kind="report-title" height="10"><text name="title" x="0" y="0" w="90" h="10">标题</text></band>
  <band kind="page-header" height="5"><text name="head" x="0" y="0" w="90" h="5">第[PAGE]/[PAGES]页</text></band>
  <band kind="master" dataset="d" height="10" fill-page="true">
    <text name="cell" x="0" y="0" w="90" h="10" frame="all">[d."v"]</text>
  </band>
  <band kind="data-footer" height="10"><text name="all" x="0" y="0" w="90" h="10">[SUM(d."v")]</text></band>
  <band kind="page-footer" height="10">
    <text name="page" x="0" y="0" w="40" h="5">[SUM(d."v")]</text>
    <text name="run" x="40" y="0" w="40" h="5" running="true">[SUM(d."v")]</text>
  </band>
</report>)";
        Report r;
        QVERIFY2(r.load(xml), qPrintable(r.errorString()));
        QList<QVariantMap> rows;
        for (int i = 1; i <= 11; ++i)
            rows << QVariantMap{{"v", i}};
        r.setDataset(QStringLiteral("d"), rows);
        const PreparedDocument doc = r.prepare();
        // Page 1 has room for 6 rows under the title and header; page 2 holds the other 5, one
        // empty row and the data footer.
        QCOMPARE(int(doc.pages.size()), 2);
        // Collects the texts of the items with a given object name on one page. An object absent
        // from that page gives an empty list.
        auto texts = [&](int page, const QString& name) {
            QStringList found;
            for (const PreparedItem& item : doc.pages[size_t(page)].items)
                if (item.name == name) found << item.text;
            return found;
        };
        QCOMPARE(texts(0, QStringLiteral("title")), QStringList{QStringLiteral("标题")});
        QVERIFY(texts(1, QStringLiteral("title")).isEmpty());
        QCOMPARE(texts(0, QStringLiteral("head")), QStringList{QStringLiteral("第1/2页")});
        QCOMPARE(texts(1, QStringLiteral("head")), QStringList{QStringLiteral("第2/2页")});
        // The plain sum covers the page's rows only: 1..6 gives 21 and 7..11 gives 45. The running
        // sum accumulates, so 21 + 45 = 66 on page 2, matching the data footer's total.
        QCOMPARE(texts(0, QStringLiteral("page")), QStringList{QStringLiteral("21")});  // 1..6
        QCOMPARE(texts(0, QStringLiteral("run")), QStringList{QStringLiteral("21")});
        QCOMPARE(texts(1, QStringLiteral("page")), QStringList{QStringLiteral("45")});  // 7..11
        QCOMPARE(texts(1, QStringLiteral("run")), QStringList{QStringLiteral("66")});
        QCOMPARE(texts(1, QStringLiteral("all")), QStringList{QStringLiteral("66")});
        // The empty rows leave room for the data footer above the page footer.
        QCOMPARE(doc.pages[1].emptyRows, 1);
        QCOMPARE(int(doc.pages[1].rows.size()), 6);
        for (const PreparedItem& item : doc.pages[1].items)
            if (item.name == QLatin1String("all")) QCOMPARE(item.rect.top(), 70.0);
    }

    // Binding the dataset again replaces the lines bound by bindNote. The long name wraps in its
    // 60 mm column, so row 1 grows beyond 6 mm while row 0 keeps the band height.
    void rowsStretchWithTheirText() {
        Report r;
        QVERIFY(r.load(referenceXml()));
        bindNote(r, 3);
        QList<QVariantMap> lines = noteLines(3);
        lines[1]["名称"] = QStringLiteral(
            "超长名称的暖气片，带有很多说明文字，需要换行显示才能完整地打印出来，不能被截断");
        r.setDataset(QStringLiteral("sdbst"), lines);
        const PreparedDocument doc = r.prepare();
        const PreparedPage& page = doc.pages.front();
        const double h0 = page.rows[0].second - page.rows[0].first;
        const double h1 = page.rows[1].second - page.rows[1].first;
        QCOMPARE(h0, 6.0);
        QVERIFY2(h1 > 6.5, qPrintable(QString::number(h1)));
        // Every cell of the tall row reaches its foot, so the ruling stays closed.
        int cells = 0;
        for (const PreparedItem& item : page.items)
            if (item.frame == FrameAll && std::fabs(item.rect.top() - page.rows[1].first) < 0.01) {
                QCOMPARE(item.rect.bottom(), page.rows[1].second);
                ++cells;
            }
        QCOMPARE(cells, 8);
        // The rows still end at the footer: fewer empty rows fit.
        QCOMPARE(page.rows.back().second <= 140.0 - 9.0 - 20.0 + 1e-6, true);
    }

    // A long code in the 25 mm code cell of a pre-printed form: with shrink it prints whole
    // (in proportion, as it prints in a wide cell) inside its cell; without, the cell cuts it off.
    void shrinkFitsALongCodeIntoItsCell() {
        // Renders one text object on an 80 × 20 mm page at 300 dpi without printing-only objects.
        // It returns the box of dark pixels, or an empty rect if the template does not load.
        const auto ink = [](double widthMm, bool shrink) {
            const QByteArray xml = QStringLiteral(
                                       "<report version=\"1\"><page width=\"80\" height=\"20\" "
                                       "left=\"0\" right=\"0\" top=\"0\" bottom=\"0\"/>"
                                       "<band kind=\"page-header\" height=\"20\"><text name=\"d1\" "
                                       "x=\"5\" y=\"5\" w=\"%1\" h=\"7\" size=\"10\"%2>"
                                       "6901234567892-0012</text></band></report>")
                                       .arg(widthMm)
                                       .arg(shrink ? QStringLiteral(" shrink=\"true\"") : QString())
                                       .toUtf8();
            Report r;
            if (!r.load(xml)) return QRect();
            const QImage page = r.renderPage(r.prepare(), 0, 300, true);
            QRect box;
            for (int y = 0; y < page.height(); ++y)
                for (int x = 0; x < page.width(); ++x)
                    if (qGray(page.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
            return box;
        };
        // Converts mm to 300-dpi pixels, truncating: 30 mm becomes 354 px.
        const auto px = [](double mm) { return int(mm / 25.4 * 300); };
        const auto aspect = [](const QRect& r) { return double(r.width()) / r.height(); };
        // At 70 mm wide the code prints whole and reaches past 30 mm, the right edge of a 25 mm
        // cell that starts at x = 5.
        const QRect whole = ink(70, false);
        QVERIFY(whole.right() > px(30));  // wider than the cell
        const QRect cut = ink(25, false);
        // Clipping narrows the ink but keeps its height, so the width-to-height ratio drops by
        // more than 10%.
        QVERIFY2(aspect(cut) < 0.9 * aspect(whole), qPrintable(QString::number(aspect(cut))));
        const QRect shrunk = ink(25, true);
        // Shrunk text stays inside the cell with 0.5 mm to spare, is shorter than the whole text
        // and keeps its proportions within 8%. It is also still wider than 20 mm, so it is scaled
        // no more than needed.
        QVERIFY2(shrunk.right() < px(30 - 0.5) && shrunk.left() >= px(5),
                 qPrintable(QString::number(shrunk.right())));
        QVERIFY2(shrunk.height() < whole.height(), qPrintable(QString::number(shrunk.height())));
        QVERIFY2(std::abs(aspect(shrunk) / aspect(whole) - 1) < 0.08,
                 qPrintable(QString::number(aspect(shrunk) / aspect(whole))));
        QVERIFY(shrunk.width() > px(20));  // no smaller than needed
        // A code that fits keeps its size.
        QCOMPARE(ink(70, true), whole);
    }

    // Rows name an object in any letter case and an action: hide, noprint, or otherwise a display
    // format. Each row also gives a text that must print and one that must not.
    void callerControlsObjects_data() {
        QTest::addColumn<QString>("object");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("absent");
        QTest::newRow("unit price hidden") << "Memo22"
                                           << "hide"
                                           << "钢制暖气片K01"
                                           << "1,234.50";
        QTest::newRow("line amount hidden") << "MEMO23"
                                            << "hide"
                                            << "1,234.50"
                                            << "30.00";
        QTest::newRow("total hidden") << "memo29"
                                      << "hide"
                                      << "1,234.50"
                                      << "￥60.00";
        QTest::newRow("capitals hidden") << "dxje"
                                         << "hide"
                                         << "￥60.00"
                                         << "人民币壹仟";
        QTest::newRow("price in 3 decimals") << "Memo22"
                                             << "%2.3n"
                                             << "1,234.500"
                                             << "1,234.50 ";
        QTest::newRow("not printable") << "shdno"
                                       << "noprint"
                                       << "华东机电有限公司"
                                       << "SH2612120007";
    }
    // With three lines, the amounts are 10, 20 and 30 and the total is ￥60.00. So hiding the line
    // amount must remove 30.00, and hiding the total must remove ￥60.00.
    void callerControlsObjects() {
        QFETCH(QString, object);
        QFETCH(QString, action);
        QFETCH(QString, present);
        QFETCH(QString, absent);
        Report r;
        QVERIFY(r.load(referenceXml()));
        bindNote(r, 3);
        ReportObject* o = r.object(object);
        QVERIFY(o);
        if (action == QLatin1String("hide"))
            o->setVisible(false);
        else if (action == QLatin1String("noprint"))
            o->setPrintable(false);
        else
            o->setDisplayFormat(action);
        const QString pdf = path(QStringLiteral("objects.pdf"));
        QVERIFY(r.renderToPdf(pdf));
        const QString text = squeeze(pdfText(pdf)) + QLatin1Char(' ');
        QVERIFY2(text.contains(present),
                 qPrintable(present + QStringLiteral(" missing in\n") + text));
        QVERIFY2(!text.contains(absent),
                 qPrintable(absent + QStringLiteral(" present in\n") + text));
    }

    // The logo is set by an upper-case name, then made visible but not printable. The preview
    // still paints it, while the PDF must not. Once printable, it must appear and stay within its
    // box.
    void logoPrintsOnlyWhenPrintable() {
        Report r;
        QVERIFY(r.load(referenceXml()));
        bindNote(r, 1);
        QImage logo(40, 40, QImage::Format_RGB32);
        logo.fill(QColor(0, 255, 0));
        QVERIFY(r.setPicture(QStringLiteral("GSBZ"), logo));
        r.setVisible(QStringLiteral("gsbz"), true);
        r.setPrintable(QStringLiteral("gsbz"), false);
        const PreparedDocument doc = r.prepare();
        QVERIFY(countGreen(r.renderPage(doc, 0, 72, false)) > 100);  // preview shows it
        const QString pdf = path(QStringLiteral("logo.pdf"));
        QVERIFY(r.renderToPdf(pdf));
        const QString png = dd::test::pdfPagePng(pdf, 1, 72, path(QStringLiteral("logo-off")));
        QVERIFY(!png.isEmpty());
        QCOMPARE(countGreen(QImage(png)), 0);
        r.setPrintable(QStringLiteral("gsbz"), true);
        QVERIFY(r.renderToPdf(pdf));
        const QString png2 = dd::test::pdfPagePng(pdf, 1, 72, path(QStringLiteral("logo-on")));
        const QImage page(png2);
        QVERIFY(countGreen(page) > 100);
        // All of it inside the logo box: margin plus 23 mm from the top left corner.
        const int boxX = qRound((10 + 23) / 25.4 * 72) + 1, boxY = qRound((9 + 23) / 25.4 * 72) + 1;
        // Equal counts mean no green pixel lies outside that corner box.
        QCOMPARE(countGreen(page.copy(0, 0, boxX, boxY)), countGreen(page));
    }

    // The first barcode has no content in the template; its text is set by an upper-case name. The
    // QR content comes from a dataset field. The decoder reports each symbol as type:text.
    void barcodesDecode() {
        const QByteArray xml = R"(<report version="1">
  <page width="120" height="100" left="5" right="5" top="5" bottom="5"/>
  <band kind="page-header" height="90">
    <barcode name="shdbc" x="5" y="0" w="80" h="20"/>
    <barcode name="ean" x="5" y="30" w="60" h="20">6901234567892</barcode>
    <barcode name="qr" x="5" y="58" w="30" h="30" type="qr">[xhbdbst."二维码"]</barcode>
  </band>
</report>)";
        Report r;
        QVERIFY2(r.load(xml), qPrintable(r.errorString()));
        QVERIFY(r.setBarcodeText(QStringLiteral("SHDBC"), QStringLiteral("SH2612120007")));
        r.setDataset(QStringLiteral("xhbdbst"),
                     {QVariantMap{{"二维码", QStringLiteral("送货单SH2612120007")}}});
        const QString pdf = path(QStringLiteral("barcodes.pdf"));
        QVERIFY(r.renderToPdf(pdf));
        const QString png = dd::test::pdfPagePng(pdf, 1, 300, path(QStringLiteral("barcodes")));
        QVERIFY(!png.isEmpty());
        const QStringList found = dd::test::decodeBarcodes(png);
        QVERIFY2(found.contains(QStringLiteral("CODE-128:SH2612120007")),
                 qPrintable(found.join('|')));
        QVERIFY2(found.contains(QStringLiteral("EAN-13:6901234567892")),
                 qPrintable(found.join('|')));
        QVERIFY2(found.contains(QStringLiteral("QR-Code:送货单SH2612120007")),
                 qPrintable(found.join('|')));
    }

    // An unknown dataset or column prints nothing, and so does a sum over an unknown dataset.
    // Dataset and column names ignore case: XHBDBST resolves, and KHMC finds the key khmc.
    void unknownDatasetsAndColumnsPrintEmpty() {
        const QByteArray xml = R"(<report version="1">
  <page width="150" height="60" left="5" right="5" top="5" bottom="5"/>
  <band kind="page-header" height="20">
    <text x="0" y="0" w="140" h="6">甲[nosuch."客户名称"]乙[XHBDBST."NoSuchColumn"]丙[xhbdbst."KHMC"]丁</text>
    <text x="0" y="8" w="140" h="6">合计[SUM(nosuch."金额")]元</text>
  </band>
</report>)";
        Report r;
        QVERIFY(r.load(xml));
        r.setDataset(QStringLiteral("xhbdbst"), {QVariantMap{{"khmc", QStringLiteral("某客户")}}});
        const QString pdf = path(QStringLiteral("unknown.pdf"));
        QVERIFY(r.renderToPdf(pdf));
        const QString text = squeeze(pdfText(pdf));
        QVERIFY2(text.contains(QStringLiteral("甲乙丙某客户丁")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("合计元")), qPrintable(text));
    }

    // Ordering by amount makes 品5 the fifth line, numbered 5 by [LINE]. The sum is 1000.25 × (1 +
    // … + 5) = 15,003.75. Binding under ROWS matches the template's rows.
    void datasetFromQueryAndSummaries() {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mem"));
        db.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE t (名称 TEXT, 金额 REAL)")));
        for (int i = 1; i <= 5; ++i)
            QVERIFY(q.exec(
                QStringLiteral("INSERT INTO t VALUES ('品%1', %2)").arg(i).arg(i * 1000.25)));
        QVERIFY(q.exec(QStringLiteral("SELECT * FROM t ORDER BY 金额")));
        const QByteArray xml = R"(<report version="1">
  <page width="100" height="80" left="5" right="5" top="5" bottom="5"/>
  <band kind="master" dataset="rows" height="5">
    <text x="0" y="0" w="10" h="5">[LINE]</text>
    <text x="10" y="0" w="40" h="5">[rows.名称]</text>
  </band>
  <band kind="data-footer" height="6">
    <text x="0" y="0" w="90" h="6" format="%2.2n">总计 [SUM(rows."金额")] 共 [PAGES] 页</text>
  </band>
</report>)";
        Report r;
        QVERIFY(r.load(xml));
        r.setDataset(QStringLiteral("ROWS"), q);
        const QString pdf = path(QStringLiteral("query.pdf"));
        QVERIFY(r.renderToPdf(pdf));
        const QString text = squeeze(pdfText(pdf));
        QVERIFY2(text.contains(QStringLiteral("5 品5")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("总计 15,003.75 共 1 页")), qPrintable(text));
        // The query and the database handle are released before removeDatabase; otherwise Qt warns
        // that the connection is still in use.
        q = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("mem"));
    }

    // Three copies repeat the single-page label three times. Decoding page 2 shows that the copies
    // carry a readable barcode too.
    void copiesRepeatThePagesInThePdf() {
        Report r;
        QVERIFY(r.load(BuiltinTemplates::xml(QStringLiteral("packing-list.xml"))));
        r.setDataset(QStringLiteral("dyxddst"),
                     {QVariantMap{{"名称", QStringLiteral("风机盘管")},
                                  {"条码", QStringLiteral("DD2612001 FP-01")}}});
        r.setCopies(3);
        const QString pdf = path(QStringLiteral("copies.pdf"));
        QVERIFY(r.renderToPdf(pdf));
        const QStringList pages = pdfPages(pdf);
        QCOMPARE(pages.size(), 3);
        for (const QString& p : pages)
            QVERIFY(p.contains(QStringLiteral("风机盘管")));
        const QString png = dd::test::pdfPagePng(pdf, 2, 300, path(QStringLiteral("label")));
        QVERIFY2(dd::test::decodeBarcodes(png).contains(QStringLiteral("CODE-128:DD2612001 FP-01")),
                 qPrintable(dd::test::decodeBarcodes(png).join('|')));
    }

    // Skips when the command-line tool is not built. The JSON binds datasets and object settings,
    // including an object the template lacks, which must not make the run fail.
    void cliRendersATemplate() {
        const QString cli = dd::test::binFolder() + QStringLiteral("/deliverydesk-cli");
        if (!QFileInfo::exists(cli)) QSKIP("deliverydesk-cli is not built");
        const QString data = QStringLiteral(
            R"({"datasets": {"sdbst": [{"名称": "铜阀门", "数量": 2, "售价": 3.5, "金额": 7}],
            "xhbdbst": {"客户名称": "测试客户"}}, "objects": {"shdno": {"text": "SH0001"}, "memo22": {"format": "%2.3n"},
            "dxje": {"visible": false}, "nosuch": {"text": "x"}}})");
        const QString pdf = path(QStringLiteral("cli.pdf"));
        QProcess p;
        p.start(cli,
                {QStringLiteral("template"), QStringLiteral("render"), QStringLiteral("标准送货单"),
                 QStringLiteral("--data"), data, QStringLiteral("--pdf"), pdf});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QString text = squeeze(pdfText(pdf));
        // 3.500 comes from overriding memo22's format in the JSON.
        QVERIFY2(
            text.contains(QStringLiteral("铜阀门")) && text.contains(QStringLiteral("SH0001")) &&
                text.contains(QStringLiteral("3.500")) && text.contains(QStringLiteral("测试客户")),
            qPrintable(text));

        QFile bad(path(QStringLiteral("bad.xml")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("<report>\n<band kind=\"master\">\n<text x=\"0\">\n</band>\n</report>\n");
        bad.close();
        p.start(cli, {QStringLiteral("template"), QStringLiteral("render"), bad.fileName(),
                      QStringLiteral("--pdf"), path(QStringLiteral("bad.pdf"))});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // A normal exit with code 1 means the error was reported rather than crashing, and no PDF
        // is left behind.
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("第 4 行")), qPrintable(err));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("bad.pdf"))));
    }
};

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
