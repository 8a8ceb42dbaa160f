// The record tab, the batch screen and the modification screen on their main paths.
#include <QAction>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "ScreenFixture.h"
#include "Seed.h"
#include "records/BatchDialog.h"
#include "records/NoteEditDialog.h"
#include "records/RecordListModel.h"
#include "records/RecordsPage.h"
#include "records/StatusWorkflow.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

using namespace dd;

namespace {

// Types text key by key as the keyboard would (also characters no key names).
void type(QWidget* w, const QString& text) {
    // Each character becomes one click, a press and a release, so filters that react per keystroke
    // run once per character.
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace

class TestRecordsPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        // Message boxes are recorded so each test can read the last one's text, caption and icon
        // through MessageBoxes::last().
        MessageBoxes::startRecording(true);
    }
    void cleanupTestCase() { MessageBoxes::stopRecording(); }
    void init();
    void cleanup();

    void typingInSmartQueryNarrowsTheList();
    void badDateShowsAMessageAndKeepsTheList();
    void operatorPaidShowsItsRefusal();
    void deletingALineKeepsTheTotal();
    void lineChangeWritesTheTotal();
    void batchTicksAndSignsBack();
    void modificationScreenRefusesAPrintedNote();

private:
    void open(const Session& session);
    void addNote(const QString& number, const QString& customer, const QString& status,
                 double total);
    QAction* menuAction(QMenu* menu, const QString& caption);

    std::unique_ptr<test::ScreenFixture> m_f;
    std::unique_ptr<RecordsPage> m_page;
};

void TestRecordsPage::init() {
    // Each test starts with a fresh fixture: four notes dated 2026-12-10 with totals 10, 20, 30
    // and 40, summing to 100.
    m_f = std::make_unique<test::ScreenFixture>();
    addNote("2026120001", "甲公司", "已打印", 10);
    addNote("2026120002", "乙公司", "未打印", 20);
    addNote("2026120003", "乙公司", "已签回", 30);
    addNote("2026120004", "丙公司", "已打印", 40);
    // Only the unprinted note 2026120002 has lines, 8 and 12, which add up to its total of 20.
    m_f->db().exec(
        "INSERT INTO shdsp (id, 送货单号, 商品编号, 名称, 规格型号, 数量, 售价, 金额) "
        "VALUES (1, '2026120002', 'A', '螺丝', '1', 1, 8, 8), "
        "(2, '2026120002', 'B', '垫片', '1', 1, 12, 12)");
    // Clearing here means MessageBoxes::last() only sees boxes raised by the current test.
    MessageBoxes::clearRecorded();
}

void TestRecordsPage::open(const Session& session) {
    m_page = std::make_unique<RecordsPage>(m_f->context(session));
    QVERIFY(test::ScreenFixture::show(*m_page));
    // The list must finish loading within 30000 ms and show all four seeded notes before any test
    // steps run.
    QVERIFY(m_page->listModel()->waitUntilLoaded(30000, true));
    QCOMPARE(m_page->recordGrid()->rowCount(), 4);
}

void TestRecordsPage::cleanup() {
    // When DD_SCREENSHOT_DIR is set, the page is saved as records-<test name>.png before it is
    // torn down.
    if (m_page && !qEnvironmentVariableIsEmpty("DD_SCREENSHOT_DIR"))
        m_page->grab().save(qEnvironmentVariable("DD_SCREENSHOT_DIR") + "/records-" +
                            QTest::currentTestFunction() + ".png");
    // The page is released before the fixture whose context it was created from.
    m_page.reset();
    m_f.reset();
}

void TestRecordsPage::addNote(const QString& number, const QString& customer, const QString& status,
                              double total) {
    test::seed::note(m_f->db(), number, customer, status, total, QDate(2026, 12, 10));
}

QAction* TestRecordsPage::menuAction(QMenu* menu, const QString& caption) {
    // Captions must match exactly, including the & mnemonic, and nullptr is returned when no
    // action matches.
    for (QAction* a : menu->actions())
        if (a->text() == caption) return a;
    return nullptr;
}

void TestRecordsPage::typingInSmartQueryNarrowsTheList() {
    open(Session{"Admin", "管理"});
    DataGrid* grid = m_page->recordGrid();
    // The footer sums all four totals: 10+20+30+40 = 100.00.
    QCOMPARE(grid->footerText("总金额"), QStringLiteral("100.00"));
    QCOMPARE(grid->caption("录入人员"), QStringLiteral("开单人员"));
    QCOMPARE(grid->caption("收款方式"), QStringLiteral("付款方式"));

    QLineEdit* box = m_page->filterBox("智能查询");
    box->setFocus();
    type(box, "乙");
    // Both 乙公司 notes remain, 20+30 = 50.00, with the higher number 2026120003 listed first.
    QTRY_COMPARE(grid->rowCount(), 2);
    QTRY_COMPARE(grid->footerText("总金额"), QStringLiteral("50.00"));
    QCOMPARE(grid->value(0, "送货单号").toString(), QStringLiteral("2026120003"));
    // Another box narrows further.
    type(m_page->filterBox("状态"), "未");
    // Only 2026120002 is both 乙 and 未打印, and it becomes the current note, so its two lines show
    // with 8+12 = 20.00.
    QTRY_COMPARE(grid->rowCount(), 1);
    // The lines follow the focused note.
    QTRY_COMPARE(m_page->lineGrid()->rowCount(), 2);
    QCOMPARE(m_page->lineGrid()->footerText("金额"), QStringLiteral("20.00"));
    // A product search replaces the filter result.
    type(m_page->productBox(), "螺");
    QTRY_COMPARE(grid->value(0, "送货单号").toString(), QStringLiteral("2026120002"));
    QCOMPARE(grid->rowCount(), 1);
    QTest::keyClick(m_page->filterBox("状态"), Qt::Key_Backspace);
    // Removing the 未 from the 状态 box makes the filter boxes apply again: "乙" alone gives two
    // notes.
    QTRY_COMPARE(grid->rowCount(), 2);  // the filter decides again: "乙" alone
}

