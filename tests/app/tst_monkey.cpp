// The monkey: every grid screen gets a seeded stream of random keys, scans, clicks, Enter, Esc and
// Tab, with the program's message boxes answered at random, for a bounded number of events.
// Afterwards the program is alive (an ordinary action still works) and the database consistent.
//
// DD_MONKEY_SEED replays a run (the seed is printed with every failure), DD_MONKEY_EVENTS sets the
// number of events per screen.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "ScreenFixture.h"
#include "admin/BackupDialog.h"
#include "admin/InterfaceSettingsDialog.h"
#include "admin/SystemSettingsDialog.h"
#include "admin/UserManagement.h"
#include "admin/Users.h"
#include "data/Settings.h"
#include "desk/CustomerPanel.h"
#include "desk/DeliveryPickerDialogs.h"
#include "desk/DeskPage.h"
#include "masterdata/BasicDataEditor.h"
#include "masterdata/MasterDataWindows.h"
#include "masterdata/MasterListWindow.h"
#include "masterdata/ProductCatalogue.h"
#include "orders/OrderWindow.h"
#include "orders/OverdueOrdersScreen.h"
#include "purchasing/PurchaseReconciliationScreen.h"
#include "purchasing/PurchaseWindow.h"
#include "purchasing/Purchases.h"
#include "records/NoteEditDialog.h"
#include "report/Report.h"
#include "widgets/DataGrid.h"
#include "widgets/FilterBox.h"

using namespace dd;
using namespace dd::test;

namespace {

quint32 seedOf(const char* screen) {
    const QByteArray given = qgetenv("DD_MONKEY_SEED");
    bool ok = false;
    const quint32 seed = given.toUInt(&ok);
    const quint32 chosen = ok ? seed : QRandomGenerator::global()->generate();
    qInfo("monkey %s: seed %u (DD_MONKEY_SEED=%u replays it)", screen, chosen, chosen);
    return chosen;
}

int eventCount() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("DD_MONKEY_EVENTS", &ok);
    return ok && n > 0 ? n : 400;
}

// One screen's monkey. The screen says where its grid is, which accelerators it offers, which
// codes a scanner would read, and what else can be clicked.
class Monkey {
public:
    Monkey(quint32 seed, QString screen, QWidget* screenWindow)
        : window(screenWindow), m_rng(seed), m_seed(seed), m_screen(std::move(screen)) {
        m_answerer.setInterval(15);
        QObject::connect(&m_answerer, &QTimer::timeout, [this] { answerModal(); });
        m_answerer.start();
    }

    QPointer<QWidget> window;  // the screen (a dialog closed by Esc is replaced by a new one)
    DataGrid* grid = nullptr;
    QList<int> accelerators;    // Alt+letter keys of the screen
    QStringList codes;          // what the scanner reads
    QList<QWidget*> clickable;  // boxes the clerk clicks into
    QTreeWidget* tree = nullptr;
    std::function<void()> afterEvent;  // e.g. reopening a dialog that Esc closed

    void run(int events) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < events; ++i) {
            step();
            if (afterEvent) afterEvent();
            QTest::qWait(1);
        }
        settle();
        qInfo("monkey %s: %d events in %lld ms", qPrintable(m_screen), events, clock.elapsed());
    }

    // Lets the answerer close whatever is still open. A button pressed by its mnemonic clicks a
    // moment later (its pressed look is shown first), so that moment passes first: a save the
    // last event asked for is done before the closing checks, not in the middle of them.
    void settle() {
        QTest::qWait(kButtonClickDelayMs);
        QDeadlineTimer deadline(10000);
        while (QApplication::activeModalWidget() && !deadline.hasExpired())
            QTest::qWait(20);
        if (QWidget* left = QApplication::activeModalWidget())
            qWarning(
                "%s",
                qPrintable(failure(QStringLiteral("still open: %1 %2")
                                       .arg(QString::fromLatin1(left->metaObject()->className()),
                                            left->windowTitle()))));
    }

    QString failure(const QString& what) const {
        return QStringLiteral("%1 (monkey %2, DD_MONKEY_SEED=%3; last events: %4)")
            .arg(what, m_screen)
            .arg(m_seed)
            .arg(m_log.join(QStringLiteral(" ")));
    }

