// The customer and supplier windows, the basic-data editor and the selection dialog, used by
// keyboard as a clerk does; and every one of them fits a 1366×768 screen.
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include "ScreenFixture.h"
#include "TempDatabase.h"
#include "data/Clock.h"
#include "masterdata/BasicDataEditor.h"
#include "masterdata/BasicLists.h"
#include "masterdata/EditableListModel.h"
#include "masterdata/MasterDataWindows.h"
#include "masterdata/MasterListWindow.h"
#include "masterdata/PickerDialog.h"
#include "masterdata/PickerDialogs.h"
#include "masterdata/Pickers.h"
#include "masterdata/ProductCatalogue.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

using namespace dd;
using dd::test::press;
using dd::test::type;

namespace {

// Whether a window, at the size it opens with, fits the smallest screen the program is made for
// with every button inside it; saves a picture of it when DD_SCREENSHOT_DIR is set.
void checkFits(QWidget* w, const QString& name) {
    QVERIFY(test::ScreenFixture::show(w, w->size()));
    const QSize screen(1366, 768);
    // Title bar and frame of the desktop's windows.
    const QSize frame(16, 40);
    QVERIFY2(w->width() + frame.width() <= screen.width() &&
                 w->height() + frame.height() <= screen.height(),
             qPrintable(QStringLiteral("%1 is %2×%3").arg(name).arg(w->width()).arg(w->height())));
    QVERIFY(w->minimumSizeHint().width() <= screen.width());
    QVERIFY(w->minimumSizeHint().height() <= screen.height());
    for (QPushButton* b : w->findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(w)) continue;
        const QRect r(b->mapTo(w, QPoint(0, 0)), b->size());
        QVERIFY2(w->rect().contains(r), qPrintable(name + QStringLiteral(": ") + b->text()));
        QVERIFY2(b->width() >= b->sizeHint().width() - 2,
                 qPrintable(name + QStringLiteral(": cut ") + b->text()));
    }
    const QString dir = qEnvironmentVariable("DD_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
}

// Runs `drive` once the modal dialog opened by `open` is up (inside its own event loop), then
// waits for `open` to return.
template <typename Open>
void withModal(Open open, std::function<void(QWidget*)> drive) {
    bool driven = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || !dialog->isActiveWindow()) return;
        poll.stop();
        drive(dialog);
        driven = true;
        if (dialog->isVisible()) dialog->close();
    });
    poll.start();
    open();
    QVERIFY(driven);
}

}  // namespace

class TestMasterWindows : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<test::ScreenFixture> m_f;
    AppContext* m_ctx = nullptr;
    Database& db() { return m_f->db(); }
    int count(const QString& sql) { return db().scalar(sql).toInt(); }