void TestRecordsPage::badDateShowsAMessageAndKeepsTheList() {
    open(Session{"Admin", "管理"});
    type(m_page->filterBox("日期从"), "2026-12-01");
    // "2026-12-3x" is not a date, so a message names the 日期到 field and the list keeps its four
    // rows.
    type(m_page->filterBox("日期到"), "2026-12-3x");
    QTRY_VERIFY(m_page->messageLabel()->isVisible());
    QVERIFY(m_page->messageLabel()->text().contains("日期到"));
    QCOMPARE(m_page->recordGrid()->rowCount(), 4);
    QTest::keyClick(m_page->filterBox("日期到"), Qt::Key_Backspace);
    // Backspace and "1" turn the box into 2026-12-31, a valid range that covers every note dated
    // 12-10, so the message hides.
    type(m_page->filterBox("日期到"), "1");
    QTRY_VERIFY(!m_page->messageLabel()->isVisible());
    QCOMPARE(m_page->recordGrid()->rowCount(), 4);
}

void TestRecordsPage::operatorPaidShowsItsRefusal() {
    open(Session{"小王", "操作"});
    m_page->recordGrid()->setCurrent(0);
    // Row 0 is the highest number, 2026120004, a printed note.
    QCOMPARE(m_page->currentNumber(), QStringLiteral("2026120004"));
    QAction* paid = menuAction(m_page->statusMenu(), "已收款 &S");
    QVERIFY(paid);
    paid->trigger();
    const auto box = MessageBoxes::last();
    QCOMPARE(box.text, QStringLiteral("管理或财务权限才能将送货单改为已收款状态,!"));
    QCOMPARE(box.caption, QStringLiteral("信息"));
    QCOMPARE(box.icon, Refusal::Icon::Warning);
    // The refused change leaves the status as 已打印.
    QCOMPARE(m_f->db().scalar("SELECT 状态 FROM shd WHERE 送货单号 = '2026120004'").toString(),
             QStringLiteral("已打印"));
    // What an operator may do: sign back.
    menuAction(m_page->statusMenu(), "已签回 &Q")->trigger();
    QCOMPARE(m_f->db().scalar("SELECT 签回人员 FROM shd WHERE 送货单号 = '2026120004'").toString(),
             QStringLiteral("小王"));
}

void TestRecordsPage::deletingALineKeepsTheTotal() {
    open(Session{"小王", "操作"});
    // With the newest first, rows 0..3 are 2026120004..2026120001, so row 2 is 2026120002.
    m_page->recordGrid()->setCurrent(2);
    QCOMPARE(m_page->currentNumber(), QStringLiteral("2026120002"));
    QTRY_COMPARE(m_page->lineGrid()->rowCount(), 2);
    m_page->lineGrid()->setCurrent(0);
    menuAction(m_page->lineMenu(), "删除")->trigger();
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("您真的要删除这个商品吗?"));
    // One of the two lines is gone, yet the stored note total stays 20.
    QCOMPARE(m_page->lineGrid()->rowCount(), 1);
    QCOMPARE(m_f->db().scalar("SELECT 总金额 FROM shd WHERE 送货单号 = '2026120002'").toDouble(),
             20.0);
    // A printed note's lines stay.
    m_page->recordGrid()->setCurrent(0);
    // 2026120004 has no lines, and 修改 on a printed note is refused.
    QTRY_COMPARE(m_page->lineGrid()->rowCount(), 0);
    menuAction(m_page->lineMenu(), "修改")->trigger();
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("送货单不是未打印状态，不能再修改!"));
}