private:
    static constexpr int kButtonClickDelayMs = 150;  // QAbstractButton::animateClick: 100 ms

    int pick(int n) { return int(m_rng.bounded(quint32(n))); }

    void note(const QString& e) {
        m_log << e;
        if (m_log.size() > 40) m_log.removeFirst();
    }

    // The keyboard's widget; when no window is active (the test platform does not always hand
    // activation back after a box), the screen's own focus widget, as a click would make it.
    QWidget* target() {
        if (QWidget* w = keyTarget()) return w;
        if (!window) return nullptr;
        window->activateWindow();
        QWidget* f = window->focusWidget();
        return f ? f : window.data();
    }

    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        if (QWidget* w = target()) QTest::keyClick(w, Qt::Key(k), mods);
    }

    void step() {
        static const QString kChars = QStringLiteral("0123456789.-0123456789abcXYZ 螺丝钉");
        const int roll = pick(100);
        if (roll < 30) {
            const QChar c = kChars.at(pick(int(kChars.size())));
            note(QString(c));
            sendChar(target(), c);
        } else if (roll < 40) {
            // Enter after a pause, so that only a scan is ever read as one.
            QTest::qWait(DataGrid::kScanMaxGapMs + 10);
            note(QStringLiteral("⏎"));
            key(Qt::Key_Return);
        } else if (roll < 48) {
            static const int nav[] = {Qt::Key_Up,   Qt::Key_Down, Qt::Key_Left,   Qt::Key_Right,
                                      Qt::Key_Home, Qt::Key_End,  Qt::Key_PageUp, Qt::Key_PageDown};
            const int k = nav[pick(8)];
            note(QStringLiteral("nav%1").arg(k & 0xff));
            key(k);
        } else if (roll < 53) {
            note(QStringLiteral("Tab"));
            key(pick(4) == 0 ? Qt::Key_Backtab : Qt::Key_Tab);
        } else if (roll < 57) {
            note(QStringLiteral("Esc"));
            key(Qt::Key_Escape);
        } else if (roll < 62) {
            const int k = pick(3) == 0 ? Qt::Key_F2 : pick(2) ? Qt::Key_Delete : Qt::Key_Backspace;
            note(QStringLiteral("key%1").arg(k & 0xff));
            key(k);
        } else if (roll < 70) {
            const QString code = codes.isEmpty() || pick(4) == 0
                                     ? QString::number(6900000000000LL + pick(1000000))
                                     : codes.at(pick(int(codes.size())));
            note(QStringLiteral("scan:") + code);
            for (QChar c : code)
                sendChar(target(), c);
            key(Qt::Key_Return);
        } else if (roll < 84) {
            clickCell(pick(5) == 0);
        } else if (roll < 88) {
            if (!clickable.isEmpty()) {
                QWidget* w = clickable.at(pick(int(clickable.size())));
                if (w->isVisible() && w->isEnabled()) {
                    note(QStringLiteral("click:") + w->objectName());
                    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
                }
            }
        } else if (roll < 92) {
            if (tree && tree->isVisible()) {
                QList<QTreeWidgetItem*> items;
                for (QTreeWidgetItemIterator it(tree); *it; ++it)
                    items << *it;
                if (!items.isEmpty()) {
                    QTreeWidgetItem* item = items.at(pick(int(items.size())));
                    const QRect r = tree->visualItemRect(item);
                    if (r.isValid()) {
                        note(QStringLiteral("tree:") + item->text(0));
                        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, r.center());
                    }
                }
            }
        } else if (roll < 97) {
            if (!accelerators.isEmpty()) {
                const int k = accelerators.at(pick(int(accelerators.size())));
                note(QStringLiteral("Alt+") + QChar(k));
                key(k, Qt::AltModifier);
            }
        } else {
            // A person typing a number into where the cursor is, and Enter.
            const QString number = QString::number(pick(2000) - 100);
            note(QStringLiteral("type:") + number);
            for (QChar c : number) {
                QTest::qWait(DataGrid::kScanMaxGapMs + 5);
                sendChar(target(), c);
            }
            QTest::qWait(DataGrid::kScanMaxGapMs + 10);
            key(Qt::Key_Return);
        }
    }

    void clickCell(bool twice) {
        if (!grid || !grid->isVisible() || grid->rowCount() == 0) return;
        QTableView* view = grid->view();
        const int rows = view->model()->rowCount();
        const int columns = view->model()->columnCount();
        const QModelIndex index = view->model()->index(pick(rows), pick(columns));
        if (view->isColumnHidden(index.column())) return;
        view->scrollTo(index);
        const QRect r = view->visualRect(index);
        if (!r.isValid() || !view->viewport()->rect().contains(r.center())) return;
        note(QStringLiteral("%1cell%2,%3")
                 .arg(twice ? "dbl" : "")
                 .arg(index.row())
                 .arg(index.column()));
        if (twice)
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
        else
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }

    // The clerk answers boxes as they come: Enter, Esc, Yes or No; any other window that opens
    // (a picker, a file dialog) is closed with Esc.
    void answerModal() {
        // A menu opened by a button (a print menu): an entry is chosen, or it is closed. A box
        // opened from the menu is answered first.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu && !qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            const int k = pick(3) == 0 ? Qt::Key_Escape : pick(2) ? Qt::Key_Down : Qt::Key_Return;
            note(QStringLiteral("[menu→%1]").arg(k & 0xff));
            QTest::keyClick(menu, Qt::Key(k));
            return;
        }
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            if (m_returnTo && !QApplication::activeWindow()) m_returnTo->activateWindow();
            m_returnTo = nullptr;
            return;
        }
        if (modal != m_lastModal) {
            m_lastModal = modal;
            if (modal->parentWidget()) m_returnTo = modal->parentWidget()->window();
            static const std::pair<int, Qt::KeyboardModifiers> answers[] = {
                {Qt::Key_Return, Qt::NoModifier},
                {Qt::Key_Escape, Qt::NoModifier},
                {Qt::Key_Y, Qt::AltModifier},
                {Qt::Key_N, Qt::AltModifier}};
            m_answer = qobject_cast<QMessageBox*>(modal) ? answers[pick(4)] : answers[1];
            note(QStringLiteral("[%1→%2]")
                     .arg(QString::fromLatin1(modal->metaObject()->className()))
                     .arg(m_answer.first & 0xff));
        }
        QWidget* f = modal->focusWidget();
        QTest::keyClick(f ? f : modal, Qt::Key(m_answer.first), m_answer.second);
        // A box that refuses Esc (questions without a cancel) is asked again with Enter.
        m_answer = {Qt::Key_Return, Qt::NoModifier};
    }

    QRandomGenerator m_rng;
    quint32 m_seed;
    QString m_screen;
    QTimer m_answerer;
    QPointer<QWidget> m_lastModal;
    QPointer<QWidget> m_returnTo;
    std::pair<int, Qt::KeyboardModifiers> m_answer{Qt::Key_Return, Qt::NoModifier};
    QStringList m_log;
};

