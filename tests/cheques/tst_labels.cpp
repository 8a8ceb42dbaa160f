// Barcode label sheets: the count, the positions printed and what their barcodes scan as.
#include <QTemporaryDir>
#include <QTest>

#include "../report/ReportTestUtil.h"
#include "TempDatabase.h"
#include "cheques/BarcodeLabels.h"

using namespace dd;

// Runs its cases against one temporary database. The database holds two products: one whose code
// is 13 digits and so scans as EAN-13, and one whose code 'B-200' does not, so it falls back to
// Code 128.
class TestLabels : public QObject {
    Q_OBJECT
private:
    // Created in initTestCase and released in cleanupTestCase, so every case reads the same two
    // products.
    std::unique_ptr<test::TempDatabase> m_tdb;

private Q_SLOTS:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        // Gives the process a runtime folder under the system temp path before the database and
        // any rendering are set up.
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8());
        m_tdb = std::make_unique<test::TempDatabase>();
        // The doubled quote is SQL escaping, so the second name is stored as 螺丝's, the exact text
        // sheetsScanAsTheProduct later counts in the PDF.
        m_tdb->db().exec(
            QStringLiteral("INSERT INTO sp (编号, 商品编号, 名称, 售价) VALUES "
                           "(1, '6901234567892', '铜球阀DN20', 35.5), (2, 'B-200', '螺丝''s', 2)"));
    }
    void cleanupTestCase() { m_tdb.reset(); }

    void countBox_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");  // -1: refused
        QTest::addColumn<QString>("message");
        // A single blank counts as empty input and gets the "enter a count first" refusal, not the
        // not-an-integer one.
        QTest::newRow("empty") << " " << -1 << "请先输入打印条码数量!";
        QTest::newRow("zero") << "0" << 0 << "";
        QTest::newRow("one") << "1" << 1 << "";
        QTest::newRow("sixty") << "60" << 60 << "";
        // Full-width digits are read as ordinary ones, so "１２" gives 12.
        QTest::newRow("full-width") << "１２" << 12 << "";
        QTest::newRow("sixty-one") << "61" << -1 << "每页最多打印 60 个条码, 请输入 0~60 的数字!";
        // A value too large for an int still gets the 0~60 range message, not the not-an-integer
        // message.
        QTest::newRow("huge") << "99999999999" << -1
                              << "每页最多打印 60 个条码, 请输入 0~60 的数字!";
        QTest::newRow("negative") << "-1" << -1 << "打印条码数量不能为负数!";
        QTest::newRow("letters") << "abc" << -1 << "打印条码数量“abc”不是整数, 请输入 0~60 的数字!";
        QTest::newRow("fraction") << "2.5" << -1
                                  << "打印条码数量“2.5”不是整数, 请输入 0~60 的数字!";
    }
    void countBox() {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, message);
        const Outcome<int> n = BarcodeLabels::parseCount(text);
        // Each row expects success exactly when its count is non-negative; -1 marks the rows that
        // must be refused.
        QCOMPARE(n.ok(), count >= 0);
        if (n.ok()) {
            QCOMPARE(n.value(), count);
        } else {
            QCOMPARE(n.refusal().message, message);
            // Every refusal carries the caption 信息, whatever its message.
            QCOMPARE(n.refusal().caption, QStringLiteral("信息"));
        }
    }

    // The sheet printed: as many labels as asked, each scanning as the product's code.
    void sheetsScanAsTheProduct_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("1, an EAN code") << "6901234567892" << 1 << "EAN-13:6901234567892";
        QTest::newRow("60") << "6901234567892" << 60 << "EAN-13:6901234567892";
        QTest::newRow("0: an empty sheet") << "6901234567892" << 0 << "";
        QTest::newRow("7 of a shop code") << "B-200" << 7 << "CODE-128:B-200";
    }
    void sheetsScanAsTheProduct() {
        QFETCH(QString, product);
        QFETCH(int, count);
        QFETCH(QString, symbol);
        QTemporaryDir dir;
        // A count of 0 still prepares a sheet successfully; it is rendered as one empty page.
        auto sheet = BarcodeLabels(m_tdb->db()).prepare(dir.path(), product, count);
        QVERIFY(sheet.ok());
        const QString pdf = dir.filePath(QStringLiteral("labels.pdf"));
        QVERIFY(sheet.value().renderToPdf(pdf));
        // One sheet, even an empty one.
        QVERIFY(dd::test::pdfPagePng(pdf, 2, 30, dir.filePath(QStringLiteral("p2"))).isEmpty());
        // Page 1 is rendered at 300 dpi, the same resolution decodePositions assumes when it
        // converts millimetres to pixels.
        const QString png = dd::test::pdfPagePng(pdf, 1, 300, dir.filePath(QStringLiteral("p")));
        QVERIFY(!png.isEmpty());
        // Exactly the positions 1 … count scan, each as the product.
        const QMap<int, QStringList> scanned = decodePositions(sheet.value(), png, dir.path());
        // Comparing the keys to 1…count fails both when a requested label does not scan and when a
        // barcode appears at a position beyond count.
        QCOMPARE(scanned.keys(), expectedPositions(count));
        for (const QStringList& codes : scanned)
            QCOMPARE(codes, QStringList{symbol});
        // The product's name is on every label printed, and on no other.
        const QString name = product == QLatin1String("B-200") ? QStringLiteral("螺丝's")
                                                               : QStringLiteral("铜球阀DN20");
        // Counting occurrences in the extracted text ties the number of names to count, so an
        // empty sheet must show the name nowhere.
        QCOMPARE(dd::test::pdfText(pdf).count(name), count);
    }

    void unknownProductIsRefused() {
        QTemporaryDir dir;
        const auto sheet = BarcodeLabels(m_tdb->db()).prepare(dir.path(), QStringLiteral("ZZ"), 3);
        QVERIFY(!sheet.ok());
        QCOMPARE(sheet.refusal().message, QStringLiteral("找不到商品“ZZ”!"));
        QCOMPARE(BarcodeLabels(m_tdb->db()).product(QString()).refusal().message,
                 QStringLiteral("请先选择要打印的商品!"));
    }

