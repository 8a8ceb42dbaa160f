// Printing onto pre-printed forms: the print offset moves every object by exactly its amount, the
// scanned form behind the objects never reaches paper or PDF, and digit cells take one character
// each.
#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

#include "ReportTestUtil.h"
#include "report/Report.h"
#include "report/TemplateXml.h"

using namespace dd::report;

namespace {

constexpr double kPtPerMm = 72.0 / 25.4;

// A page with two words, a framed box and (optionally) a red form behind them.
QByteArray formTemplate(double offsetX, double offsetY, bool background) {
    QByteArray bg;
    if (background) {
        QImage red(200, 100, QImage::Format_RGB32);
        red.fill(Qt::red);
        QBuffer buf(&bg);
        buf.open(QIODevice::WriteOnly);
        red.save(&buf, "PNG");
    }
    return QStringLiteral(
               "<report version=\"1\">"
               "<page width=\"100\" height=\"50\" left=\"0\" right=\"0\" top=\"0\" bottom=\"0\" "
               "offset-x=\"%1\" offset-y=\"%2\"/>%3"
               "<band kind=\"page-header\" height=\"50\">"
               "<text name=\"a\" x=\"10\" y=\"8\" w=\"30\" h=\"6\">ALPHA</text>"
               "<text name=\"b\" x=\"55\" y=\"30\" w=\"30\" h=\"6\">BRAVO</text>"
               "<rect x=\"20\" y=\"20\" w=\"30\" h=\"10\" frame-width=\"0.5\"/>"
               "</band></report>")
        .arg(offsetX)
        .arg(offsetY)
        .arg(background ? QStringLiteral("<background x=\"0\" y=\"0\" w=\"100\" h=\"50\">%1"
                                         "</background>")
                              .arg(QString::fromLatin1(bg.toBase64()))
                        : QString())
        .toUtf8();
}

QString writePdf(const QByteArray& xml, const QString& path) {
    Report r;
    if (!r.load(xml)) return r.errorString();
    QString error;
    if (!r.renderToPdf(path, &error)) return error;
    return {};
}

// The box of the dark pixels of a page image.
QRect inkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
    return box;
}

int redPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80) ++n;
        }
    return n;
}

}  // namespace