// The products every screen starts with: codes that scan, and names and codes that several
// products share (the quick entry then opens the catalogue's pick).
void seedProducts(Database& db) {
    QList<SeedProduct> products;
    for (int i = 0; i < 12; ++i) {
        SeedProduct p(QStringLiteral("69012345%1").arg(10000 + i), QStringLiteral("螺丝%1").arg(i),
                      1.5 + i, 100, QStringLiteral("LS%1").arg(i));
        p.model = i % 3 == 0 ? QStringLiteral("M8×30") : QString::number(i % 4 + 1);
        p.category = i % 2 ? QString::number(i % 3 + 1) : QString();
        if (i % 4 == 0) p.unitCount = 12;
        products << p;
    }
    addProducts(db, products);
}

QStringList productCodes(Database& db) {
    QStringList codes;
    QSqlQuery q = db.forwardQuery(QStringLiteral("SELECT 商品编号 FROM sp"));
    while (q.next())
        codes << q.value(0).toString();
    return codes << QStringLiteral("螺丝") << QStringLiteral("LS1");
}

}  // namespace

class TestMonkey : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void desk();
    void noteModification();
    void catalogue();
    void purchases();
    void purchaseReconciliation();
    void orders();
    void overdueOrders();
    void users();
    void customers();
    void basicData();
    void systemSettings();
    void backup();
    void interfaceSettings();
};

void TestMonkey::desk() {
    ScreenFixture f;
    Database& db = f.db();
    seedProducts(db);
    const qint64 group = addCustomer(db, "华东区");
    const qint64 first = addCustomer(db, "上海五金", "K001", group);
    addCustomer(db, "杭州建材", "K002", group);
    addWorkingLine(db, first, "上海五金", {"6901234510001", "螺丝1", 2, 2.5});
    const auto stock = stockByCode(db);
    const QStringList notes = noteNumbers(db);

    DeskPage page(f.ctx());
    DeliveryPickerDialogs::connectTo(f.ctx(), &page);
    QVERIFY(ScreenFixture::show(&page));
    Monkey m(seedOf("desk"), QStringLiteral("desk"), &page);
    m.grid = page.grid();
    m.tree = page.customerPanel()->tree();
    m.codes = productCodes(db);
    // Q: the quick entry; K: store the note to print later; M: the catalogue (a window of its own,
    // closed again). The print buttons are left out: they would print on this machine's printer.
    m.accelerators = {Qt::Key_Q, Qt::Key_K, Qt::Key_M, Qt::Key_S, Qt::Key_D};
    m.clickable = {page.quickEntryBox(), page.field(QStringLiteral("已收金额")),
                   page.field(QStringLiteral("联系人")), page.customerPanel()->searchBox()};
    m.run(eventCount());

    QVERIFY2(page.isVisible(), qPrintable(m.failure("the desk is gone")));
    const QStringList wrong = inconsistencies(db, stock, notes);
    QVERIFY2(wrong.isEmpty(), qPrintable(m.failure(wrong.join("; "))));
    // Alive: a scan into the quick entry still adds its product.
    QVERIFY(page.customerPanel()->select(first));
    const int before =
        db.scalar(
              "SELECT COALESCE(SUM(数量), 0) FROM cust_sp WHERE 客户名称 = '上海五金' AND "
              "商品编号 = '6901234510005'")
            .toInt();
    page.quickEntryBox()->clear();
    for (QChar c : QStringLiteral("6901234510005"))
        sendChar(page.quickEntryBox(), c);
    QTest::keyClick(page.quickEntryBox(), Qt::Key_Return);
    QTRY_COMPARE(db.scalar("SELECT COALESCE(SUM(数量), 0) FROM cust_sp WHERE 客户名称 = '上海五金' "
                           "AND 商品编号 = '6901234510005'")
                     .toInt(),
                 before + 1);
}

void TestMonkey::noteModification() {
    ScreenFixture f;
    Database& db = f.db();
    seedProducts(db);
    const QString number = QStringLiteral("2026120002");
    addNote(db, number, "乙公司", "未打印",
            {{"6901234510000", "螺丝0", 1, 8, {}, "M8×30"},
             {"6901234510001", "螺丝1", 2, 12, 90, "1"},
             {"6901234510002", "螺丝2", 3, 2.5, {}, "2"},
             {"6901234510003", "螺丝3", 1, 100, {}, ""}});
    const auto stock = stockByCode(db);
    std::unique_ptr<NoteEditDialog> dialog;
    auto open = [&] {
        dialog = std::make_unique<NoteEditDialog>(f.ctx(), number, BasicLists::Snapshot{});
        QVERIFY(ScreenFixture::show(dialog.get(), QSize(1000, 680)));
        press(Qt::Key_E, Qt::AltModifier);
    };
    open();
    Monkey m(seedOf("modification"), QStringLiteral("modification"), dialog.get());
    m.grid = dialog->lineGrid();
    m.codes = productCodes(db);
    m.accelerators = {Qt::Key_E, Qt::Key_S};
    m.clickable = {dialog->field(QStringLiteral("已收金额")),
                   dialog->field(QStringLiteral("备注"))};
    // Esc or 关闭 closes the screen; the clerk opens it again.
    m.afterEvent = [&] {
        if (!dialog->isVisible()) {
            open();
            m.window = dialog.get();
            m.grid = dialog->lineGrid();
            m.clickable = {dialog->field(QStringLiteral("已收金额")),
                           dialog->field(QStringLiteral("备注"))};
        }
    };
    m.run(eventCount());
    // The clerk puts a number into 已收金额 (the monkey may have left letters there) and saves:
    // the note's total follows its lines.
    dialog->startEditing();
    qobject_cast<QLineEdit*>(dialog->field(QStringLiteral("已收金额")))->setText(QString());
    dialog->save();
    m.settle();
    const QStringList wrong = inconsistencies(db, stock, {number});
    QVERIFY2(wrong.isEmpty(), qPrintable(m.failure(wrong.join("; "))));
    // Alive: a quantity typed into the first line is stored.
    dialog->startEditing();
    dialog->lineGrid()->setCurrent(0, QStringLiteral("数量"));
    QTest::keyClick(dialog->lineGrid()->view(), Qt::Key_7);
    QTest::qWait(DataGrid::kScanMaxGapMs + 10);
    QTest::keyClick(
        QApplication::focusWidget() ? QApplication::focusWidget() : dialog->lineGrid()->view(),
        Qt::Key_Return);
    m.settle();
    const qint64 sid = dialog->lineGrid()->value(0, "sid").toLongLong();
    QTRY_COMPARE(db.scalar("SELECT 数量 FROM shdsp WHERE sid = :s", {{"s", sid}}).toDouble(), 7.0);
}

