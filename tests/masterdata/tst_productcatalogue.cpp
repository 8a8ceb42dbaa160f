// The catalogue window: search, saving, the delivery pick, import and export.
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include "ScreenFixture.h"
#include "data/Clock.h"
#include "data/Settings.h"
#include "masterdata/ProductCatalogue.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

using namespace dd;

namespace {
// DD_FIXTURES is a path set at build time; the spreadsheets used below sit in its spreadsheets
// folder.
QString fixture(const QString& name) {
    return QStringLiteral(DD_FIXTURES "/spreadsheets/") + name;
}
}  // namespace

class TestProductCatalogue : public QObject {
    Q_OBJECT
private:
    // init() builds a new fixture for each test and cleanup() drops it, so no test sees another's
    // products or settings.
    std::unique_ptr<test::ScreenFixture> m_f;

    // Sets the session's right before handing out the context; every window built with it sees
    // that right, 管理 unless a test names another.
    AppContext& ctx(const QString& right = QStringLiteral("管理")) {
        m_f->ctx().session.right = right;
        return m_f->ctx();
    }
    // Counts the delivery list lines in cust_sp, which pickRow adds to.
    int lines() { return m_f->db().scalar("SELECT COUNT(*) FROM cust_sp").toInt(); }

private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init() {
        m_f = std::make_unique<test::ScreenFixture>();
        // The pinyin codes LS, LM and JS drive the search test: "l" matches two products and "ls"
        // only A100. Each product gets a 单位数量 of 3.
        QList<test::SeedProduct> products = {{"A100", "螺丝", 10, 0, "LS"},
                                             {"B200", "螺母", 10, 0, "LM"},
                                             {"C300", "胶水", 10, 0, "JS"}};
        for (test::SeedProduct& p : products)
            p.unitCount = 3;
        test::addProducts(m_f->db(), products);
        MessageBoxes::startRecording(true);
        // Clears what earlier boxes recorded, so last() and recorded() reflect only this test.
        MessageBoxes::clearRecorded();
    }
    void cleanup() {
        // Recording is stopped before the fixture goes away.
        MessageBoxes::stopRecording();
        m_f.reset();
    }

    void searchNarrowsOnEveryKeystroke() {
        ProductCatalogue w(ctx());
        w.show();
        QCOMPARE(w.productGrid()->rowCount(), 3);
        // The rk key column is loaded but not shown.
        QVERIFY(!w.productGrid()->isColumnVisible("rk"));
        QTest::keyClicks(w.searchBox(), "l");
        QCOMPARE(w.productGrid()->rowCount(), 2);
        QTest::keyClicks(w.searchBox(), "s");
        QCOMPARE(w.productGrid()->rowCount(), 1);
        QCOMPARE(w.currentCode(), QStringLiteral("A100"));
        w.searchBox()->clear();
        QCOMPARE(w.productGrid()->rowCount(), 3);
    }