class TestFormAlign : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8()); }

    // Every object lands exactly the offset away from where it prints without one; the form
    // image shows on screen only.
    void offsetMovesEverythingAndTheFormStaysOff_data() {
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::newRow("right and up") << 3.5 << -2.0;
        QTest::newRow("left and down, tenths") << -1.3 << 0.7;
    }
    void offsetMovesEverythingAndTheFormStaysOff() {
        QFETCH(double, dx);
        QFETCH(double, dy);
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("plain.pdf"));
        const QString shifted = dir.filePath(QStringLiteral("shifted.pdf"));
        QCOMPARE(writePdf(formTemplate(0, 0, false), plain), QString());
        QCOMPARE(writePdf(formTemplate(dx, dy, true), shifted), QString());

        const auto before = dd::test::pdfWords(plain);
        const auto after = dd::test::pdfWords(shifted);
        QCOMPARE(before.size(), 2);
        QCOMPARE(after.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(after[i].text, before[i].text);
            const QPointF d = after[i].box.topLeft() - before[i].box.topLeft();
            QVERIFY2(
                std::abs(d.x() - dx * kPtPerMm) < 0.05 && std::abs(d.y() - dy * kPtPerMm) < 0.05,
                qPrintable(QStringLiteral("%1 moved by %2, %3 pt")
                               .arg(after[i].text)
                               .arg(d.x())
                               .arg(d.y())));
        }
        // The framed box moves with the words (254 dpi: 10 pixels per mm).
        const QImage a(dd::test::pdfPagePng(plain, 1, 254, dir.filePath(QStringLiteral("a"))));
        const QImage b(dd::test::pdfPagePng(shifted, 1, 254, dir.filePath(QStringLiteral("b"))));
        QVERIFY(!a.isNull() && !b.isNull());
        const QRect boxA = inkBox(a.copy(150, 150, 400, 200));
        const QRect boxB = inkBox(
            b.copy(150 + int(std::lround(dx * 10)), 150 + int(std::lround(dy * 10)), 400, 200));
        QVERIFY(!boxA.isEmpty());
        QVERIFY2(std::abs(boxA.x() - boxB.x()) <= 1 && std::abs(boxA.y() - boxB.y()) <= 1 &&
                     std::abs(boxA.width() - boxB.width()) <= 1,
                 qPrintable(QStringLiteral("box at %1,%2 instead of %3,%4")
                                .arg(boxB.x())
                                .arg(boxB.y())
                                .arg(boxA.x())
                                .arg(boxA.y())));

        // The red form: not in the PDF, not on its page, but on the preview.
        QCOMPARE(dd::test::pdfImageCount(shifted), 0);
        QCOMPARE(redPixels(b), 0);
        Report r;
        QVERIFY(r.load(formTemplate(dx, dy, true)));
        const PreparedDocument doc = r.prepare();
        QVERIFY(redPixels(r.renderPage(doc, 0, 96)) > 1000);
        QCOMPARE(redPixels(r.renderPage(doc, 0, 96, true)), 0);
    }

    void formAndOffsetSurviveSaving() {
        QString error;
        const auto t = TemplateXml::parse(formTemplate(1.5, -0.4, true), &error);
        QVERIFY2(t, qPrintable(error));
        QCOMPARE(t->page.offsetX, 1.5);
        QCOMPARE(t->page.offsetY, -0.4);
        QCOMPARE(t->page.background.rect, QRectF(0, 0, 100, 50));
        QCOMPARE(t->page.background.image.size(), QSize(200, 100));
        const auto again = TemplateXml::parse(TemplateXml::write(*t), &error);
        QVERIFY2(again, qPrintable(error));
        QCOMPARE(again->page.offsetX, 1.5);
        QCOMPARE(again->page.offsetY, -0.4);
        QCOMPARE(again->page.background.data, t->page.background.data);
        QCOMPARE(again->page.background.rect, t->page.background.rect);
        // A template without them writes neither.
        const auto plain = TemplateXml::parse(formTemplate(0, 0, false), nullptr);
        const QByteArray xml = TemplateXml::write(*plain);
        QVERIFY(!xml.contains("offset-x"));
        QVERIFY(!xml.contains("<background"));
        // A background that is not an image is refused with a reason.
        QVERIFY(!TemplateXml::parse(
            "<report><background x=\"0\" y=\"0\" w=\"10\" h=\"10\">bm90IGFuIGltYWdl</background>"
            "</report>",
            &error));
        QVERIFY2(error.contains(QStringLiteral("背景")), qPrintable(error));
    }

    // Digit cells: one character per cell from the right, a currency code sharing one cell.
    void digitCellsTakeOneCharacterEach() {
        const QByteArray xml =
            "<report><page width=\"100\" height=\"30\" left=\"0\" right=\"0\" top=\"0\" "
            "bottom=\"0\"/><band kind=\"page-header\" height=\"30\">"
            "<text name=\"jexx\" x=\"20\" y=\"10\" w=\"55\" h=\"6\" align=\"right\" "
            "cell-width=\"5\">USD123450</text></band></report>";
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("cells.pdf"));
        QCOMPARE(writePdf(xml, pdf), QString());
        const auto t = TemplateXml::parse(xml, nullptr);
        QCOMPARE(t->bands[0].objects[0].cellWidth, 5.0);
        QVERIFY(TemplateXml::write(*t).contains("cell-width=\"5\""));
        // Each character is a word of its own, centred in its 5 mm cell ending at x = 75 mm.
        const auto words = dd::test::pdfWords(pdf);
        QStringList texts;
        for (const auto& w : words)
            texts << w.text;
        QCOMPARE(texts, QStringList({"USD", "1", "2", "3", "4", "5", "0"}));
        for (int i = 1; i < words.size(); ++i) {
            const double cellCentre = (75 - (words.size() - i - 0.5) * 5) * kPtPerMm;
            QVERIFY2(std::abs(words[i].box.center().x() - cellCentre) < 1.0,
                     qPrintable(words[i].text));
        }
    }
};

QTEST_MAIN(TestFormAlign)
#include "tst_formalign.moc"