void TestMonkey::catalogue() {
    ScreenFixture f;
    Database& db = f.db();
    seedProducts(db);
    QTemporaryDir exports;
    std::unique_ptr<ProductCatalogue> w;
    auto open = [&] {
        w = std::make_unique<ProductCatalogue>(f.ctx());
        w->setExportFolder(exports.path());
        w->setMode(ProductCatalogue::Mode::Maintenance);
        QVERIFY(ScreenFixture::show(w.get()));
        w->productGrid()->view()->setFocus();
    };
    open();
    Monkey m(seedOf("catalogue"), QStringLiteral("catalogue"), w.get());
    m.grid = w->productGrid();
    m.codes = productCodes(db);
    m.accelerators = {Qt::Key_A, Qt::Key_E, Qt::Key_S, Qt::Key_D, Qt::Key_O,
                      Qt::Key_I, Qt::Key_A, Qt::Key_E, Qt::Key_S};
    m.clickable = {w->searchBox()};
    m.afterEvent = [&] {
        if (!w->isVisible()) {
            open();
            m.window = w.get();
            m.grid = w->productGrid();
            m.clickable = {w->searchBox()};
        }
    };
    m.run(eventCount());
    w->close();
    m.settle();
    // Codes stay unique; a product never ends up without its code.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM (SELECT 商品编号 FROM sp WHERE 商品编号 IS NOT NULL "
                       "AND 商品编号 <> '' GROUP BY 商品编号 HAVING COUNT(*) > 1) d")
                 .toInt(),
             0);
    QVERIFY2(inconsistencies(db, stockByCode(db), {}).isEmpty(), qPrintable(m.failure("notes")));
    // Alive: a search still finds every product holding the text in a searched column (the
    // monkey may have typed it into any of them).
    open();
    w->searchBox()->clear();
    const int products = db.scalar("SELECT COUNT(*) FROM sp").toInt();
    sendChar(w->searchBox(), QChar(0x87BA));  // 螺
    QTRY_COMPARE(w->productGrid()->rowCount(),
                 db.scalar("SELECT COUNT(*) FROM sp WHERE 商品编号 LIKE '%螺%' OR 名称 LIKE '%螺%' "
                           "OR 类别 LIKE '%螺%' OR 规格型号 LIKE '%螺%' OR 单位 LIKE '%螺%' OR "
                           "拼音码 LIKE '%螺%' OR 五笔码 LIKE '%螺%'")
                     .toInt());
    QVERIFY(products >= 0);
}

