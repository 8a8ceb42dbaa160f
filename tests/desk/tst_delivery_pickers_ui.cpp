// The desk's two pickers by keyboard: opened with their accelerators for the selected customer,
// products and order lines ticked and added, the list shown at once, back in the quick entry.
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

#include "ScreenFixture.h"
#include "TempDatabase.h"
#include "data/AppContext.h"
#include "data/Clock.h"
#include "desk/CustomerPanel.h"
#include "desk/DeliveryPickerDialogs.h"
#include "desk/DeskPage.h"
#include "masterdata/PickerDialog.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

using namespace dd;
using dd::test::press;
using dd::test::type;

namespace {

// Drives the modal dialog an accelerator opens (once it is up, inside its own event loop), then
// waits for the accelerator to return.
void inPicker(int key, const std::function<void(PickerDialog*)>& drive) {
    // Set only after drive has run; the accelerator's return is awaited on this flag.
    bool driven = false;
    // The accelerator runs the dialog's own event loop inside press, so the poll must be started
    // before press and fire from within that loop.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<PickerDialog*>(QApplication::activeModalWidget());
        // Ticks are ignored until the picker is the active window, so the keys sent by drive reach
        // it.
        if (!dialog || !dialog->isActiveWindow()) return;
        poll.stop();
        // It fits the smallest screen the program is made for.
        QVERIFY(dialog->width() <= 1366 - 16 && dialog->height() <= 768 - 40);
        const QString dir = qEnvironmentVariable("DD_SCREENSHOT_DIR");
        // An optional screenshot named after the dialog title is saved when DD_SCREENSHOT_DIR is
        // set.
        if (!dir.isEmpty()) dialog->grab().save(dir + "/" + dialog->windowTitle() + ".png");
        drive(dialog);
        driven = true;
        // If drive left the dialog open, rejecting it ends its loop so press can return.
        if (dialog->isVisible()) dialog->reject();
    });
    poll.start();
    press(key, Qt::AltModifier);
    // Processes events until the dialog has been driven, and fails after QTRY's timeout if it
    // never appeared.
    QTRY_VERIFY(driven);
}

}  // namespace

class TestDeliveryPickersUi : public QObject {
    Q_OBJECT
private:
    // A new fixture and page are made per test; m_ctx points into the fixture and is cleared in
    // cleanup.
    std::unique_ptr<test::ScreenFixture> m_f;
    AppContext* m_ctx = nullptr;
    std::unique_ptr<DeskPage> m_page;
    Database& db() { return m_f->db(); }
    // Every working-list row in id order, with cells joined by '|'.
    QStringList lines(const QString& columns) {
        QStringList l;
        QSqlQuery q = db().query(QStringLiteral("SELECT %1 FROM cust_sp ORDER BY id").arg(columns));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            l << cells.join('|');
        }
        return l;
    }

