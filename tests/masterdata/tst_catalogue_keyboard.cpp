// The product catalogue by keyboard: a new product typed in with Enter between the cells, typing
// outside edit mode, a scan, and the picker taking its product with Enter.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "ScreenFixture.h"
#include "masterdata/ProductCatalogue.h"
#include "widgets/DataGrid.h"

using namespace dd;
using namespace dd::test;

// Each test gets its own ScreenFixture seeded with three products, and a BoxAnswerer that answers
// every message box with Return; seen() gives the box texts the tests check after saving or
// exporting.
class TestCatalogueKeyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init() {
        m_f = std::make_unique<ScreenFixture>();
        // The same three products for every test: their names 螺丝, 螺母 and 胶水 are what the
        // first-letter typing and the "螺" picker filter below rely on.
        addProducts(m_f->db(), {{"A100", "螺丝", 10, 5, "LS"},
                                {"B200", "螺母", 10, 5, "LM"},
                                {"C300", "胶水", 10, 5, "JS"}});
        m_boxes = std::make_unique<BoxAnswerer>(Qt::Key_Return);
    }
    // Torn down in the reverse order of init, so the answerer is gone before the fixture and its
    // database.
    void cleanup() {
        m_boxes.reset();
        m_f.reset();
    }

    void newProductTypedCellByCell();
    void typingOutsideEditModeMovesNothing();
    void scanGoesToTheSearchBox();
    void enterPicksInThePicker();
    void exportByAcceleratorSaysWhere();

private:
    // Reads a product's column straight from the sp table, not through the window, so a check sees
    // what was saved. The column name is spliced into the SQL text because only values can be
    // bound; the code is bound as :c.
    QVariant stored(const QString& code, const QString& column) {
        return m_f->db().scalar(QStringLiteral("SELECT %1 FROM sp WHERE 商品编号 = :c").arg(column),
                                {{QStringLiteral("c"), code}});
    }

    std::unique_ptr<ScreenFixture> m_f;
    std::unique_ptr<BoxAnswerer> m_boxes;
};

void TestCatalogueKeyboard::newProductTypedCellByCell() {
    ProductCatalogue w(m_f->ctx());
    QVERIFY(ScreenFixture::show(&w));
    press(Qt::Key_A, Qt::AltModifier);  // "&A增加"
    // QTRY_COMPARE polls, because the grid may reach the new row's first column only after the add
    // action has run.
    QTRY_COMPARE(w.productGrid()->currentField(), QStringLiteral("商品编号"));
    const QList<std::pair<QString, QString>> cells = {
        {"商品编号", "D400"}, {"名称", "垫圈"},    {"类别", "5"},   {"规格型号", "M5"},
        {"单位", "只"},       {"单位数量", "100"}, {"进价", "0.1"}, {"售价", "0.25"}};
    // Each Enter must move to the next field in this fixed order; the loop checks the field before
    // typing, so a skipped or reordered column fails at once.
    for (const auto& [field, text] : cells) {
        QCOMPARE(w.productGrid()->currentField(), field);
        type(text);
        press(Qt::Key_Return);
    }
    // After 售价, Enter lands on 折扣; nothing is typed there.
    QCOMPARE(w.productGrid()->currentField(), QStringLiteral("折扣"));
    press(Qt::Key_S, Qt::AltModifier);  // "&S保存"
    QTRY_VERIFY(m_boxes->seen().contains(QStringLiteral("资料已保存!")));
    // Every value is compared as text, so "0.1" must read back as exactly "0.1".
    for (const auto& [field, text] : cells)
        QCOMPARE(stored("D400", field).toString(), text);
    // The products that were there keep their values.
    QCOMPARE(stored("A100", "名称").toString(), QStringLiteral("螺丝"));
    QCOMPARE(stored("B200", "名称").toString(), QStringLiteral("螺母"));
    // Three seeded products plus D400 make 4; a saved row overwriting an old one would leave 3.
    QCOMPARE(m_f->db().scalar("SELECT COUNT(*) FROM sp").toInt(), 4);
    ScreenFixture::screenshot(&w, QStringLiteral("catalogue"));
}