// A clerk (no 管理 right: booked documents stay) hammering the purchase window. Stock moves only
// by booked documents, once each; no line outlives its document; every amount follows the rule.
void TestMonkey::purchases() {
    ScreenFixture f(Session{QStringLiteral("小王"), QStringLiteral("操作")});
    Database& db = f.db();
    seedProducts(db);
    db.exec("INSERT INTO gys (编号, 名称) VALUES ('G1', '华东五金')");
    const auto stock = stockByCode(db);
    std::unique_ptr<PurchaseWindow> w;
    auto open = [&] {
        w = std::make_unique<PurchaseWindow>(f.ctx());
        QVERIFY(ScreenFixture::show(w.get()));
        w->quickEntry()->setFocus();
    };
    open();
    Monkey m(seedOf("purchases"), QStringLiteral("purchases"), w.get());
    m.grid = w->lines();
    m.codes = productCodes(db);
    m.accelerators = {Qt::Key_A, Qt::Key_A, Qt::Key_C, Qt::Key_S, Qt::Key_D, Qt::Key_U, Qt::Key_P};
    m.clickable = {w->quickEntry()};
    m.afterEvent = [&] {
        if (!w->isVisible()) {
            open();
            m.window = w.get();
            m.grid = w->lines();
            m.clickable = {w->quickEntry()};
        }
    };
    m.run(eventCount());
    w->close();
    m.settle();

    QCOMPARE(db.scalar("SELECT COUNT(*) FROM purD WHERE NOT EXISTS (SELECT 1 FROM purM "
                       "WHERE purM.单据编号 = purD.单据编号)")
                 .toInt(),
             0);
    QHash<QString, double> booked;
    QSqlQuery q = db.query(
        "SELECT purD.商品编号, purD.数量 FROM purD JOIN purM ON purM.单据编号 = purD.单据编号 "
        "WHERE purM.状态 = '已更新'");
    while (q.next())
        booked[q.value(0).toString()] += q.value(1).toDouble();
    const auto after = stockByCode(db);
    for (auto it = stock.begin(); it != stock.end(); ++it)
        QVERIFY2(qAbs(after.value(it.key()) - it.value() - booked.value(it.key())) < 1e-6,
                 qPrintable(m.failure(QStringLiteral("stock of ") + it.key())));
    QSqlQuery lines = db.query("SELECT 数量, 进价, 折扣, 金额 FROM purD");
    while (lines.next())
        QVERIFY2(Purchases::amountOf(lines.value(0), lines.value(1), lines.value(2)) ==
                     lines.value(3).toDouble(),
                 qPrintable(m.failure(QStringLiteral("amount"))));
    // Alive: a new document takes a scan.
    open();
    press(Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(!w->currentNumber().isEmpty());
    w->quickEntry()->setFocus();
    scan(m.codes.first());
    QTRY_COMPARE(w->lines()->rowCount(), 1);
}

// A clerk hammering the order window on both tabs, printing and importing among the keys. No line
// outlives its order, every line's 剩余数量 is 数量 − 送货数量, statuses stay the three words, and
// an audited order keeps its lines (a clerk deletes none of them).
void TestMonkey::orders() {
    ScreenFixture f(Session{QStringLiteral("小王"), QStringLiteral("操作")});
    Database& db = f.db();
    seedProducts(db);
    addCustomer(db, QStringLiteral("华东五金"));
    QTemporaryDir dir;
    const QString sheet = dir.filePath(QStringLiteral("lines.csv"));
    {
        QFile file(sheet);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "商品编号,名称,规格型号,订单数量,单价\n6901234510001,螺丝0,7,10,12.5\nQ9,,,x,\n");
    }
    int previews = 0;
    std::unique_ptr<OrderWindow> w;
    auto open = [&] {
        w = std::make_unique<OrderWindow>(f.ctx());
        w->setPreviewHandler([&](const report::Report&) { ++previews; });
        w->setFileChooser([&] { return previews % 2 ? sheet : QString(); });
        QVERIFY(ScreenFixture::show(w.get()));
        w->quickEntry()->setFocus();
    };
    open();
    Monkey m(seedOf("orders"), QStringLiteral("orders"), w.get());
    const auto aim = [&] {
        m.window = w.get();
        const bool records = w->tabs()->currentIndex() == 1;
        m.grid = records ? w->records() : w->lines();
        m.clickable = {w->quickEntry(), w->findChild<QComboBox*>(QStringLiteral("客户名称")),
                       w->findChild<QLineEdit*>(QStringLiteral("orderSearch")),
                       w->findChild<QCheckBox*>(QStringLiteral("remainingOnly"))};
    };
    aim();
    m.codes = productCodes(db);
    m.accelerators = {Qt::Key_A, Qt::Key_A, Qt::Key_C, Qt::Key_S, Qt::Key_D, Qt::Key_U,
                      Qt::Key_F, Qt::Key_L, Qt::Key_Q, Qt::Key_E, Qt::Key_P, Qt::Key_I};
    // Audited orders and their line counts, to see that none loses a line.
    QHash<QString, int> audited;
    int events = 0;
    m.afterEvent = [&] {
        if (!w->isVisible()) open();
        if (++events % 97 == 0) w->tabs()->setCurrentIndex(1 - w->tabs()->currentIndex());
        aim();
        QSqlQuery q = db.query(
            "SELECT ddM.单据编号, COUNT(ddD.ID) FROM ddM LEFT JOIN ddD ON ddD.单据编号 = "
            "ddM.单据编号 WHERE ddM.状态 = '已审核' GROUP BY ddM.单据编号");
        QHash<QString, int> now;
        while (q.next())
            now.insert(q.value(0).toString(), q.value(1).toInt());
        for (auto it = now.begin(); it != now.end(); ++it)
            if (audited.contains(it.key()))
                QVERIFY2(it.value() >= audited.value(it.key()),
                         qPrintable(m.failure(QStringLiteral("lines of audited ") + it.key())));
        audited = now;
    };
    m.run(eventCount());
    w->close();
    m.settle();

    QCOMPARE(db.scalar("SELECT COUNT(*) FROM ddD WHERE NOT EXISTS (SELECT 1 FROM ddM WHERE "
                       "ddM.单据编号 = ddD.单据编号)")
                 .toInt(),
             0);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM ddD WHERE ABS(COALESCE(剩余数量, 0) - "
                       "(COALESCE(数量, 0) - COALESCE(送货数量, 0))) > 1e-9")
                 .toInt(),
             0);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM ddM WHERE COALESCE(状态, '') NOT IN ('', '已审核', "
                       "'送货完成')")
                 .toInt(),
             0);
    // Alive: a new order takes a scan.
    open();
    press(Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(!w->currentNumber().isEmpty());
    w->quickEntry()->setFocus();
    scan(m.codes.first());
    QTRY_COMPARE(w->lines()->rowCount(), 1);
}