void TestRecordsPage::lineChangeWritesTheTotal() {
    open(Session{"小王", "操作"});
    m_page->recordGrid()->setCurrent(2);
    QTRY_COMPARE(m_page->lineGrid()->rowCount(), 2);
    m_page->lineGrid()->setCurrent(0, "数量");
    menuAction(m_page->lineMenu(), "修改")->trigger();
    QAbstractItemModel* shown = m_page->lineGrid()->view()->model();
    const int qty = m_page->lineGrid()->columnOf("数量");
    QVERIFY(shown->setData(shown->index(0, qty), "3", Qt::EditRole));
    // 规格型号 1 × 3 × 8, and the note's total from its lines at once.
    QTRY_COMPARE(
        m_f->db().scalar("SELECT 总金额 FROM shd WHERE 送货单号 = '2026120002'").toDouble(), 36.0);
    QTRY_COMPARE(m_page->lineGrid()->value(0, "金额").toDouble(), 24.0);
    // The list footer becomes 100 − 20 + 36 = 116.00.
    QTRY_COMPARE(m_page->recordGrid()->footerText("总金额"), QStringLiteral("116.00"));
    // Still editable for the next line until the record list is entered.
    QVERIFY(shown->setData(shown->index(1, qty), "2", Qt::EditRole));
    QTRY_COMPARE(
        m_f->db().scalar("SELECT 总金额 FROM shd WHERE 送货单号 = '2026120002'").toDouble(), 48.0);
}

void TestRecordsPage::batchTicksAndSignsBack() {
    open(Session{"小王", "操作"});
    BatchDialog dialog(m_f->context());
    dialog.show();
    QVERIFY(dialog.listModel()->waitUntilLoaded());
    QCOMPARE(dialog.grid()->rowCount(), 4);
    type(dialog.searchBox(), "乙");
    QTRY_COMPARE(dialog.grid()->rowCount(), 2);
    // The select button ticks every shown row and then reads 反选.
    dialog.selectButton()->click();
    QCOMPARE(dialog.selectButton()->text(), QStringLiteral("反选"));
    QTRY_COMPARE(dialog.listModel()->value(0, "选择").toInt(), 1);
    dialog.toggleTick(0);  // 2026120002 (ascending after a search) stays unticked
    for (QAbstractButton* b : dialog.items()->buttons())
        if (b->text() == "已签回") b->setChecked(true);
    if (!qEnvironmentVariableIsEmpty("DD_SCREENSHOT_DIR"))
        dialog.grab().save(qEnvironmentVariable("DD_SCREENSHOT_DIR") + "/batch.png");
    QSignalSpy done(&dialog, &BatchDialog::batchDone);
    dialog.runBatch();
    QCOMPARE(done.size(), 1);
    // Only 2026120003 stays ticked, so only it gets 签回人员 小王; the unticked 2026120002 keeps 未打印.
    QCOMPARE(m_f->db().scalar("SELECT COUNT(*) FROM shd WHERE 签回人员 = '小王'").toInt(), 1);
    QCOMPARE(m_f->db().scalar("SELECT 状态 FROM shd WHERE 送货单号 = '2026120002'").toString(),
             QStringLiteral("未打印"));
    // A refused item: the box, and the ticks are gone.
    dialog.workflow().setTicked("2026120001", true);
    for (QAbstractButton* b : dialog.items()->buttons())
        if (b->text() == "已作废") b->setChecked(true);
    dialog.runBatch();
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("管理权限用户才能将送货单改为已作废状态,!"));
    // Voiding needs the 管理 right, so the operator is refused and every tick is cleared.
    QCOMPARE(dialog.workflow().tickedCount(), 0);
}

void TestRecordsPage::modificationScreenRefusesAPrintedNote() {
    open(Session{"小王", "操作"});
    BasicLists::Snapshot lists;
    NoteEditDialog printed(m_f->context(), "2026120001", lists);
    printed.startEditing();
    // The printed note is refused on entry, and its header panel stays disabled.
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("送货单记录不是未打印状态，不能修改资料!"));
    QVERIFY(!printed.headerPanel()->isEnabled());

    NoteEditDialog dialog(m_f->context(), "2026120002", lists);
    dialog.startEditing();
    QVERIFY(dialog.headerPanel()->isEnabled());
    auto* paid = qobject_cast<QLineEdit*>(dialog.field("已收金额"));
    paid->setFocus();
    type(paid, "25");
    // Paying 25 against a total of 20 shows 20 − 25 = -5 owed.
    QCOMPARE(qobject_cast<QLineEdit*>(dialog.field("欠款金额"))->text(), QStringLiteral("-5"));
    dialog.pickDate(QDate(2026, 12, 1));
    dialog.save();
    if (!qEnvironmentVariableIsEmpty("DD_SCREENSHOT_DIR")) {
        dialog.resize(1000, 680);
        dialog.grab().save(qEnvironmentVariable("DD_SCREENSHOT_DIR") + "/modify.png");
    }
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("资料已保存！"));
    // The picked date is stored as Chinese 年月日 text with a two-digit day, "01".
    QCOMPARE(m_f->db().scalar("SELECT 日期 FROM shd WHERE 送货单号 = '2026120002'").toString(),
             QStringLiteral("2026年12月01日"));
    QCOMPARE(m_f->db().scalar("SELECT 已收金额 FROM shd WHERE 送货单号 = '2026120002'").toDouble(),
             25.0);
}

// A full application is needed, because the page and dialogs are shown as real widgets.
QTEST_MAIN(TestRecordsPage)
#include "tst_records_page.moc"
