// The desk as a clerk uses it: keys and a barcode scanner through the real focus chain, with the
// program's own message boxes answered by key.
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

#include "ScreenFixture.h"
#include "desk/CustomerPanel.h"
#include "desk/DeskPage.h"
#include "desk/NewCustomerDialog.h"
#include "widgets/DataGrid.h"

using namespace dd;
using namespace dd::test;

namespace {

// Qt's complaints about editors that outlived their view: the sign of the crashes this test
// guards against.
QStringList g_editorWarnings;
// The handler installed before ours; it is kept so that every message still reaches it.
QtMessageHandler g_previous = nullptr;
// Collects only the editor warnings; cleanup fails the test if any were caught, including warnings
// raised while the page is torn down.
void watchWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("editor that does not belong")) ||
        message.contains(QLatin1String("Cannot filter events")) ||
        message.contains(QLatin1String("edit: editing failed")))
        g_editorWarnings << message;
    if (g_previous) g_previous(type, context, message);
}

}  // namespace

class TestDeskKeyboard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        g_previous = qInstallMessageHandler(watchWarnings);
    }
    void init();
    void cleanup();

    void enterAfterTypingMovesOneColumn();
    void emptiedNumberCellsAreEmpty_data();
    void emptiedNumberCellsAreEmpty();
    void scanIntoTheGridGoesToQuickEntry();
    void hugeQuantityAsksBeforeItIsKept_data();
    void hugeQuantityAsksBeforeItIsKept();
    void quickEntryShortcutAndLineEnd();
    void newCustomerByEnter();
    void clickAnotherRowWhileTyping();

private:
    void clickCell(int row, const QString& field);
    // Reads a column straight from the database, bypassing the grid. The column name is pasted
    // into the SQL, so only fixed names are passed.
    QVariant stored(qint64 id, const QString& column) {
        return m_f->db().scalar(QStringLiteral("SELECT %1 FROM cust_sp WHERE id = :id").arg(column),
                                {{QStringLiteral("id"), id}});
    }
    // Rows are found by id because the grid reloads and its row order is not fixed; returns -1 if
    // the id is not shown.
    int rowOf(qint64 id) const {
        for (int r = 0; r < m_page->grid()->rowCount(); ++r)
            if (m_page->grid()->value(r, "id").toLongLong() == id) return r;
        return -1;
    }

    std::unique_ptr<ScreenFixture> m_f;
    std::unique_ptr<DeskPage> m_page;
    std::unique_ptr<BoxAnswerer> m_boxes;
    qint64 m_psid = 0;
    qint64 m_cement = 0, m_glue = 0;
};

// From the tests below, the cement line has quantity 2 at price 30. The glue line has quantity 1
// at price 20 with 90 in 折扣, and 税率 13 is set here.
void TestDeskKeyboard::init() {
    g_editorWarnings.clear();
    m_f = std::make_unique<ScreenFixture>();
    Database& db = m_f->db();
    addProducts(db, {{"6901234567892", "不锈钢水杯", 12.5, 100}, {"6901235", "陶瓷碗", 8, 50}});
    m_psid = addCustomer(db, "上海五金", "K001");
    m_cement = addWorkingLine(db, m_psid, "上海五金", {"X9", "水泥", 2, 30});
    m_glue = addWorkingLine(db, m_psid, "上海五金", {"X10", "胶水", 1, 20, 90});
    db.exec("UPDATE cust_sp SET 税率 = 13 WHERE id = :id", {{"id", m_glue}});
    m_page = std::make_unique<DeskPage>(m_f->ctx());
    QVERIFY(ScreenFixture::show(m_page.get()));
    QTRY_COMPARE(m_page->customerName(), QStringLiteral("上海五金"));
    QCOMPARE(m_page->grid()->rowCount(), 2);
    // Answers every program message box with Return unless a test changes the key; seen() holds
    // the texts of the boxes shown.
    m_boxes = std::make_unique<BoxAnswerer>(Qt::Key_Return);
}

// The screenshot is taken before teardown. Warnings are checked last, so those raised while the
// page is destroyed also fail the test.
void TestDeskKeyboard::cleanup() {
    ScreenFixture::screenshot(m_page.get(), QStringLiteral("desk-keys-") +
                                                QString::fromLatin1(QTest::currentTestFunction()));
    m_boxes.reset();
    m_page.reset();
    m_f.reset();
    QVERIFY2(g_editorWarnings.isEmpty(), qPrintable(g_editorWarnings.join('\n')));
}

// Scrolls the cell into view and clicks its centre, then waits until focus is in the view or in an
// editor inside it.
void TestDeskKeyboard::clickCell(int row, const QString& field) {
    QTableView* view = m_page->grid()->view();
    const QModelIndex index = view->model()->index(row, m_page->grid()->columnOf(field));
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QTRY_VERIFY(view->hasFocus() || view->isAncestorOf(QApplication::focusWidget()));
}