void TestMonkey::purchaseReconciliation() {
    ScreenFixture f;
    Database& db = f.db();
    seedProducts(db);
    db.exec(
        "INSERT INTO purM (单据编号, 日期, 供应商) VALUES ('JH2026120001', :d, '华东五金'), "
        "('JH2026120002', :d, '华东五金二厂'), ('JH2026110001', :e, '华东五金')",
        {{"d", QDate(2026, 12, 10)}, {"e", QDate(2026, 11, 5)}});
    db.exec(
        "INSERT INTO purD (单据编号, 商品编号, 名称, 数量, 进价, 金额) VALUES "
        "('JH2026120001', '6901234510001', '螺栓', 3, 12.5, 37.5), "
        "('JH2026110001', '6901234510001', '螺栓', 1, 12.5, 12.5)");
    QTemporaryDir exports;
    PurchaseReconciliationScreen screen(f.ctx());
    int previews = 0;
    screen.setPreviewHandler([&](const report::Report&) { ++previews; });
    screen.setExportFolder(exports.path());
    screen.setFileOpener([](const QUrl&) { return true; });
    QVERIFY(ScreenFixture::show(&screen, screen.size()));
    Monkey m(seedOf("purchaseReconciliation"), QStringLiteral("purchaseReconciliation"), &screen);
    m.grid = screen.grid();
    m.codes = {QStringLiteral("华东五金"), QStringLiteral("华东%"), QStringLiteral("2026-12-01"),
               QStringLiteral("2026-13-45"), QStringLiteral("螺栓")};
    m.accelerators = {Qt::Key_T, Qt::Key_T, Qt::Key_P, Qt::Key_X};
    m.clickable = {screen.filterBox(QStringLiteral("日期从"))->edit(),
                   screen.filterBox(QStringLiteral("供应商"))->edit(),
                   screen.filterBox(QStringLiteral("产品名称"))->edit()};
    m.afterEvent = [&] {
        if (!screen.isVisible()) QVERIFY(ScreenFixture::show(&screen, screen.size()));
    };
    m.run(eventCount());
    QVERIFY(screen.waitUntilIdle());
    // Alive: with the boxes emptied, every line and the document without lines.
    for (const char* field : {"日期从", "日期到", "供应商", "产品名称"})
        screen.filterBox(QString::fromUtf8(field))->edit()->clear();
    QVERIFY(screen.runReport());
    QVERIFY(screen.waitUntilIdle());
    QCOMPARE(screen.grid()->rowCount(), 3);
    QCOMPARE(screen.grid()->footerText(QStringLiteral("金额")), QStringLiteral("50.00"));
}

void TestMonkey::overdueOrders() {
    ScreenFixture f;
    Database& db = f.db();
    db.exec(
        "INSERT INTO ddM (单据编号, 日期, 客户名称, 计划完成日期, 实际完成时间) VALUES "
        "('DD2026110001', :e, '华东五金', :due, :done), ('DD2026120001', :d, '华东五金二厂', "
        ":due, NULL), ('DD2026120002', :d, NULL, NULL, NULL)",
        {{"d", QDate(2026, 12, 10)},
         {"e", QDate(2026, 11, 5)},
         {"due", QDate(2026, 11, 20)},
         {"done", QDate(2026, 11, 18)}});
    QTemporaryDir exports;
    OverdueOrdersScreen screen(f.ctx());
    screen.setExportFolder(exports.path());
    screen.setFileOpener([](const QUrl&) { return true; });
    QVERIFY(ScreenFixture::show(&screen, screen.size()));
    Monkey m(seedOf("overdueOrders"), QStringLiteral("overdueOrders"), &screen);
    m.grid = screen.grid();
    m.codes = {QStringLiteral("华东五金"), QStringLiteral("华东%"), QStringLiteral("2026-12-01"),
               QStringLiteral("2026-13-45"), QStringLiteral("DD2026")};
    m.accelerators = {Qt::Key_T, Qt::Key_T, Qt::Key_E, Qt::Key_X};
    m.clickable = {screen.filterBox(QStringLiteral("日期从"))->edit(),
                   screen.filterBox(QStringLiteral("日期到"))->edit(),
                   screen.filterBox(QStringLiteral("客户名称"))->edit()};
    m.afterEvent = [&] {
        if (!screen.isVisible()) QVERIFY(ScreenFixture::show(&screen, screen.size()));
    };
    m.run(eventCount());
    QVERIFY(screen.waitUntilIdle());
    // Alive: with the boxes emptied, every order, the early one two days early.
    for (const char* field : {"日期从", "日期到", "客户名称"})
        screen.filterBox(QString::fromUtf8(field))->edit()->clear();
    QVERIFY(screen.runReport());
    QVERIFY(screen.waitUntilIdle());
    QCOMPARE(screen.grid()->rowCount(), 3);
    QCOMPARE(screen.grid()->value(2, QStringLiteral("误期天数")).toDouble(), -2.0);
}

void TestMonkey::users() {
    ScreenFixture f;
    Database& db = f.db();
    for (const char* id : {"小王", "小李", "张会计"})
        QVERIFY(
            Users(db)
                .add({QString::fromUtf8(id), QString(), QStringLiteral("操作"), false}, QString())
                .ok());
    UserManagement screen(f.ctx());
    QVERIFY(ScreenFixture::show(&screen, screen.size()));
    Monkey m(seedOf("users"), QStringLiteral("users"), &screen);
    m.grid = screen.list();
    m.codes = {QStringLiteral("Admin"), QStringLiteral("6901234510001")};
    m.accelerators = {Qt::Key_A, Qt::Key_E, Qt::Key_S, Qt::Key_D};
    m.clickable = {screen.idEdit(), screen.postEdit(), screen.passwordEdit()};
    m.afterEvent = [&] {
        if (!screen.isVisible()) QVERIFY(ScreenFixture::show(&screen, screen.size()));
    };
    m.run(eventCount());
    // A firm never loses its last 管理 user, and IDs stay unique.
    QVERIFY2(db.scalar("SELECT COUNT(*) FROM usertable WHERE 权限 = '管理'").toInt() >= 1,
             qPrintable(m.failure("no 管理 user left")));
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM (SELECT 用户 FROM usertable GROUP BY 用户 HAVING "
                       "COUNT(*) > 1) d")
                 .toInt(),
             0);
    // Alive: the list shows what is stored.
    screen.reload();
    QCOMPARE(screen.list()->rowCount(), db.scalar("SELECT COUNT(*) FROM usertable").toInt());
}

