// The order window by keyboard: a clerk makes an order, types its header and Enters through it,
// scans and types its lines, uses the pick lists, clears a cell, drops a typing with Esc, audits
// the order (which then takes no more products and loses no lines), finds it again on the records
// tab and enters its finishing day there, and prints it through the "打印&P" menu.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "../report/ReportTestUtil.h"
#include "ScreenFixture.h"
#include "orders/OrderWindow.h"
#include "report/Report.h"
#include "widgets/DataGrid.h"

using namespace dd;
using namespace dd::test;

namespace {

void addEntry(Database& db, const QString& kind, const QString& name) {
    const QVariant zid =
        db.scalar("SELECT zid FROM zllb WHERE 资料类别 = :k", {{QStringLiteral("k"), kind}});
    QVERIFY2(zid.isValid(), qPrintable(kind));
    db.exec("INSERT INTO zlmc (ZID, 名称) VALUES (:z, :m)",
            {{QStringLiteral("z"), zid}, {QStringLiteral("m"), name}});
}

}  // namespace

class TestOrderWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init() {
        m_f = std::make_unique<ScreenFixture>(Session{"小王", "操作"});
        Database& db = m_f->db();
        addProducts(db, {SeedProduct("6901234500011", "球阀", 30, 10, "QF"),
                         SeedProduct("6901234500028", "闸阀", 20, 0, "ZF"),
                         SeedProduct("6901234500035", "蝶阀", 25, 0, "DF")});
        db.exec("UPDATE sp SET 进价 = 12.5 WHERE 商品编号 = '6901234500011'");
        addCustomer(db, QStringLiteral("甲公司"));
        addEntry(db, QStringLiteral("口径"), QStringLiteral("DN50"));
        addEntry(db, QStringLiteral("口径"), QStringLiteral("DN80"));
        addEntry(db, QStringLiteral("颜色"), QStringLiteral("红"));
        addEntry(db, QStringLiteral("城市"), QStringLiteral("上海"));
        m_w = std::make_unique<OrderWindow>(m_f->ctx());
        m_w->setPreviewHandler([this](const report::Report& r) { m_previews << r; });
        QVERIFY(ScreenFixture::show(m_w.get()));
        m_boxes = std::make_unique<BoxAnswerer>(Qt::Key_Return);
    }
    void cleanup() {
        ScreenFixture::screenshot(m_w.get(), QStringLiteral("order-") +
                                                 QString::fromLatin1(QTest::currentTestFunction()));
        m_boxes.reset();
        m_w.reset();
        m_previews.clear();
        m_f.reset();
    }

    void fitsTheSmallestScreen() {
        QVERIFY(m_w->minimumSizeHint().width() <= 1366);
        QVERIFY(m_w->minimumSizeHint().height() <= 768);
        QVERIFY(m_w->width() <= 1366 && m_w->height() <= 768);
        for (QPushButton* b : m_w->findChildren<QPushButton*>())
            if (b->isVisible())
                QVERIFY2(m_w->rect().contains(QRect(b->mapTo(m_w.get(), QPoint()), b->size())),
                         qPrintable(b->text()));
        // The trade captions of the lines.
        DataGrid* g = m_w->lines();
        const std::pair<const char*, const char*> captions[] = {
            {"类别", "规格"}, {"规格型号", "型号"}, {"纸质", "口径"}, {"合同货号", "连接方式"},
            {"产地", "颜色"}, {"数量", "订单数量"}, {"售价", "单价"}, {"工作压力", "工作压力"}};
        for (const auto& [field, caption] : captions)
            QCOMPARE(g->caption(QString::fromUtf8(field)), QString::fromUtf8(caption));
        QVERIFY(!g->isColumnVisible(QStringLiteral("发往地址")));
        QVERIFY(!g->isColumnVisible(QStringLiteral("订单日期")));
        QVERIFY(m_w->recordLines()->isColumnVisible(QStringLiteral("剩余数量")));
        QVERIFY(!g->isColumnVisible(QStringLiteral("剩余数量")));
        // Nothing to edit before an order is made.
        QVERIFY(m_w->currentNumber().isEmpty());
        QVERIFY(!m_w->quickEntry()->isEnabled());
    }

    void clerkEntersAnOrder() {
        Database& db = m_f->db();
        press(Qt::Key_A, Qt::AltModifier);  // "增加 &A"
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("DD2026120001"));
        auto* customer = m_w->findChild<QComboBox*>(QStringLiteral("客户名称"));
        QTRY_VERIFY(QApplication::focusWidget() == customer ||
                    QApplication::focusWidget() == customer->lineEdit());
        // Header by Enter: customer, city (a new one), inspector, due date, then the quick entry.
        type(QStringLiteral("甲公司"));
        press(Qt::Key_Return);
        auto* city = m_w->findChild<QComboBox*>(QStringLiteral("仓库名称"));
        QTRY_VERIFY(QApplication::focusWidget() == city ||
                    QApplication::focusWidget() == city->lineEdit());
        type(QStringLiteral("杭州"));
        press(Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(),
                     static_cast<QWidget*>(m_w->findChild<QLineEdit*>(QStringLiteral("工号"))));
        type(QStringLiteral("老李"));
        press(Qt::Key_Return);
        auto* due = m_w->findChild<QDateEdit*>(QStringLiteral("计划完成日期"));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(due));
        press(Qt::Key_Return);
        QTRY_COMPARE(QApplication::focusWidget(), m_w->quickEntry());
        QTRY_COMPARE(db.scalar("SELECT 工号 FROM ddM").toString(), QStringLiteral("老李"));
        QCOMPARE(db.scalar("SELECT 客户名称 FROM ddM").toString(), QStringLiteral("甲公司"));
        QCOMPARE(db.scalar("SELECT 仓库名称 FROM ddM").toString(), QStringLiteral("杭州"));
        // The due date box showed today but was not changed: the order keeps no due date.
        QVERIFY(db.scalar("SELECT 计划完成日期 FROM ddM").isNull());
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM zllb JOIN zlmc ON zlmc.ZID = zllb.zid WHERE "
                           "zllb.资料类别 = '城市' AND zlmc.名称 = '杭州'")
                     .toInt(),
                 1);
        QVERIFY(city->findText(QStringLiteral("杭州")) >= 0);

        // Scans: a new line, then the same line raised; a pinyin typed; a code the catalogue
        // lacks.
        scan("6901234500011");
        scan("6901234500011");
        type("ZF");
        press(Qt::Key_Return);
        type("XX-9");
        press(Qt::Key_Return);
        QTRY_COMPARE(m_w->lines()->rowCount(), 3);
        QVERIFY(waitForNoBox());
        QVERIFY2(m_boxes->seen().isEmpty(), qPrintable(m_boxes->seen().join('\n')));
        QCOMPARE(db.scalar("SELECT 数量 FROM ddD WHERE 商品编号 = '6901234500011'").toDouble(),
                 2.0);
        // The raised line has no 进价 (a new line takes none): 金额 0, as the entry has it.
        QCOMPARE(db.scalar("SELECT 金额 FROM ddD WHERE 商品编号 = '6901234500011'").toDouble(),
                 0.0);
        QCOMPARE(db.scalar("SELECT 名称 FROM ddD WHERE 商品编号 = '6901234500028'").toString(),
                 QStringLiteral("闸阀"));
        QCOMPARE(QApplication::focusWidget(), m_w->quickEntry());

        // Into the grid on the line just entered; Enter through it from 型号: the pick lists
        // offer their basic lists (typing stays free), and 型号 × 数量 × 单价 gives the amount.
        DataGrid* g = m_w->lines();
        press(Qt::Key_Tab);
        QTRY_VERIFY(g->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(g->currentRow(), 2);
        QCOMPARE(g->currentField(), QStringLiteral("数量"));
        g->setCurrent(2, QStringLiteral("规格型号"));
        type("7");
        press(Qt::Key_Return);
        QTRY_COMPARE(g->currentField(), QStringLiteral("单位"));
        press(Qt::Key_Return);  // left as it is
        QTRY_COMPARE(g->currentField(), QStringLiteral("纸质"));
        type("D");
        QWidget* focus = QApplication::focusWidget();
        auto* pick = qobject_cast<QComboBox*>(focus);
        if (!pick && focus) pick = qobject_cast<QComboBox*>(focus->parentWidget());
        QVERIFY(pick);
        QStringList items;
        for (int i = 0; i < pick->count(); ++i)
            items << pick->itemText(i);
        QCOMPARE(items, (QStringList{"DN50", "DN80"}));
        // Alt+Down shows the list and Esc closes it without leaving the cell; typing goes on
        // from the "D" typed, the rest of the completion still marked.
        const QPointer<QComboBox> open = pick;
        press(Qt::Key_Down, Qt::AltModifier);
        QTRY_VERIFY(open && open->view()->isVisible());
        press(Qt::Key_Escape);
        QTRY_VERIFY(open && !open->view()->isVisible());
        QCOMPARE(g->currentField(), QStringLiteral("纸质"));
        QVERIFY(open && open->isVisible());
        type("N80");
        press(Qt::Key_Return);
        QTRY_COMPARE(g->currentField(), QStringLiteral("合同货号"));
        press(Qt::Key_Return);
        QTRY_COMPARE(g->currentField(), QStringLiteral("产地"));
        type(QStringLiteral("蓝"));  // not on the list "颜色": kept, as typed
        press(Qt::Key_Return);
        QTRY_COMPARE(g->currentField(), QStringLiteral("工作压力"));
        press(Qt::Key_Return);
        QTRY_COMPARE(g->currentField(), QStringLiteral("数量"));
        type("10");
        press(Qt::Key_Return);
        QTRY_COMPARE(g->currentField(), QStringLiteral("售价"));
        type("12.5");
        press(Qt::Key_Return);
        QTRY_COMPARE(g->currentField(), QStringLiteral("金额"));
        QVERIFY(waitForNoBox());
        QVERIFY2(m_boxes->seen().isEmpty(), qPrintable(m_boxes->seen().join('\n')));
        QSqlQuery line = db.query(
            "SELECT 规格型号, 纸质, 产地, 数量, 售价, 金额, 剩余数量 FROM ddD "
            "WHERE 商品编号 = 'XX-9'");
        QVERIFY(line.next());
        QCOMPARE(line.value(0).toString(), QStringLiteral("7"));
        QCOMPARE(line.value(1).toString(), QStringLiteral("DN80"));
        QCOMPARE(line.value(2).toString(), QStringLiteral("蓝"));
        QCOMPARE(line.value(3).toDouble(), 10.0);
        QCOMPARE(line.value(4).toDouble(), 12.5);
        QCOMPARE(line.value(5).toDouble(), 875.0);
        QCOMPARE(line.value(6).toDouble(), 10.0);
        line.finish();
        QTRY_COMPARE(g->footerText(QStringLiteral("金额")), QStringLiteral("875.00"));

        // The list opens on the entry the cell holds: Enter there keeps it, Up and Enter
        // choose the one above.
        const auto pickByList = [&](std::optional<Qt::Key> move) {
            g->setCurrent(2, QStringLiteral("纸质"));
            press(Qt::Key_F2);
            const QPointer<QComboBox> box =
                qobject_cast<QComboBox*>(g->view()->indexWidget(g->view()->currentIndex()));
            QVERIFY(box);
            press(Qt::Key_Down, Qt::AltModifier);
            QTRY_VERIFY(box && box->view()->isVisible());
            if (move) press(*move);
            press(Qt::Key_Return);
            QTRY_VERIFY(box && !box->view()->isVisible());
            press(Qt::Key_Return);
            QTRY_COMPARE(g->currentField(), QStringLiteral("合同货号"));
        };
        const auto caliber = [&] {
            return db.scalar("SELECT 纸质 FROM ddD WHERE 商品编号 = 'XX-9'").toString();
        };
        pickByList(std::nullopt);
        QCOMPARE(caliber(), QStringLiteral("DN80"));
        pickByList(Qt::Key_Up);
        QCOMPARE(caliber(), QStringLiteral("DN50"));

        // Esc drops what was typed; Delete empties a cell (the amount then stays as it was).
        g->setCurrent(2, QStringLiteral("数量"));
        type("99");
        press(Qt::Key_Escape);
        QTRY_VERIFY(!g->isEditing());
        QVERIFY(m_w->isVisible());
        QCOMPARE(db.scalar("SELECT 数量 FROM ddD WHERE 商品编号 = 'XX-9'").toDouble(), 10.0);
        g->setCurrent(2, QStringLiteral("售价"));
        press(Qt::Key_Delete);
        QTRY_VERIFY(db.scalar("SELECT 售价 FROM ddD WHERE 商品编号 = 'XX-9'").isNull());
        QCOMPARE(db.scalar("SELECT 金额 FROM ddD WHERE 商品编号 = 'XX-9'").toDouble(), 875.0);
        // A scan into the grid goes to the quick entry, never into the cell.
        g->setCurrent(2, QStringLiteral("数量"));
        scan("6901234500035");
        QTRY_COMPARE(g->rowCount(), 4);
        QCOMPARE(db.scalar("SELECT 数量 FROM ddD WHERE 商品编号 = 'XX-9'").toDouble(), 10.0);

        // "保存 &S" says so; "复制 &C" makes a new order of the same customer and lines.
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        press(Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen(), QStringList{QStringLiteral("订单已保存！")});
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        press(Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen(), QStringList{QStringLiteral("订单已复制")});
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("DD2026120002"));
        QCOMPARE(m_w->lines()->rowCount(), 4);
        QCOMPARE(customer->currentText(), QStringLiteral("甲公司"));
        QCOMPARE(db.scalar("SELECT 工号 FROM ddM WHERE 单据编号 = 'DD2026120002'").toString(),
                 QStringLiteral("小王"));

        // Esc outside a cell closes the window.
        QVERIFY(waitForNoBox());
        m_w->quickEntry()->setFocus();
        press(Qt::Key_Escape);
        QTRY_VERIFY(!m_w->isVisible());
    }

    // Audited: scans, the product picker, line and ticked-line deletion and imports are refused;
    // values stay editable. Only 管理 withdraws the audit or deletes the audited order.
    void auditedOrderTakesNoMoreProducts() {
        Database& db = m_f->db();
        press(Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("DD2026120001"));
        type(QStringLiteral("甲公司"));
        press(Qt::Key_Tab);
        m_w->quickEntry()->setFocus();
        scan("6901234500011");
        scan("6901234500028");
        QTRY_COMPARE(m_w->lines()->rowCount(), 2);

        press(Qt::Key_U, Qt::AltModifier);  // "审核 &U"
        QTRY_COMPARE(m_boxes->seen(), QStringList{QStringLiteral("客户订单已审核!")});
        auto* status = m_w->findChild<QLineEdit*>(QStringLiteral("状态"));
        QTRY_COMPARE(status->text(), QStringLiteral("已审核"));
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        press(Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen(), QStringList{QStringLiteral("此客户订单已审核,不能再审核!")});

        QVERIFY(waitForNoBox());
        m_boxes->clear();
        m_w->quickEntry()->setFocus();
        scan("6901234500035");
        QTRY_COMPARE(m_boxes->seen(), QStringList{QStringLiteral("订单已审核，不能再增加商品!")});
        QVERIFY(waitForNoBox());
        QCOMPARE(m_w->lines()->rowCount(), 2);

        // Ctrl+Delete on a line: asked, answered Yes, refused.
        m_boxes->clear();
        yesTo(QStringLiteral("您确定要删除这笔客户订单产品吗?"));
        m_w->lines()->setCurrent(0, QStringLiteral("数量"));
        m_w->lines()->view()->setFocus();
        press(Qt::Key_Delete, Qt::ControlModifier);
        QTRY_COMPARE(m_boxes->seen().size(), 2);
        QCOMPARE(m_boxes->seen().at(0), QStringLiteral("您确定要删除这笔客户订单产品吗?"));
        QCOMPARE(m_boxes->seen().at(1), QStringLiteral("客户订单已审核,不能删除订单产品!"));
        QVERIFY(waitForNoBox());
        // "全选" then "删除所选产品&Q": refused before asking.
        m_boxes->clear();
        press(Qt::Key_L, Qt::AltModifier);
        QTRY_COMPARE(db.scalar("SELECT COUNT(*) FROM ddD WHERE 选择 = :t", {{"t", true}}).toInt(),
                     2);
        QTRY_COMPARE(m_w->findChild<QPushButton*>(QStringLiteral("tickAll"))->text(),
                     QStringLiteral("反选 &L"));
        QCOMPARE(m_w->lines()->value(0, QStringLiteral("选择")).toString(), QStringLiteral("√"));
        press(Qt::Key_Q, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen(),
                     QStringList{QStringLiteral("订单已审核，要管理员才可以删除！")});
        QVERIFY(waitForNoBox());
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM ddD").toInt(), 2);
        // The values stay editable.
        m_w->lines()->setCurrent(0, QStringLiteral("备注"));
        m_w->lines()->view()->setFocus();
        type(QStringLiteral("加急"));
        press(Qt::Key_Return);
        QTRY_COMPARE(db.scalar("SELECT 备注 FROM ddD ORDER BY ID LIMIT 1").toString(),
                     QStringLiteral("加急"));
        // A clerk neither withdraws the audit nor deletes the order.
        m_boxes->clear();
        press(Qt::Key_F, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen(), QStringList{QStringLiteral("要管理员才可以反审核！")});
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        press(Qt::Key_D, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen(),
                     QStringList{QStringLiteral("订单已审核，要管理员才可以删除！")});
        QVERIFY(waitForNoBox());
        QCOMPARE(db.scalar("SELECT 状态 FROM ddM").toString(), QStringLiteral("已审核"));

        // 管理: the audit withdrawn, the ticked lines deleted after the question.
        m_boxes.reset();
        m_w.reset();
        m_w = std::make_unique<OrderWindow>(
            m_f->context(Session{QStringLiteral("Admin"), QStringLiteral("管理")}));
        QVERIFY(ScreenFixture::show(m_w.get()));
        m_boxes = std::make_unique<BoxAnswerer>(Qt::Key_Return);
        QCOMPARE(m_w->currentNumber(), QStringLiteral("DD2026120001"));  // the newest shows
        press(Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(db.scalar("SELECT COALESCE(状态, '') FROM ddM").toString().isEmpty());
        m_w->lines()->setCurrent(1, QStringLiteral("选择"));
        m_w->lines()->view()->setFocus();
        press(Qt::Key_Space);  // the second line unticked: one tick left from "全选"
        QTRY_COMPARE(db.scalar("SELECT COUNT(*) FROM ddD WHERE 选择 = :t", {{"t", true}}).toInt(),
                     1);
        yesTo(QStringLiteral("您确定要删除所选订单产品吗?"));
        press(Qt::Key_Q, Qt::AltModifier);
        QTRY_COMPARE(db.scalar("SELECT COUNT(*) FROM ddD").toInt(), 1);
        QCOMPARE(m_boxes->seen(), QStringList{QStringLiteral("您确定要删除所选订单产品吗?")});
        QCOMPARE(db.scalar("SELECT 商品编号 FROM ddD").toString(), QStringLiteral("6901234500028"));
    }

    // The records tab: the search narrows on every key, "只显示有剩余数量的订单" hides delivered
    // orders, 实际完成时间 is typed there (a bad day is refused), Enter opens the order.
    void recordsTab() {
        Database& db = m_f->db();
        db.exec(
            "INSERT INTO ddM (单据编号, 日期, 客户名称, 仓库名称, 状态) VALUES "
            "('DD2026110001', :d, '甲公司', '上海', '已审核'), "
            "('DD2026110002', :d, '乙工厂', '杭州', NULL)",
            {{"d", QDate(2026, 11, 5)}});
        db.exec(
            "INSERT INTO ddD (单据编号, 商品编号, 名称, 数量, 送货数量, 剩余数量) VALUES "
            "('DD2026110001', '6901234500011', '球阀', 5, 5, 0), "
            "('DD2026110002', '6901234500028', '闸阀', 4, 1, 3)");
        press(Qt::Key_Tab, Qt::ControlModifier);
        QTRY_COMPARE(m_w->tabs()->currentIndex(), 1);
        auto* search = m_w->findChild<QLineEdit*>(QStringLiteral("orderSearch"));
        QTRY_COMPARE(QApplication::focusWidget(), search);
        DataGrid* records = m_w->records();
        QTRY_COMPARE(records->rowCount(), 2);
        type(QStringLiteral("乙"));
        QTRY_COMPARE(records->rowCount(), 1);
        QCOMPARE(m_w->recordLines()->rowCount(), 1);
        QCOMPARE(m_w->recordLines()->value(0, QStringLiteral("剩余数量")).toDouble(), 3.0);
        press(Qt::Key_Backspace);
        QTRY_COMPARE(records->rowCount(), 2);
        type(QStringLiteral("已审"));
        QTRY_COMPARE(records->rowCount(), 1);
        press(Qt::Key_Backspace);
        press(Qt::Key_Backspace);
        QTRY_COMPARE(records->rowCount(), 2);
        m_w->findChild<QCheckBox*>(QStringLiteral("remainingOnly"))->setChecked(true);
        QTRY_COMPARE(records->rowCount(), 1);
        QCOMPARE(records->value(0, QStringLiteral("单据编号")).toString(),
                 QStringLiteral("DD2026110002"));

        // Enter into the list lands on 实际完成时间: a day is typed and kept, a bad one refused.
        search->setFocus();
        press(Qt::Key_Return);
        QTRY_VERIFY(records->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(records->currentField(), QStringLiteral("实际完成时间"));
        type(QStringLiteral("2026-12-01"));
        press(Qt::Key_Return);
        QTRY_COMPARE(
            db.scalar("SELECT 实际完成时间 FROM ddM WHERE 单据编号 = 'DD2026110002'").toDate(),
            QDate(2026, 12, 1));
        QVERIFY(waitForNoBox());
        QVERIFY2(m_boxes->seen().isEmpty(), qPrintable(m_boxes->seen().join('\n')));
        records->setCurrent(0, QStringLiteral("实际完成时间"));
        type(QStringLiteral("2026-13-45"));
        press(Qt::Key_Return);
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        QVERIFY(m_boxes->seen().first().contains(QStringLiteral("2026-13-45")));
        QVERIFY(waitForNoBox());
        QCOMPARE(db.scalar("SELECT 实际完成时间 FROM ddM WHERE 单据编号 = 'DD2026110002'").toDate(),
                 QDate(2026, 12, 1));

        // Enter on the row opens the order on the entry tab.
        records->setCurrent(0, QStringLiteral("单据编号"));
        records->view()->setFocus();
        press(Qt::Key_Return);
        QTRY_COMPARE(m_w->tabs()->currentIndex(), 0);
        QCOMPARE(m_w->currentNumber(), QStringLiteral("DD2026110002"));
        QCOMPARE(m_w->findChild<QLineEdit*>(QStringLiteral("实际完成时间"))->text(),
                 QStringLiteral("2026-12-01"));
        QCOMPARE(m_w->lines()->rowCount(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), m_w->quickEntry());
    }

    // "打印&P" by keyboard: the menu opens, the customer order previews; the production notice
    // marks the order "已排产"; a line of 数量 5 gives 5 packing labels.
    void printMenu() {
        Database& db = m_f->db();
        press(Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("DD2026120001"));
        type(QStringLiteral("甲公司"));
        press(Qt::Key_Return);
        m_w->quickEntry()->setFocus();
        scan("6901234500011");
        scan("6901234500028");
        QTRY_COMPARE(m_w->lines()->rowCount(), 2);
        db.exec("UPDATE ddD SET 数量 = 5 WHERE 商品编号 = '6901234500011'");

        QStringList menuTexts;
        QTimer::singleShot(300, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* a : menu->actions())
                if (!a->isSeparator()) menuTexts << a->text();
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        press(Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(m_previews.size(), 1);
        QCOMPARE(menuTexts,
                 (QStringList{"打印客户订单", "打印生产通知单", "打印Maront箱单", "打印Ulmar箱单",
                              "打印Pessa箱单", "打印Corvan箱单", "打印Zelmor箱单"}));
        QTemporaryDir dir;
        QVERIFY(m_previews.first().renderToPdf(dir.filePath("order.pdf")));
        const QString text = test::pdfText(dir.filePath("order.pdf"));
        QVERIFY2(text.contains(QStringLiteral("DD2026120001")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("球阀")));

        const auto trigger = [&](const QString& format) {
            for (QAction* a : m_w->printMenu()->actions())
                if (a->objectName() == format) a->trigger();
        };
        trigger(QStringLiteral("生产通知单"));
        QTRY_COMPARE(m_previews.size(), 2);
        QCOMPARE(db.scalar("SELECT 排产 FROM ddM").toString(), QStringLiteral("已排产"));
        QCOMPARE(m_w->findChild<QLineEdit*>(QStringLiteral("排产"))->text(),
                 QStringLiteral("已排产"));
        trigger(QStringLiteral("箱单"));
        QTRY_COMPARE(m_previews.size(), 3);
        QVERIFY(m_previews.last().renderToPdf(dir.filePath("labels.pdf")));
        const QStringList pages = test::pdfPages(dir.filePath("labels.pdf"));
        QCOMPARE(pages.size(), 6);
        QCOMPARE(pages.filter(QStringLiteral("球阀")).size(), 5);
        // A layout the registry lacks is said plainly.
        trigger(QStringLiteral("Zelmor箱单"));
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        QVERIFY(m_boxes->seen().first().contains(QStringLiteral("Zelmor箱单")));
        QCOMPARE(m_previews.size(), 3);
    }

    // "导入客户订单产品&I": the lines of a sheet join the order; a bad sheet is refused plainly and
    // adds nothing.
    void importFromASheet() {
        Database& db = m_f->db();
        QTemporaryDir dir;
        const QString good = dir.filePath("good.csv");
        const QString bad = dir.filePath("bad.csv");
        for (const auto& [path, text] :
             {std::pair{good, QByteArray("商品编号,名称,规格型号,订单数量,单价\n"
                                         "A1,阀门,7,10,12.5\nA2,法兰,,3,\n")},
              {bad, QByteArray("商品编号,订单数量\nA1,10\nA2,很多\n")}}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        QString chosen = good;
        m_w->setFileChooser([&] { return chosen; });
        // No order yet: told to make one first.
        press(Qt::Key_I, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen(),
                     QStringList{QStringLiteral("订单号不能为空，请先按增加按钮！")});
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        press(Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("DD2026120001"));
        // No customer yet.
        press(Qt::Key_I, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen(), QStringList{QStringLiteral("客户名称不能为空！")});
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        type(QStringLiteral("甲公司"));
        press(Qt::Key_I, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen(), QStringList{QStringLiteral("客户订单产品已导入！")});
        QTRY_COMPARE(m_w->lines()->rowCount(), 2);
        QCOMPARE(db.scalar("SELECT 金额 FROM ddD WHERE 商品编号 = 'A1'").toDouble(), 875.0);
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        chosen = bad;
        press(Qt::Key_I, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        QVERIFY2(m_boxes->seen().first().contains(QStringLiteral("很多")),
                 qPrintable(m_boxes->seen().first()));
        QVERIFY(waitForNoBox());
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM ddD").toInt(), 2);
    }

private:
    // The next question is answered Yes (Alt+Y), every box after it with Enter.
    void yesTo(const QString& question) {
        m_boxes->setKey(Qt::Key_Y, Qt::AltModifier);
        auto* t = new QTimer(m_boxes.get());  // ends with the answerer
        connect(t, &QTimer::timeout, this, [this, t, question] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (m_boxes->seen().contains(question) && (!box || box->text() != question)) {
                m_boxes->setKey(Qt::Key_Return);
                t->deleteLater();
            }
        });
        t->setInterval(5);
        t->start();
    }

    std::unique_ptr<ScreenFixture> m_f;
    std::unique_ptr<OrderWindow> m_w;
    std::unique_ptr<BoxAnswerer> m_boxes;
    QList<report::Report> m_previews;
};

QTEST_MAIN(TestOrderWindow)
#include "tst_order_window.moc"