// Typing 2 and Enter commits the quantity and moves one column, to 售价. Then 6.5 gives 金额 2 × 6.5 =
// 13 with 折扣 left null.
void TestDeskKeyboard::enterAfterTypingMovesOneColumn() {
    clickCell(rowOf(m_cement), "数量");
    type("2");
    press(Qt::Key_Return);
    type("6.5");
    press(Qt::Key_Return);
    QTRY_COMPARE(stored(m_cement, "售价").toDouble(), 6.5);
    QVERIFY(stored(m_cement, "折扣").isNull());
    QCOMPARE(stored(m_cement, "金额").toDouble(), 13.0);
    QCOMPARE(m_page->grid()->currentField(), QStringLiteral("折扣"));
    // Enter without typing moves exactly as far.
    press(Qt::Key_Return);
    QCOMPARE(m_page->grid()->currentField(), QStringLiteral("税率"));
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestDeskKeyboard::emptiedNumberCellsAreEmpty_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("clearKey");
    QTest::newRow("折扣, typed empty") << "折扣" << int(Qt::Key_Backspace);
    QTest::newRow("折扣, Delete") << "折扣" << int(Qt::Key_Delete);
    QTest::newRow("税率, typed empty") << "税率" << int(Qt::Key_Backspace);
    QTest::newRow("税率, Delete") << "税率" << int(Qt::Key_Delete);
}

// Both ways must store NULL, not 0. With F2, Ctrl+A, Backspace and Return, the open editor is
// emptied and committed; Delete clears the cell without an editor.
void TestDeskKeyboard::emptiedNumberCellsAreEmpty() {
    QFETCH(QString, field);
    QFETCH(int, clearKey);
    clickCell(rowOf(m_glue), field);
    if (clearKey == Qt::Key_Backspace) {
        press(Qt::Key_F2);
        press(Qt::Key_A, Qt::ControlModifier);
        press(Qt::Key_Backspace);
        press(Qt::Key_Return);
    } else {
        press(Qt::Key_Delete);
    }
    QTRY_VERIFY(stored(m_glue, field).isNull());
    if (field == "折扣") {
        // The amount follows from the emptied field: 20 × 1.13 = 22.6 without discount, or 20 ×
        // 0.9 = 18 without tax.
        QCOMPARE(stored(m_glue, "金额").toDouble(), 22.6);  // 20 + 13 % tax, no discount
    } else {
        QVERIFY(stored(m_glue, "税额").isNull());
        QCOMPARE(stored(m_glue, "金额").toDouble(), 18.0);  // 90 % of 20, no tax
    }
    const int row = rowOf(m_glue);
    QTRY_VERIFY(m_page->grid()->value(row, field).toString().isEmpty());
    // The grid's amount must equal the stored one, so the grid reloaded after the write.
    QCOMPARE(m_page->grid()->value(row, "金额").toDouble(), stored(m_glue, "金额").toDouble());
    QVERIFY(m_boxes->seen().isEmpty());
}

void TestDeskKeyboard::scanIntoTheGridGoesToQuickEntry() {
    // A quantity typed and entered, then the next product scanned while the grid has the focus.
    clickCell(rowOf(m_cement), "数量");
    type("3");
    press(Qt::Key_Return);
    // A scan sent while the grid has the focus must still add a product line, making 3 rows, and
    // the 3 typed before it must already be stored.
    scan("6901235");
    QTRY_COMPARE(m_page->grid()->rowCount(), 3);
    QCOMPARE(stored(m_cement, "数量").toDouble(), 3.0);
    QCOMPARE(stored(m_cement, "售价").toDouble(), 30.0);
    QTRY_VERIFY(m_page->quickEntryBox()->hasFocus());
    press(Qt::Key_Escape);
    // The same product again, and a scan straight into a quantity cell.
    scan("6901235");
    clickCell(rowOf(m_glue), "数量");
    scan("6901235");
    QTRY_COMPARE(m_f->db()
                     .scalar("SELECT 数量 FROM cust_sp WHERE 商品编号 = '6901235' AND 客户名称 = "
                             "'上海五金'")
                     .toDouble(),
                 3.0);
    QCOMPARE(stored(m_glue, "数量").toDouble(), 1.0);
    QCOMPARE(m_page->grid()->rowCount(), 3);
    QCOMPARE(
        m_page->total(),
        m_f->db().scalar("SELECT SUM(金额) FROM cust_sp WHERE 客户名称 = '上海五金'").toDouble());
    QVERIFY(m_boxes->seen().isEmpty());
}

// A 13-digit number in 数量 is refused with N and keeps 2. 2000000 is accepted with Y. A large price
// refused with N keeps 30. 999999 asks nothing.
void TestDeskKeyboard::hugeQuantityAsksBeforeItIsKept_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<double>("kept");
    QTest::newRow("quantity, no") << "数量"
                                  << "6901000000444" << int(Qt::Key_N) << 2.0;
    QTest::newRow("quantity, yes") << "数量"
                                   << "2000000" << int(Qt::Key_Y) << 2000000.0;
    QTest::newRow("price, no") << "售价"
                               << "69010000" << int(Qt::Key_N) << 30.0;
    QTest::newRow("sane quantity") << "数量"
                                   << "999999" << int(Qt::Key_N) << 999999.0;
}