void TestMonkey::customers() {
    ScreenFixture f;
    Database& db = f.db();
    const qint64 group = addCustomer(db, "华东区");
    const qint64 first = addCustomer(db, "上海五金", "K001", group);
    addCustomer(db, "杭州建材", "K002", group);
    addWorkingLine(db, first, "上海五金", {"6901234510001", "螺丝1", 2, 2.5});
    QTemporaryDir exports;
    std::unique_ptr<MasterListWindow> w;
    auto open = [&] {
        w.reset(MasterDataWindows::customers(f.ctx(), nullptr));
        w->setFileOpener([](const QUrl&) { return false; });
        QVERIFY(ScreenFixture::show(w.get(), w->size()));
    };
    open();
    Monkey m(seedOf("customers"), QStringLiteral("customers"), w.get());
    m.grid = w->grid();
    m.codes = {QStringLiteral("K001"), QStringLiteral("上海"), QStringLiteral("新客户")};
    // A: add, E: edit, S: save, D: delete (export and import open file dialogs, closed by Esc).
    m.accelerators = {Qt::Key_A, Qt::Key_E, Qt::Key_S, Qt::Key_D, Qt::Key_A, Qt::Key_E};
    m.clickable = {w->searchBox()};
    m.afterEvent = [&] {
        if (!w->isVisible()) {
            open();
            m.window = w.get();
            m.grid = w->grid();
            m.clickable = {w->searchBox()};
        }
    };
    m.run(eventCount());
    w->close();
    m.settle();
    // The tree stays whole: a customer with sub-customers or working lines is never deleted, so
    // no node is left under a father that is gone, and no working line without its customer.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM cust c WHERE COALESCE(c.FatherId, 0) <> 0 AND NOT "
                       "EXISTS (SELECT 1 FROM cust p WHERE p.psid = c.FatherId)")
                 .toInt(),
             0);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM cust_sp l WHERE NOT EXISTS (SELECT 1 FROM cust c "
                       "WHERE c.psid = l.psid)")
                 .toInt(),
             0);
    // Alive: a search still finds a stored customer by its name.
    open();
    const QString name =
        db.scalar("SELECT 客户名称 FROM cust WHERE psid = :p", {{"p", first}}).toString();
    QVERIFY(!name.isEmpty());
    w->searchBox()->clear();
    for (QChar c : name)
        sendChar(w->searchBox(), c);
    QTRY_VERIFY2(w->grid()->rowCount() >= 1, qPrintable(m.failure("search finds nothing")));
}

void TestMonkey::basicData() {
    ScreenFixture f;
    Database& db = f.db();
    QDialog host;
    auto* editor = new BasicDataEditor(f.ctx(), &host);
    (new QVBoxLayout(&host))->addWidget(editor);
    host.resize(700, 480);
    QVERIFY(ScreenFixture::show(&host, host.size()));
    Monkey m(seedOf("basic data"), QStringLiteral("basic data"), &host);
    m.grid = editor->entriesGrid();
    m.codes = {QStringLiteral("浙A12345"), QStringLiteral("现金"), QStringLiteral("月结")};
    // A: add an entry, E: edit it, D: delete it, S: save.
    m.accelerators = {Qt::Key_A, Qt::Key_E, Qt::Key_D, Qt::Key_S};
    m.clickable = {editor->kindsGrid()->view(), editor->entriesGrid()->view()};
    m.afterEvent = [&] {
        if (!host.isVisible()) QVERIFY(ScreenFixture::show(&host, host.size()));
    };
    m.run(eventCount());
    host.close();
    m.settle();
    // Entries of one kind stay unique and never empty.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM (SELECT ZID, 名称 FROM zlmc GROUP BY ZID, 名称 "
                       "HAVING COUNT(*) > 1) d")
                 .toInt(),
             0);
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM zlmc WHERE 名称 IS NULL OR TRIM(名称) = ''").toInt(),
             0);
    // Alive: the kinds are still listed.
    editor->reload();
    QVERIFY(editor->kindsGrid()->rowCount() > 0);
}