    void openingNeedsTheRight() {
        // With only the right 操作 the maintenance window is not opened, and an information box says
        // why.
        QVERIFY(!ProductCatalogue::openMaintenance(ctx(QStringLiteral("操作")), nullptr));
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("管理权限才能打开产品资料！"));
        QCOMPARE(MessageBoxes::last().caption, QStringLiteral("信息"));
    }

    void costPriceHiddenFromOperators_data() {
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("visible");
        // The cost column is hidden only when 不显示单价 is on and the right is not 管理.
        QTest::newRow("setting off") << "财务" << false << true;
        QTest::newRow("setting on, 财务") << "财务" << true << false;
        QTest::newRow("setting on, 管理") << "管理" << true << true;
    }
    void costPriceHiddenFromOperators() {
        QFETCH(QString, right);
        QFETCH(bool, setting);
        QFETCH(bool, visible);
        // The setting is stored before the window is constructed.
        Settings(m_f->db()).set("不显示单价", setting);
        ProductCatalogue w(ctx(right));
        w.show();
        QCOMPARE(w.productGrid()->isColumnVisible("进价"), visible);
    }

    void refusedSaveKeepsTheEdits() {
        ProductCatalogue w(ctx());
        w.show();
        w.addProduct();
        QAbstractItemModel* m = w.productGrid()->view()->model();
        const int row = w.productGrid()->currentRow();
        // The new row is appended after the three seeded products, so it is row 3.
        QCOMPARE(row, 3);
        const int codeColumn = w.productGrid()->columnOf("商品编号");
        QVERIFY(m->setData(m->index(row, codeColumn), "A100"));
        // A duplicate code is refused, sp stays at 3 rows, and the typed row stays in the grid so
        // the user can correct it as below.
        QVERIFY(!w.saveProducts());
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("商品编号“A100”已存在!"));
        QCOMPARE(m_f->db().scalar("SELECT COUNT(*) FROM sp").toInt(), 3);

        QVERIFY(m->setData(m->index(row, codeColumn), "D400"));
        QVERIFY(w.saveProducts());
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("资料已保存!"));
        QCOMPARE(m_f->db().scalar("SELECT COUNT(*) FROM sp").toInt(), 4);
        // Read-only again after saving.
        QVERIFY(!m->setData(m->index(0, codeColumn), "X"));
    }

    // "&S保存" by its accelerator: the cell still being typed in is saved too.
    void savingTakesTheOpenEditor() {
        ProductCatalogue w(ctx());
        w.show();
        w.addProduct();
        QTableView* view = w.productGrid()->view();
        // Opens a cell editor and types into it without committing; saveProducts must take the
        // text still in the editor.
        view->edit(view->currentIndex());
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
        QVERIFY(editor);
        editor->setText("E500");
        QVERIFY(w.saveProducts());
        QCOMPARE(m_f->db().scalar("SELECT COUNT(*) FROM sp WHERE 商品编号 = 'E500'").toInt(), 1);
    }

    void deliveryPickAsksBeforeAddingTwice() {
        {
            ProductCatalogue w(ctx());
            w.setDeliveryCustomer("华南五金店", 5);
            // Opening in the delivery mode with "螺丝" narrows the grid to one row and hides 单位数量.
            w.setMode(ProductCatalogue::Mode::DeliveryPick, "螺丝");
            w.show();
            QCOMPARE(w.productGrid()->rowCount(), 1);
            QVERIFY(!w.productGrid()->isColumnVisible("单位数量"));
            QVERIFY(w.pickRow(0));
            QVERIFY(w.pickedDeliveryLine().has_value());
            QVERIFY(MessageBoxes::recorded().isEmpty());
        }
        QCOMPARE(lines(), 1);
        ProductCatalogue w(ctx());
        w.setDeliveryCustomer("华南五金店", 5);
        w.setMode(ProductCatalogue::Mode::DeliveryPick, "螺丝");
        w.show();
        // Answering no to the question adds no line and keeps the window open; answering yes adds
        // the duplicate line.
        MessageBoxes::setAnswer(false);
        QVERIFY(!w.pickRow(0));
        QCOMPARE(MessageBoxes::last().text,
                 QStringLiteral("送货清单已存在此商品,是否确定输入重复商品?"));
        QVERIFY(w.isVisible());
        QCOMPARE(lines(), 1);
        MessageBoxes::setAnswer(true);
        QVERIFY(w.pickRow(0));
        QCOMPARE(lines(), 2);
    }

    void maintenanceDoubleClickPicksNothing() {
        ProductCatalogue w(ctx());
        w.show();
        // In maintenance mode a double-click picks nothing and writes no delivery line.
        QVERIFY(!w.pickRow(0));
        QCOMPARE(lines(), 0);
    }

    void importReportsAndReloads() {
        ProductCatalogue w(ctx());
        w.show();
        // A file that lacks a column gives an error box naming 折扣(%) and leaves the grid at its 3
        // rows. The good file then adds three products, for 6 rows.
        w.importFrom(fixture("products-missing-column.xlsx"));
        QCOMPARE(MessageBoxes::last().caption, QStringLiteral("错误提示"));
        QVERIFY(MessageBoxes::last().text.contains("折扣(%)"));
        QCOMPARE(w.productGrid()->rowCount(), 3);
        w.importFrom(fixture("products.xlsx"));
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("导入操作成功！"));
        QCOMPARE(MessageBoxes::last().caption, QStringLiteral("操作提示"));
        QCOMPARE(w.productGrid()->rowCount(), 6);
    }

    void exportSaysWhereWhenNothingOpensIt() {
        ProductCatalogue w(ctx());
        // The file opener reports failure, so the message has to tell the user where the file was
        // written, in native separators.
        w.setFileOpener([](const QUrl&) { return false; });
        w.show();
        QTemporaryDir dir;
        const QString file = dir.filePath("产品.xlsx");
        w.exportTo(file);
        QVERIFY(QFile::exists(file));
        QVERIFY(MessageBoxes::last().text.contains(QDir::toNativeSeparators(file)));
    }
};

QTEST_MAIN(TestProductCatalogue)
#include "tst_productcatalogue.moc"