private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    // One customer, so the page selects it on its own. B200 has a customer price of 3.5. Order
    // DD001 has A100 with 10 − 4 = 6 left and C300 with 5 left.
    void init() {
        m_f = std::make_unique<test::ScreenFixture>();
        m_ctx = &m_f->ctx();
        db().exec("INSERT INTO cust (客户名称, 客户编号) VALUES ('华南五金', 'K1')");
        db().exec(
            "INSERT INTO sp (商品编号, 名称, 售价, 类别, 规格型号) VALUES "
            "('A100', '螺丝', 10, '高', '2'), ('B200', '螺母', 4, '高', '3'), "
            "('C300', '垫片', 1, '', '')");
        db().exec(
            "INSERT INTO khdj (商品编号, 客户名称, 客户价格) VALUES ('B200', '华南五金', 3.5)");
        db().exec("INSERT INTO ddM (单据编号, 客户名称, 日期) VALUES ('DD001', '华南五金', :d)",
                  {{"d", QDate(2026, 12, 1)}});
        db().exec(
            "INSERT INTO ddD (单据编号, 商品编号, 名称, 规格型号, 数量, 送货数量, 售价) VALUES "
            "('DD001', 'A100', '螺丝', '1', 10, 4, 9), ('DD001', 'C300', '垫片', '1', 5, 0, 1)");
        m_page = std::make_unique<DeskPage>(*m_ctx);
        // Connects the accelerators to the picker dialogs; without it, Alt+S and Alt+D open
        // nothing.
        DeliveryPickerDialogs::connectTo(*m_ctx, m_page.get());
        // 1366 is the width of the smallest screen the dialog check in inPicker also uses.
        m_page->resize(1366, 700);
        QVERIFY(test::ScreenFixture::show(m_page.get(), m_page->size()));
        QTRY_COMPARE(m_page->customerName(), QStringLiteral("华南五金"));
        m_page->quickEntryBox()->setFocus();
        // Message boxes are recorded so that MessageBoxes::last() can be checked; the list is
        // cleared so only this test's boxes count.
        MessageBoxes::startRecording(true);
        MessageBoxes::clearRecorded();
    }
    // The page is destroyed before the fixture that owns the context it uses.
    void cleanup() {
        MessageBoxes::stopRecording();
        m_page.reset();
        m_ctx = nullptr;
        m_f.reset();
    }

    void productsPickedByKeyboard() {
        QVERIFY(m_page->pickProductsButton()->isEnabled());
        inPicker(Qt::Key_S, [&](PickerDialog* d) {  // 选择产品资料&S
            QCOMPARE(d->windowTitle(), QStringLiteral("选择送货产品"));
            QCOMPARE(d->grid()->rowCount(), 3);
            type("B200");  // a code typed or scanned: one row left, Enter ticks it
            press(Qt::Key_Return);
            press(Qt::Key_Backspace);
            press(Qt::Key_Down);
            press(Qt::Key_Space);  // A100
            press(Qt::Key_T, Qt::AltModifier);
            QCOMPARE(MessageBoxes::last().text, QStringLiteral("产品已加入!"));
            // The desk shows the lines while the picker is still open.
            QCOMPARE(m_page->grid()->rowCount(), 2);
            press(Qt::Key_Escape);
        });
        // Lines appear in picker order, not tick order. B200 carries its customer price. The
        // product's 类别 and 规格型号 land in 产地 and 类别.
        QCOMPARE(lines("商品编号, 售价, 产地, 类别"),
                 QStringList({"A100|10|高|2", "B200|3.5|高|3"}));
        QCOMPARE(m_page->focusWidget(), m_page->quickEntryBox());
        // Ticks are kept in pick_tick and must be gone once the picker closes.
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM pick_tick").toInt(), 0);
    }

    void orderLinesPickedByKeyboard() {
        inPicker(Qt::Key_D, [&](PickerDialog* d) {  // 选择订单产品&D
            QCOMPARE(d->windowTitle(), QStringLiteral("选择客户订单产品"));
            QCOMPARE(d->masterGrid()->rowCount(), 1);
            QCOMPARE(d->grid()->rowCount(), 2);
            type("DD0");
            press(Qt::Key_Return);  // into the orders
            press(Qt::Key_Return);  // into the order's lines
            QCOMPARE(QApplication::focusWidget(), d->grid()->view());
            press(Qt::Key_Space);
            press(Qt::Key_T, Qt::AltModifier);
            QCOMPARE(MessageBoxes::last().text, QStringLiteral("商品已加入"));
            press(Qt::Key_Escape);
        });
        // Quantity is what is left, 10 − 4 = 6, and the amount is 规格型号 1 × 6 × 9 = 54.
        QCOMPARE(lines("商品编号, 单据编号, 数量, 售价, 金额"), QStringList{"A100|DD001|6|9|54"});
        // ddid must point at the order line the working line came from.
        QCOMPARE(db().scalar("SELECT ddid FROM cust_sp").toLongLong(),
                 db().scalar("SELECT ID FROM ddD WHERE 商品编号 = 'A100'").toLongLong());
    }

    // The page is rebuilt after the customers are deleted, replacing the one init made, so no
    // customer is selected. The accelerator must then show the message and open no modal dialog.
    void noCustomerNoPicker() {
        db().exec("DELETE FROM cust");
        m_page = std::make_unique<DeskPage>(*m_ctx);
        DeliveryPickerDialogs::connectTo(*m_ctx, m_page.get());
        QVERIFY(test::ScreenFixture::show(m_page.get(), m_page->size()));
        QVERIFY(m_page->customerName().isEmpty());
        m_page->quickEntryBox()->setFocus();
        press(Qt::Key_S, Qt::AltModifier);
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("请先选择客户!"));
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestDeliveryPickersUi)
#include "tst_delivery_pickers_ui.moc"