void TestCatalogueKeyboard::typingOutsideEditModeMovesNothing() {
    ProductCatalogue w(m_f->ctx());
    QVERIFY(ScreenFixture::show(&w));
    DataGrid* grid = w.productGrid();
    // Focus is on the list itself, not the search box, so the letters below reach the read-only
    // view.
    grid->view()->setFocus();
    grid->setCurrent(0, "名称");
    QCOMPARE(w.currentCode(), QStringLiteral("A100"));
    // The first letters of other rows, typed into the read-only list.
    type(grid->value(1, "名称").toString().left(1));
    type(grid->value(2, "名称").toString().left(1));
    QCOMPARE(w.currentCode(), QStringLiteral("A100"));
    grid->setCurrent(0, "商品编号");
    // "C" starts C300's code, typed with the 商品编号 column current; the current row still stays on
    // A100.
    type("C");
    QCOMPARE(w.currentCode(), QStringLiteral("A100"));

    // Then a new product: what is typed for it never lands on the product that was current.
    press(Qt::Key_A, Qt::AltModifier);
    type("E500");
    press(Qt::Key_Return);
    type("9号胶");
    press(Qt::Key_Return);
    press(Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(m_boxes->seen().contains(QStringLiteral("资料已保存!")));
    QCOMPARE(stored("E500", "名称").toString(), QStringLiteral("9号胶"));
    QCOMPARE(stored("A100", "名称").toString(), QStringLiteral("螺丝"));
    QCOMPARE(stored("C300", "名称").toString(), QStringLiteral("胶水"));
}

void TestCatalogueKeyboard::scanGoesToTheSearchBox() {
    ProductCatalogue w(m_f->ctx());
    QVERIFY(ScreenFixture::show(&w));
    // The scan is sent while the list has focus; it must still end up in the search box.
    w.productGrid()->view()->setFocus();
    scan("C300");
    QTRY_COMPARE(w.searchBox()->text(), QStringLiteral("C300"));
    // The search leaves only C300, which also becomes current.
    QCOMPARE(w.productGrid()->rowCount(), 1);
    QCOMPARE(w.currentCode(), QStringLiteral("C300"));
    // In edit mode too the scan never becomes a cell's value.
    w.searchBox()->clear();
    press(Qt::Key_E, Qt::AltModifier);  // "&E修改"
    w.productGrid()->setCurrent(0, "售价");
    // In edit mode with the 售价 cell current, the scanned digits must go to the search box; A100's
    // 售价 keeps its seeded 10.
    scan("6901234567892");
    QTRY_COMPARE(w.searchBox()->text(), QStringLiteral("6901234567892"));
    QCOMPARE(stored("A100", "售价").toDouble(), 10.0);
}

void TestCatalogueKeyboard::enterPicksInThePicker() {
    const qint64 psid = addCustomer(m_f->db(), "华南五金店");
    ProductCatalogue w(m_f->ctx());
    w.setDeliveryCustomer("华南五金店", psid);
    // DeliveryPick with filter "螺" shows the two products whose names contain it, A100 螺丝 and B200
    // 螺母, so the row count is 2.
    w.setMode(ProductCatalogue::Mode::DeliveryPick, "螺");
    QVERIFY(ScreenFixture::show(&w));
    QCOMPARE(w.productGrid()->rowCount(), 2);
    w.productGrid()->view()->setFocus();
    // Down moves from the first row, A100, to B200.
    press(Qt::Key_Down);
    QCOMPARE(w.currentCode(), QStringLiteral("B200"));
    // Enter picks B200: the window hides, a delivery line is returned, and a cust_sp row for the
    // customer holds B200.
    press(Qt::Key_Return);
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(w.pickedDeliveryLine().has_value());
    QCOMPARE(
        m_f->db().scalar("SELECT 商品编号 FROM cust_sp WHERE 客户名称 = '华南五金店'").toString(),
        QStringLiteral("B200"));
}

void TestCatalogueKeyboard::exportByAcceleratorSaysWhere() {
    // The export goes into a temporary folder that is removed when the test ends.
    QTemporaryDir dir;
    ProductCatalogue w(m_f->ctx());
    w.setExportFolder(dir.path());
    QVERIFY(ScreenFixture::show(&w));
    press(Qt::Key_O, Qt::AltModifier);  // "&O导出Excel"; no program opens the file here
    // Exactly one message box must appear for the export.
    QTRY_COMPARE(m_boxes->seen().size(), 1);
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.xlsx")});
    QCOMPARE(files.size(), 1);
    // The box text must name the written .xlsx file by its full path, with native separators, as
    // found in the folder.
    QVERIFY2(m_boxes->seen().first().contains(
                 QDir::toNativeSeparators(QDir(dir.path()).filePath(files.first()))),
             qPrintable(m_boxes->seen().first()));
}

QTEST_MAIN(TestCatalogueKeyboard)
#include "tst_catalogue_keyboard.moc"