private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init() {
        m_f = std::make_unique<test::ScreenFixture>();
        m_ctx = &m_f->ctx();
        db().exec(
            "INSERT INTO cust (客户名称, 客户编号, 送货地址) VALUES ('甲公司', 'K1', '杭州'), "
            "('乙公司', 'K2', '宁波')");
        db().exec("INSERT INTO gys (编号, 名称) VALUES ('G1', '钢厂')");
        db().exec(
            "INSERT INTO sp (商品编号, 名称, 售价, 进价) VALUES ('P1', '阀门', 10, 6), "
            "('P2', '弯头', 3, 2)");
        MessageBoxes::startRecording(true);
        MessageBoxes::clearRecorded();
    }
    void cleanup() {
        MessageBoxes::stopRecording();
        m_ctx = nullptr;
        m_f.reset();
    }

    // Search on every keystroke, a new customer typed cell by cell with Enter, saved with Alt+S,
    // the window closed with Esc.
    void customerTypedInByKeyboard() {
        std::unique_ptr<MasterListWindow> w(MasterDataWindows::customers(*m_ctx, nullptr));
        QVERIFY(test::ScreenFixture::show(w.get(), w->size()));
        QCOMPARE(QApplication::focusWidget(), w->searchBox());
        QCOMPARE(w->grid()->rowCount(), 2);
        type("宁");
        QCOMPARE(w->grid()->rowCount(), 1);
        press(Qt::Key_Backspace);
        QCOMPARE(w->grid()->rowCount(), 2);

        press(Qt::Key_A, Qt::AltModifier);  // 增加&A
        QVERIFY(w->isEditing());
        QCOMPARE(w->grid()->currentRow(), 2);
        QCOMPARE(w->grid()->currentField(), QStringLiteral("客户编号"));
        const QList<std::pair<QString, QString>> cells = {
            {"客户编号", "K3"}, {"客户名称", "丙公司"}, {"联系人", "王"}, {"联系电话", "0571-1"}};
        for (const auto& [field, text] : cells) {
            QCOMPARE(w->grid()->currentField(), field);
            type(text);
            press(Qt::Key_Return);
        }
        QCOMPARE(w->grid()->currentField(), QStringLiteral("手机"));
        press(Qt::Key_S, Qt::AltModifier);  // 保存&S
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("资料已保存!"));
        QVERIFY(!w->isEditing());
        QCOMPARE(db().scalar("SELECT 联系人 || 联系电话 FROM cust WHERE 客户名称 = '丙公司' AND "
                             "客户编号 = 'K3'")
                     .toString(),
                 QStringLiteral("王0571-1"));
        QCOMPARE(count("SELECT COUNT(*) FROM cust"), 3);

        // Typing into the read-only list changes nothing.
        w->grid()->view()->setFocus();
        w->grid()->setCurrent(0, "客户名称");
        type("X");
        press(Qt::Key_Return);
        QCOMPARE(count("SELECT COUNT(*) FROM cust WHERE 客户名称 = '甲公司'"), 1);

        press(Qt::Key_Escape);
        QVERIFY(!w->isVisible());
    }

    // Enter past the last column of the last row appends a row to type on; what is left empty
    // is not stored, a name left empty is refused and nothing of the save is written.
    void enterAppendsRowsAndEmptyNamesAreRefused() {
        std::unique_ptr<MasterListWindow> w(MasterDataWindows::customers(*m_ctx, nullptr));
        QVERIFY(test::ScreenFixture::show(w.get(), w->size()));
        press(Qt::Key_E, Qt::AltModifier);  // 修改&E
        w->grid()->setCurrent(1, "备注");
        type("老客户");
        press(Qt::Key_Return);
        QCOMPARE(w->grid()->rowCount(), 3);
        QCOMPARE(w->grid()->currentRow(), 2);
        type("K4");
        press(Qt::Key_Return);
        press(Qt::Key_S, Qt::AltModifier);
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("客户名称不能为空!"));
        QCOMPARE(count("SELECT COUNT(*) FROM cust WHERE 备注 = '老客户'"), 0);
        QVERIFY(w->isEditing());
        w->grid()->setCurrent(2, "客户名称");
        type("丁公司");
        press(Qt::Key_Tab);
        press(Qt::Key_S, Qt::AltModifier);
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("资料已保存!"));
        QCOMPARE(count("SELECT COUNT(*) FROM cust WHERE 备注 = '老客户'"), 1);
        QCOMPARE(count("SELECT COUNT(*) FROM cust WHERE 客户编号 = 'K4'"), 1);
    }

    void customerDeletedByKeyboardOnlyWhenFree() {
        db().exec(
            "INSERT INTO cust (客户名称, FatherId) SELECT '甲分店', psid FROM cust WHERE "
            "客户名称 = '甲公司'");
        std::unique_ptr<MasterListWindow> w(MasterDataWindows::customers(*m_ctx, nullptr));
        QVERIFY(test::ScreenFixture::show(w.get(), w->size()));
        type("甲公司");
        press(Qt::Key_Return);  // into the list
        QCOMPARE(QApplication::focusWidget(), w->grid()->view());
        press(Qt::Key_D, Qt::AltModifier);  // 删除&D
        QCOMPARE(MessageBoxes::recorded().at(0).text,
                 QStringLiteral("您是否真的要删除这笔客户记录吗?"));
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("该客户下有下级客户,不能删除该客户"));
        QCOMPARE(count("SELECT COUNT(*) FROM cust"), 3);
        w->searchBox()->setFocus();
        w->searchBox()->selectAll();
        type("乙");
        press(Qt::Key_Down);
        press(Qt::Key_D, Qt::AltModifier);
        QCOMPARE(count("SELECT COUNT(*) FROM cust WHERE 客户名称 = '乙公司'"), 0);
        QCOMPARE(w->grid()->rowCount(), 0);
    }

    void supplierWindowByKeyboard() {
        std::unique_ptr<MasterListWindow> w(MasterDataWindows::suppliers(*m_ctx, nullptr));
        QVERIFY(test::ScreenFixture::show(w.get(), w->size()));
        QCOMPARE(w->windowTitle(), QStringLiteral("供应商资料"));
        press(Qt::Key_A, Qt::AltModifier);
        for (const char* text : {"G2", "铜厂", "0574-8"}) {
            type(QString::fromUtf8(text));
            press(Qt::Key_Return);
        }
        // Closing writes what was typed.
        press(Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QCOMPARE(db().scalar("SELECT 电话 FROM gys WHERE 名称 = '铜厂'").toString(),
                 QStringLiteral("0574-8"));

        w.reset(MasterDataWindows::suppliers(*m_ctx, nullptr));
        QVERIFY(test::ScreenFixture::show(w.get(), w->size()));
        type("铜");
        QCOMPARE(w->grid()->rowCount(), 1);
        press(Qt::Key_Return);
        press(Qt::Key_D, Qt::AltModifier);
        QCOMPARE(MessageBoxes::recorded().last().text,
                 QStringLiteral("您是否真的要删除这笔供应商记录吗?"));
        QCOMPARE(count("SELECT COUNT(*) FROM gys"), 1);

        // A row that cannot be saved: Esc says why and asks; staying keeps the row to mend,
        // leaving drops it.
        press(Qt::Key_A, Qt::AltModifier);
        type("G3");
        press(Qt::Key_Return);
        MessageBoxes::setAnswer(false);
        press(Qt::Key_Escape);
        QVERIFY(w->isVisible());
        const auto& boxes = MessageBoxes::recorded();
        QCOMPARE(boxes.at(boxes.size() - 2).text, QStringLiteral("供应商名称不能为空!"));
        QCOMPARE(boxes.last().text,
                 QStringLiteral("修改的资料没有保存，是否放弃这些修改并关闭窗口?"));
        MessageBoxes::setAnswer(true);
        press(Qt::Key_Escape);
        QVERIFY(!w->isVisible());
        QCOMPARE(count("SELECT COUNT(*) FROM gys WHERE 编号 = 'G3'"), 0);
    }

    // Kinds on the left, entries on the right: Enter goes from a kind to its entries, entries
    // are typed one after another with Enter, each written as it is left.
    void basicDataTypedByKeyboard() {
        QDialog host;
        auto* editor = new BasicDataEditor(*m_ctx, &host);
        auto* lay = new QVBoxLayout(&host);
        lay->addWidget(editor);
        host.resize(700, 480);
        QVERIFY(test::ScreenFixture::show(host, host.size()));
        editor->kindsGrid()->view()->setFocus();
        QCOMPARE(editor->currentKind(), QStringLiteral("送货车牌"));
        press(Qt::Key_Down);
        QCOMPARE(editor->currentKind(), QStringLiteral("开票方式"));
        press(Qt::Key_Up);
        press(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), editor->entriesGrid()->view());
        press(Qt::Key_A, Qt::AltModifier);  // 增加选择项&A
        type("浙A12345");
        press(Qt::Key_Return);
        QCOMPARE(editor->entriesGrid()->rowCount(), 2);
        type("浙B6");
        press(Qt::Key_Return);
        type("浙A12345");
        press(Qt::Key_Return);
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("“浙A12345”已经在列表中!"));
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM zlmc WHERE ZID = 1").toInt(), 2);

        press(Qt::Key_Escape);  // leaves the refused entry
        editor->entriesGrid()->setCurrent(0);
        press(Qt::Key_D, Qt::AltModifier);  // 删除&D, without a question
        QCOMPARE(db().scalar("SELECT 名称 FROM zlmc WHERE ZID = 1").toString(),
                 QStringLiteral("浙B6"));
        press(Qt::Key_S, Qt::AltModifier);
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("资料已保存!"));

        // A kind the program reads keeps its name.
        press(Qt::Key_Left);
        press(Qt::Key_E, Qt::AltModifier);  // 修改&E on the kind
        type("车");
        press(Qt::Key_Return);
        QCOMPARE(MessageBoxes::last().text,
                 QStringLiteral("“送货车牌”是程序使用的资料类别，不能改名!"));
        QVERIFY(BasicLists(db()).kindId("送货车牌"));
    }

    // The selection dialog: a scanned code leaves one row and Enter ticks it; Space and Enter
    // tick in the list; Alt+T adds, Esc closes and leaves no tick behind.
    void pickerByKeyboard() {
        PricePicker picker(db(), Products::PriceList::Customer);
        PickerDialog::Config config;
        config.title = "选择客户";
        config.searchLabel = "客户查询";
        config.columns = {{"客户编号", {}, 0}, {"客户名称", {}, 0}};
        config.confirm = [&picker]() -> Outcome<QString> {
            const auto r = picker.confirm("P1");
            if (!r) return r.refusal();
            return PricePicker::confirmation(r.value());
        };
        int added = 0;
        config.added = [&added] { ++added; };
        PickerDialog dialog(*m_ctx, picker.list(), config);
        QVERIFY(test::ScreenFixture::show(dialog, dialog.size()));
        QCOMPARE(QApplication::focusWidget(), dialog.searchBox());
        type("K2");
        QCOMPARE(dialog.grid()->rowCount(), 1);
        press(Qt::Key_Return);
        QVERIFY(dialog.model()->isTicked(0));
        QCOMPARE(dialog.searchBox()->selectedText(), QStringLiteral("K2"));
        press(Qt::Key_T, Qt::AltModifier);  // 确定&T
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("资料已加入!"));
        QCOMPARE(added, 1);
        QCOMPARE(db().scalar("SELECT 客户名称 FROM khdj").toString(), QStringLiteral("乙公司"));

        press(Qt::Key_Backspace);
        QCOMPARE(dialog.grid()->rowCount(), 2);
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), dialog.grid()->view());
        press(Qt::Key_Return);  // ticks 甲公司, moves on
        press(Qt::Key_Space);   // ticks 乙公司
        QCOMPARE(picker.list().tickedCount(), 2);
        press(Qt::Key_Space);
        QCOMPARE(picker.list().tickedCount(), 1);
        press(Qt::Key_Space);
        press(Qt::Key_T, Qt::AltModifier);
        QCOMPARE(MessageBoxes::last().text,
                 QStringLiteral("资料已加入!\r新加入1个，1个已有价格，没有重复加入。"));
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM khdj").toInt(), 2);

        dialog.toggleAll();
        QCOMPARE(dialog.selectAllButton()->text(), QStringLiteral("反选"));
        QCOMPARE(picker.list().tickedCount(), 2);
        press(Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(picker.list().tickedCount(), 0);
    }

    // The catalogue's customer-price tab opens the customer picker (its edit button, the menu
    // entry, a double click); what the picker adds shows in the tab at once.
    void cataloguePriceTabOpensThePicker() {
        ProductCatalogue catalogue(*m_ctx);
        QVERIFY(test::ScreenFixture::show(catalogue, catalogue.size()));
        catalogue.productGrid()->setCurrent(0);
        QCOMPARE(catalogue.currentCode(), QStringLiteral("P1"));
        DataGrid* prices = catalogue.priceGrid(Products::PriceList::Customer);
        QCOMPARE(prices->rowCount(), 0);
        withModal([&] { emit prices->editButtonClicked(0, "客户编号"); },
                  [&](QWidget* dialog) {
                      QCOMPARE(dialog->windowTitle(), QStringLiteral("选择客户"));
                      type("甲");
                      press(Qt::Key_Return);
                      press(Qt::Key_T, Qt::AltModifier);
                      QCOMPARE(prices->rowCount(), 1);
                      press(Qt::Key_Escape);
                  });
        QCOMPARE(prices->value(0, "客户名称").toString(), QStringLiteral("甲公司"));
    }

    void windowsFitTheScreen() {
        std::unique_ptr<MasterListWindow> customers(MasterDataWindows::customers(*m_ctx, nullptr));
        checkFits(customers.get(), "customers");
        std::unique_ptr<MasterListWindow> suppliers(MasterDataWindows::suppliers(*m_ctx, nullptr));
        checkFits(suppliers.get(), "suppliers");
        QDialog host;
        (new QVBoxLayout(&host))->addWidget(new BasicDataEditor(*m_ctx, &host));
        checkFits(&host, "basic-data");
        for (const auto& [name, open] : QList<std::pair<QString, std::function<void()>>>{
                 {"customer-picker",
                  [&] {
                      PickerDialogs::prices(*m_ctx, nullptr, Products::PriceList::Customer, "P1");
                  }},
                 {"supplier-picker",
                  [&] {
                      PickerDialogs::prices(*m_ctx, nullptr, Products::PriceList::Supplier, "P1");
                  }},
                 {"purchase-picker",
                  [&] { PickerDialogs::purchaseProducts(*m_ctx, nullptr, "钢厂", "JH1"); }},
                 {"order-picker", [&] { PickerDialogs::orderProducts(*m_ctx, nullptr, "DD1"); }}})
            withModal(open, [name = name](QWidget* dialog) { checkFits(dialog, name); });
    }
};

QTEST_MAIN(TestMasterWindows)
#include "tst_master_windows.moc"