void TestMonkey::systemSettings() {
    ScreenFixture f;
    QTemporaryDir data;
    AppContext& ctx = f.context(ScreenFixture::admin(), data.path());
    Database& db = ctx.db;
    seedProducts(db);
    const qint64 psid = addCustomer(db, "上海五金");
    addWorkingLine(db, psid, "上海五金", {"6901234510001", "螺丝1", 2, 2.5});
    addNote(db, "2026120001", "上海五金", "已打印", {{"6901234510001", "螺丝1", 2, 2.5}});
    std::unique_ptr<SystemSettingsDialog> w;
    QList<QWidget*> boxes;
    auto open = [&] {
        w = std::make_unique<SystemSettingsDialog>(ctx);
        QVERIFY(ScreenFixture::show(w.get()));
        boxes.clear();
        for (const char* column : {"中文名称", "公司地址", "月天格式", "自定格式", "是否生成单号",
                                   "是否删除", "小数位数"})
            boxes << w->editor(QString::fromUtf8(column));
        boxes << w->counterBox() << w->button(QStringLiteral("系统初始化"))
              << w->basicData()->kindsGrid()->view();
    };
    open();
    Monkey m(seedOf("system settings"), QStringLiteral("system settings"), w.get());
    m.grid = w->basicData()->entriesGrid();
    m.codes = {QStringLiteral("杭州恒通"), QStringLiteral("每天从1开始"), QStringLiteral("41")};
    // T: save and close; A, E, D, S: the basic-data editor's buttons.
    m.accelerators = {Qt::Key_T, Qt::Key_A, Qt::Key_E, Qt::Key_D, Qt::Key_S};
    m.clickable = boxes;
    m.afterEvent = [&] {
        if (!w->isVisible()) {
            open();
            m.window = w.get();
            m.grid = w->basicData()->entriesGrid();
            m.clickable = boxes;
        }
    };
    m.run(eventCount());
    w.reset();
    m.settle();
    // One settings row, with a rule the numbering knows, and a prefix when the rule needs one.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM 销货单位").toInt(), 1);
    const Settings settings(db);
    const QString rule = settings.text("月天格式");
    QVERIFY2(QStringList({Settings::ruleMonthly(), Settings::ruleDaily(), Settings::ruleCustom(),
                          Settings::ruleMonthlyRunning()})
                 .contains(rule),
             qPrintable(m.failure("rule " + rule)));
    if (rule == Settings::ruleCustom())
        QVERIFY2(!settings.text("自定格式").trimmed().isEmpty(),
                 qPrintable(m.failure("no prefix")));
    // A reset, if one was answered Yes twice, went the whole way.
    QVERIFY(inconsistencies(db, stockByCode(db), noteNumbers(db)).isEmpty());
    const int customers = db.scalar("SELECT COUNT(*) FROM cust").toInt();
    QVERIFY2(customers == 1 || db.scalar("SELECT COUNT(*) FROM shd").toInt() == 1,
             qPrintable(m.failure("half a reset")));
    // Alive: the screen opens on what is stored.
    open();
    QCOMPARE(qobject_cast<QLineEdit*>(w->editor("中文名称"))->text(), settings.text("中文名称"));
}

void TestMonkey::backup() {
    ScreenFixture f;
    QTemporaryDir data;
    AppContext& ctx = f.context(ScreenFixture::admin(), data.path());
    seedProducts(ctx.db);
    std::unique_ptr<BackupDialog> w;
    auto open = [&] {
        w = std::make_unique<BackupDialog>(ctx);
        w->setFolderChooser([&](const QString&) { return data.filePath("chosen"); });
        QVERIFY(ScreenFixture::show(w.get(), w->sizeHint()));
    };
    open();
    Monkey m(seedOf("backup"), QStringLiteral("backup"), w.get());
    m.afterEvent = [&] {
        if (!w->isVisible()) {
            open();
            m.window = w.get();
        }
        m.clickable = {w->pathBox()};
        m.clickable << w->backupButton();
    };
    m.run(eventCount() / 4);
    w.reset();
    m.settle();
    // Every copy written is a whole database of ours, with nothing half-written beside it.
    for (const QString& folder : {data.filePath("数据备份/20261212"), data.filePath("chosen")}) {
        const QStringList files = QDir(folder).entryList(QDir::Files);
        if (files.isEmpty()) continue;
        QCOMPARE(files, QStringList{QStringLiteral("kxdb.db")});
        auto copy = Database::open(QStringLiteral("sqlite:") + folder + QStringLiteral("/kxdb.db"));
        QCOMPARE(copy->scalar("PRAGMA integrity_check").toString(), QStringLiteral("ok"));
        QCOMPARE(copy->scalar("SELECT COUNT(*) FROM sp").toInt(), 12);
    }
}

void TestMonkey::interfaceSettings() {
    ScreenFixture f;
    Database& db = f.db();
    std::unique_ptr<InterfaceSettingsDialog> w;
    auto open = [&] {
        w = std::make_unique<InterfaceSettingsDialog>(f.ctx());
        QVERIFY(ScreenFixture::show(w.get(), w->sizeHint()));
    };
    open();
    ScreenFixture::screenshot(w.get(), QStringLiteral("interface-settings"));
    QVERIFY(w->sizeHint().width() <= 1366 && w->sizeHint().height() <= 740);
    Monkey m(seedOf("interface settings"), QStringLiteral("interface settings"), w.get());
    m.codes = {QStringLiteral("车号"), QStringLiteral("价格"), QStringLiteral("")};
    // T: save, X: close.
    m.accelerators = {Qt::Key_T, Qt::Key_X};
    m.afterEvent = [&] {
        if (!w->isVisible()) {
            open();
            m.window = w.get();
        }
        m.clickable = {w->captionBox(QStringLiteral("送货车牌")),
                       w->captionBox(QStringLiteral("售价"))};
        m.clickable << w->shownBox(QStringLiteral("数量"));
    };
    m.run(eventCount() / 2);
    w.reset();
    m.settle();
    // One row, and every caption one line of at most 20 characters.
    QCOMPARE(db.scalar("SELECT COUNT(*) FROM setlm").toInt(), 1);
    QSqlQuery q = db.query(QStringLiteral("SELECT * FROM setlm"));
    QVERIFY(q.next());
    for (int i = 0; i < q.record().count(); ++i) {
        const QString v = q.value(i).toString();
        QVERIFY2(v.size() <= 20 && !v.contains(QLatin1Char('\n')),
                 qPrintable(m.failure(q.record().fieldName(i) + QStringLiteral(": ") + v)));
    }
}

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