void TestDeskKeyboard::hugeQuantityAsksBeforeItIsKept() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(int, answer);
    QFETCH(double, kept);
    m_boxes->setKey(answer, Qt::AltModifier);
    clickCell(rowOf(m_cement), field);
    type(typed);
    press(Qt::Key_Return);
    QTRY_COMPARE(stored(m_cement, field).toDouble(), kept);
    // Only the 999999 row expects no box, so kept tells the cases apart.
    const bool huge = kept != 999999.0;
    QCOMPARE(m_boxes->seen().size(), huge ? 1 : 0);
    if (huge) QVERIFY(m_boxes->seen().first().contains(typed));
    QTRY_COMPARE(m_page->grid()->value(rowOf(m_cement), field).toDouble(), kept);
}

void TestDeskKeyboard::quickEntryShortcutAndLineEnd() {
    clickCell(rowOf(m_cement), "数量");
    // Alt+Q jumps from a grid cell to the quick entry.
    press(Qt::Key_Q, Qt::AltModifier);
    QTRY_VERIFY(m_page->quickEntryBox()->hasFocus());
    // Back in the list, Enter through the rest of the line finishes it: the next scan goes to the
    // quick entry without any key in between.
    clickCell(rowOf(m_cement), "金额");
    // From 金额, two Enters pass 备注 and the line's end, and focus returns to the quick entry without
    // another key.
    press(Qt::Key_Return);  // to 备注
    press(Qt::Key_Return);  // past the line's end
    QTRY_VERIFY(m_page->quickEntryBox()->hasFocus());
    type("6901234567892");
    press(Qt::Key_Return);
    QTRY_COMPARE(m_page->grid()->rowCount() >= 3, true);
    QCOMPARE(
        m_f->db().scalar("SELECT COUNT(*) FROM cust_sp WHERE 商品编号 = '6901234567892'").toInt(),
        1);
}

// Runs twice: first without a name, which must leave the dialog open with the cursor in the name,
// then with a name, which must accept.
void TestDeskKeyboard::newCustomerByEnter() {
    for (const bool named : {false, true}) {
        NewCustomerDialog d(m_page.get());
        QVERIFY(ScreenFixture::show(&d, d.sizeHint()));
        const QList<QLineEdit*> fields = d.findChildren<QLineEdit*>();
        QTRY_COMPARE(QApplication::focusWidget(), fields.first());
        type("K9");
        press(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d.nameEdit());
        if (named) type("新客户");
        press(Qt::Key_Return);
        type("华山路1号");
        // Five Enters cross the remaining fields to the tick box, and Space then ticks it, which
        // makes hidePrices true.
        for (int i = 0; i < 5; ++i)
            press(Qt::Key_Return);  // 送货地址 … 备注, then the tick box
        QVERIFY(d.isVisible());
        press(Qt::Key_Space);
        press(Qt::Key_Return);
        if (!named) {
            // No name: the dialog stays, with the cursor in the name.
            QVERIFY(d.isVisible());
            QTRY_COMPARE(QApplication::focusWidget(), d.nameEdit());
            continue;
        }
        QTRY_COMPARE(d.result(), int(QDialog::Accepted));
        const NewCustomer c = d.customer();
        QCOMPARE(c.code, QStringLiteral("K9"));
        QCOMPARE(c.name, QStringLiteral("新客户"));
        QCOMPARE(c.address, QStringLiteral("华山路1号"));
        QVERIFY(c.hidePrices);
    }
}

// QTEST_MAIN only defines main; the member defined below is declared in the class, so its place in
// the file does not matter.
QTEST_MAIN(TestDeskKeyboard)
// The clerk types a quantity and clicks into another line instead of pressing Enter: the value is
// written first, and the list reloads under the click (the cells the click came from and went to
// belong to the list as it was).
void TestDeskKeyboard::clickAnotherRowWhileTyping() {
    clickCell(rowOf(m_cement), "数量");
    type("3");
    clickCell(rowOf(m_glue), "售价");
    QTRY_COMPARE(stored(m_cement, "数量").toDouble(), 3.0);
    QCOMPARE(stored(m_cement, "金额").toDouble(), 90.0);
    // The current row is compared by id, because the list reloaded under the click.
    QTRY_COMPARE(m_page->grid()->currentRow(), rowOf(m_glue));
    QCOMPARE(m_page->grid()->currentField(), QStringLiteral("售价"));
    // Typing goes on in the cell clicked.
    type("25");
    press(Qt::Key_Return);
    QTRY_COMPARE(stored(m_glue, "售价").toDouble(), 25.0);
    QVERIFY(m_boxes->seen().isEmpty());
}

#include "tst_desk_keyboard.moc"