private:
    // Builds the list 1, 2, …, count; for a count of 0 it is empty, matching an empty scan map.
    static QList<int> expectedPositions(int count) {
        QList<int> k;
        for (int i = 1; i <= count; ++i)
            k << i;
        return k;
    }

    // zbar merges equal symbols of one image into one, so each label position is cut out of the
    // page image (by where the template puts its barcode) and scanned on its own.
    static QMap<int, QStringList> decodePositions(const report::Report& sheet, const QString& png,
                                                  const QString& folder) {
        const QImage page(png);
        // Pixels per millimetre at 300 dpi: 300 / 25.4 ≈ 11.81. For example, a 30 mm wide barcode
        // area becomes a cut about 354 px wide.
        const double k = 300 / 25.4;
        const report::ReportPage& p = sheet.reportTemplate().page;
        QMap<int, QStringList> found;
        // Every position the template defines is scanned, not only the first count, so a barcode
        // printed where none was asked for is caught.
        for (int pos = 1; pos <= BarcodeLabels::kPositions; ++pos) {
            const report::ReportObject* o =
                sheet.reportTemplate().object(QStringLiteral("barcode%1").arg(pos));
            // A position whose barcode object the template lacks is skipped.
            if (!o) continue;
            // The object's rect is measured from the page margins, so it is shifted by the page's
            // left and top. It is then widened by 3 mm on each side and 1 mm above and below, so
            // the cut keeps a margin around the bars.
            const QRectF mm = o->rect.translated(p.left, p.top).adjusted(-3, -1, 3, 1);
            const QString cut = QDir(folder).filePath(QStringLiteral("pos%1.png").arg(pos));
            page.copy(QRectF(mm.x() * k, mm.y() * k, mm.width() * k, mm.height() * k).toRect())
                .save(cut);
            const QStringList codes = dd::test::decodeBarcodes(cut);
            // Positions where nothing decoded stay out of the map, so the map's keys are exactly
            // the positions that scanned.
            if (!codes.isEmpty()) found.insert(pos, codes);
        }
        return found;
    }
};

QTEST_MAIN(TestLabels)
#include "tst_labels.moc"
