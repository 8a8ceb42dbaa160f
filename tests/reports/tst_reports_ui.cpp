// The report screens by keyboard: filters typed, Enter, a report chosen from the menu, the chart,
// the statement settings and print, export; profit, stock alarm and balances.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QChartView>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "../report/ReportTestUtil.h"
#include "TempDatabase.h"
#include "data/AppContext.h"
#include "data/Clock.h"
#include "data/Settings.h"
#include "data/SpreadsheetReader.h"
#include "records/RecordListModel.h"
#include "report/Report.h"
#include "reports/ProfitScreen.h"
#include "reports/StatementSettingsDialog.h"
#include "reports/StatisticsChart.h"
#include "reports/StatisticsScreen.h"
#include "widgets/DataGrid.h"
#include "widgets/FilterBox.h"
#include "widgets/MessageBoxes.h"

using namespace dd;

namespace {

// Keys to whatever has the focus now, as the keyboard delivers them.
QWidget* focused() {
    // Falls back to the active window when no widget has the focus, so a key still reaches the
    // screen.
    QWidget* w = QApplication::focusWidget();
    return w ? w : QApplication::activeWindow();
}

// One key per character; characters beyond ASCII arrive as the text of the key event, as an
// input method delivers them.
void type(const QString& text) {
    // The target is looked up again for each character, so typing follows the focus if a key moves
    // it.
    for (const QChar c : text) {
        QWidget* w = focused();
        // ASCII goes through keyClick with the char, which QTest maps to a key code; for example
        // '2' in "2025-01-01" arrives as Key_2 with text "2".
        if (c.unicode() < 128) {
            QTest::keyClick(w, char(c.unicode()));
            continue;
        }
        // For other characters, such as 甲, the key code is 0 and only the text carries the
        // character; press and release are sent directly, without QTest's key mapping.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

// Sends one key click, with optional modifiers, to an open popup first and otherwise to focused().
void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // An open popup takes the keys (its focused child, such as the list of a drop-down).
    QWidget* popup = QApplication::activePopupWidget();
    // A popup with no focused child gets the key itself; with no popup at all the key goes to
    // focused().
    QWidget* target = popup && popup->focusWidget() ? popup->focusWidget() : popup;
    QTest::keyClick(target ? target : focused(), Qt::Key(key), mods);
}

// Polls ready while processing events for up to ms milliseconds, 20 seconds by default, and
// returns whether it became true in time; background reads on a loaded machine may need the long
// default.
bool waitFor(const std::function<bool()>& ready, int ms = 20000) {
    return QTest::qWaitFor(ready, ms);
}

// The offscreen platform does not give a window its focus back after a popup or a dialog closed
// over it, as a desktop does.
bool backTo(QWidget* window) {
    // Asks for activation, then waits until the window really is active before keys are sent to
    // it.
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Alt + the underlined letter of a button: the button shows itself pressed for a moment and
// then acts; this waits until it has (a loaded machine may take longer than the moment).
void accelerator(int key) {
    // The Alt chord goes through press(), so an open popup would receive it instead of the screen.
    press(key, Qt::AltModifier);
    // A short pause lets the button enter its pressed state before the check below starts.
    QTest::qWait(20);
    // Polls every widget for up to 5 seconds until no button reports isDown().
    const bool released = QTest::qWaitFor(
        [] {
            for (QWidget* w : QApplication::allWidgets())
                if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isDown()) return false;
            return true;
        },
        5000);
    // A timeout only warns, so the assertions that follow decide whether the test fails.
    if (!released) qWarning("a button stayed pressed");
    // One more event pass so whatever the click set off is processed before the caller continues.
    QTest::qWait(1);
}

}  // namespace

// Each test runs against a fresh temporary database filled by init(), builds report screens on
// m_ctx with a fixed clock, and drives them by keys through the helpers above.
class TestReportsUi : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase once, then init before and cleanup after each test slot below.
    void initTestCase();
    void init();
    void cleanup();

    void chooseReportByKeyboardShowsItsColumnsSumsAndChart();
    void enterRunsNothingBeforeAReportAndBadDateIsRefused();
    void dropDownsPickByKeyboard();
    void exportWritesTheShownColumnsUnderTheReportType();
    void statementSettingsPrintAndChartPrint();
    void profitBalancesAndStockAlarm();
    void randomKeysOverTheReportScreens();

private:
    // Adds one delivery note with a single line; quantity must be nonzero, since the line's price
    // is amount divided by quantity.
    void addNote(const QString& number, const QString& customer, const QDate& day,
                 const QString& status, double quantity, double amount,
                 const QString& product = QStringLiteral("螺母"));

    // Recreated in init() for every test, so one test's changes to the data never reach another.
    std::unique_ptr<test::TempDatabase> m_t;
    std::unique_ptr<AppContext> m_ctx;
    // The screens' today: with 2026-12-12, the calendar default 30 days earlier is 2026-11-12.
    FixedClock m_clock{QDate(2026, 12, 12)};
    // Created once for the test object, so exported files from several tests share one folder.
    QTemporaryDir m_exports;
};

void TestReportsUi::initTestCase() {
    // Starts recording message boxes for the whole run, so tests read their text and icon through
    // MessageBoxes::last() and recorded().
    MessageBoxes::startRecording(true);
}

void TestReportsUi::addNote(const QString& number, const QString& customer, const QDate& day,
                            const QString& status, double quantity, double amount,
                            const QString& product) {
    // The header row: 总金额 and 欠款金额 both get the amount, while plate and salesman are fixed.
    m_t->db().exec(
        QStringLiteral("INSERT INTO shd (送货单号, 客户名称, 状态, 日期2, 送货车牌, 业务员, "
                       "总金额, 欠款金额) VALUES (:n, :c, :s, :d, '浙A1', '张三', :a, :a)"),
        {{QStringLiteral("n"), number},
         {QStringLiteral("c"), customer},
         {QStringLiteral("s"), status},
         {QStringLiteral("d"), day},
         {QStringLiteral("a"), amount}});
    // The line always has id 1 and product code P1, with a unit price of amount / quantity: N1's
    // 15.00 over 10 gives 1.5, N2's 9.00 over 4 gives 2.25.
    m_t->db().exec(
        QStringLiteral("INSERT INTO shdsp (id, 送货单号, 商品编号, 名称, 规格型号, 数量, "
                       "售价, 金额, 备注) VALUES (1, :n, 'P1', :p, 'M8', :q, :pr, :a, "
                       "'加急')"),
        {{QStringLiteral("n"), number},
         {QStringLiteral("p"), product},
         {QStringLiteral("q"), quantity},
         {QStringLiteral("pr"), amount / quantity},
         {QStringLiteral("a"), amount}});
}

void TestReportsUi::init() {
    // A fresh database per test.
    m_t = std::make_unique<test::TempDatabase>();
    // The context shares the temporary database and the fixed clock; the session is built from the
    // two given strings.
    m_ctx = std::make_unique<AppContext>(AppContext{
        m_t->db(), Session{QStringLiteral("会计"), QStringLiteral("财务")}, m_clock, {}});
    // Four notes: two for 甲公司 a year apart, one for 乙公司 with status 已收款, and one 已作废 note of
    // 150.00 that the assertions expect to count nowhere; the other amounts add to 15 + 9 + 4.5 =
    // 28.5 and the quantities to 10 + 4 + 3 = 17.
    addNote(QStringLiteral("N1"), QStringLiteral("甲公司"), QDate(2025, 1, 10),
            QStringLiteral("已打印"), 10, 15.00);
    addNote(QStringLiteral("N2"), QStringLiteral("甲公司"), QDate(2026, 1, 15),
            QStringLiteral("已打印"), 4, 9.00, QStringLiteral("螺栓"));
    addNote(QStringLiteral("N3"), QStringLiteral("乙公司"), QDate(2026, 1, 20),
            QStringLiteral("已收款"), 3, 4.50);
    addNote(QStringLiteral("N4"), QStringLiteral("乙公司"), QDate(2026, 1, 21),
            QStringLiteral("已作废"), 100, 150.00);
    // P1 holds 2 against a floor of 5 and P2 holds 90 against a ceiling of 50, so each alarm
    // report finds exactly one product; only P1 has note lines, with cost price 1.0.
    m_t->db().exec(
        QStringLiteral("INSERT INTO sp (商品编号, 名称, 进价, 库存, 库存下限, 库存上限) "
                       "VALUES ('P1', '螺母', 1.0, 2, 5, 50), ('P2', '垫片', 0.1, 90, 5, "
                       "50)"));
    // Each test starts with an empty record of message boxes.
    MessageBoxes::clearRecorded();
}

void TestReportsUi::cleanup() {
    // The context is released before the database it was built from.
    m_ctx.reset();
    m_t.reset();
}

void TestReportsUi::chooseReportByKeyboardShowsItsColumnsSumsAndChart() {
    StatisticsScreen screen(*m_ctx);
    screen.resize(1366, 768);
    screen.show();
    // Waits until the screen is the active window, so focus and key events land in it.
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    // The screen fits a 1366×768 display.
    QVERIFY(screen.minimumSizeHint().width() <= 1366 && screen.minimumSizeHint().height() <= 740);

    // Typing starts in the 日期从 box; Return moves the focus on to 日期到, which the next check
    // confirms.
    screen.filterBox(QStringLiteral("日期从"))->edit()->setFocus();
    type(QStringLiteral("2025-01-01"));
    press(Qt::Key_Return);  // on to "到："
    QCOMPARE(focused(), screen.filterBox(QStringLiteral("日期到"))->edit());
    type(QStringLiteral("2026-01-31"));

    // Alt+R opens the report menu; the third item is the customer/month report.
    press(Qt::Key_R, Qt::AltModifier);
    // The menu appears only after the event loop runs, so the arrow keys must wait until it is
    // visible.
    QVERIFY(waitFor([&] { return screen.reportMenu()->isVisible(); }));
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    QCOMPARE(screen.reportType(), QStringLiteral("送货统计报表(客户、月份)"));
    // The report runs in the background; the grid is read only once the screen is idle.
    QVERIFY(screen.waitUntilIdle());
    QCOMPARE(screen.titleLine(),
             QStringLiteral("送货统计报表(客户、月份)  2025-01-01 至 2026-01-31"));

    DataGrid* grid = screen.grid();
    QCOMPARE(grid->rowCount(),
             3);  // 甲 2025-01, 甲 2026-01, 乙 2026-01; the voided note counts nowhere
    for (const QString& f : {QStringLiteral("客户名称"), QStringLiteral("月份"),
                             QStringLiteral("数量"), QStringLiteral("金额")})
        QVERIFY2(grid->isColumnVisible(f), qPrintable(f));
    // The note number is left out of this grouped report.
    QVERIFY(!grid->isColumnVisible(QStringLiteral("送货单号")));
    QStringList months;
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->value(r, QStringLiteral("客户名称")).toString() == QStringLiteral("甲公司"))
            months << grid->value(r, QStringLiteral("月份")).toString();
    QCOMPARE(months, (QStringList{"2025-01", "2026-01"}));  // two Januaries, in order
    // Footer sums: 15 + 9 + 4.5 = 28.50 shown with two decimals, and 10 + 4 + 3 = 17 as a whole
    // number.
    QCOMPARE(grid->footerText(QStringLiteral("客户名称")), QStringLiteral("合计："));
    QCOMPARE(grid->footerText(QStringLiteral("金额")), QStringLiteral("28.50"));
    QCOMPARE(grid->footerText(QStringLiteral("数量")), QStringLiteral("17"));
    // The statement print button stays disabled under this report.
    QVERIFY(!screen.findChild<QPushButton*>(QStringLiteral("打印对账单"))->isEnabled());

    // The chart tab draws one bar per row, with the title line above it.
    screen.tabs()->setCurrentIndex(1);
    StatisticsChart* chart = screen.chart();
    // Three bars for three rows; their values add up to the same 28.5 as the 金额 footer.
    QCOMPARE(chart->barCount(), 3);
    QStringList labels;
    double total = 0;
    for (const auto& bar : chart->bars()) {
        labels << bar.label;
        total += bar.value;
    }
    QVERIFY(labels.contains(QStringLiteral("甲公司 2025-01")));
    QVERIFY(labels.contains(QStringLiteral("乙公司 2026-01")));
    QCOMPARE(total, 28.5);
    // A short wait lets the chart view paint before it is grabbed.
    QTest::qWait(50);
    const QImage shot = chart->view()->grab().toImage();
    QVERIFY(!shot.isNull());
    // Counts pixels of exactly the bar colour; more than 200 shows bars were painted in the view.
    int barPixels = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixelColor(x, y) == QColor(0x3a, 0x7b, 0xc8)) ++barPixels;
    QVERIFY2(barPixels > 200, qPrintable(QString::number(barPixels)));
    // Setting DD_SCREENSHOT_DIR saves a picture of the whole screen; no assertion depends on it.
    if (!qEnvironmentVariableIsEmpty("DD_SCREENSHOT_DIR"))
        screen.grab().save(qEnvironmentVariable("DD_SCREENSHOT_DIR") + "/statistics-chart.png");

    // A report without months after it: the chart keeps drawing its rows.
    screen.tabs()->setCurrentIndex(0);
    // The product report groups by product, so the chart drops to two bars, one for 螺母 and one for
    // 螺栓.
    screen.chooseReport(QStringLiteral("送货统计报表(产品)"));
    QVERIFY(screen.waitUntilIdle());
    QVERIFY(!grid->isColumnVisible(QStringLiteral("月份")));
    QCOMPARE(grid->caption(QStringLiteral("客户名称")), QStringLiteral("产品名称"));
    QCOMPARE(chart->barCount(), 2);
}

void TestReportsUi::enterRunsNothingBeforeAReportAndBadDateIsRefused() {
    StatisticsScreen screen(*m_ctx);
    screen.show();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    screen.filterBox(QStringLiteral("名称"))->edit()->setFocus();
    type(QStringLiteral("螺母"));
    press(Qt::Key_Return);  // "确定" before any report: nothing
    // With no report type chosen, Return leaves the grid empty and raises no message.
    QVERIFY(screen.reportType().isEmpty());
    QCOMPARE(screen.grid()->rowCount(), 0);
    QVERIFY(MessageBoxes::recorded().isEmpty());

    screen.chooseReport(QStringLiteral("送货统计报表(产品)"));
    QVERIFY(screen.waitUntilIdle());
    QCOMPARE(screen.grid()->rowCount(), 1);  // the product box limits the product report
    // Only 螺母 lines count: 15.00 from N1 and 4.50 from N3, the voided N4 left out, giving 19.50.
    QCOMPARE(screen.grid()->footerText(QStringLiteral("金额")), QStringLiteral("19.50"));

    // A date box that is no date: a clear message, the list keeps its rows.
    screen.filterBox(QStringLiteral("日期到"))->edit()->setFocus();
    // Text that is no date goes into 日期到, and Return then asks for a rerun that must be refused.
    type(QStringLiteral("上个月"));
    press(Qt::Key_Return);
    QCOMPARE(MessageBoxes::last().text,
             QStringLiteral("“到”中的\"上个月\"不是日期, 请输入如 2026-12-12 的日期"));
    QCOMPARE(MessageBoxes::last().icon, Refusal::Icon::Warning);
    // The earlier row is kept rather than cleared.
    QCOMPARE(screen.grid()->rowCount(), 1);
}

void TestReportsUi::dropDownsPickByKeyboard() {
    StatisticsScreen screen(*m_ctx);
    screen.show();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    QVERIFY(screen.waitUntilIdle());  // the drop-down values are read in the background
    FilterBox* customer = screen.filterBox(QStringLiteral("客户名称"));
    customer->edit()->setFocus();
    // Alt+Down opens the customer drop-down; it shows only after the event loop runs, hence the
    // wait.
    press(Qt::Key_Down, Qt::AltModifier);
    QVERIFY(waitFor([&] { return customer->popup() && customer->popup()->isVisible(); }));
    auto* list = customer->popup()->findChild<QListWidget*>();
    // Two distinct customers come from the notes, 甲公司 and 乙公司.
    QCOMPARE(list->count(), 2);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QCOMPARE(customer->text(), QStringLiteral("甲公司"));  // the second of 乙公司, 甲公司
    // Picking gives the focus back to the edit box.
    QCOMPARE(focused(), customer->edit());

    // The calendar opens on today minus 30 days; Enter picks the day.
    FilterBox* from = screen.filterBox(QStringLiteral("日期从"));
    from->edit()->setFocus();
    // F4 opens the calendar too; with the fixed clock its preselected day is 2026-12-12 minus 30
    // days.
    press(Qt::Key_F4);
    QVERIFY(waitFor([&] { return from->popup() && from->popup()->isVisible(); }));
    press(Qt::Key_Return);
    QCOMPARE(from->text(), QStringLiteral("2026-11-12"));
    // Esc closes a drop-down without picking.
    from->edit()->setFocus();
    press(Qt::Key_Down, Qt::AltModifier);
    QVERIFY(waitFor([&] { return from->popup() && from->popup()->isVisible(); }));
    press(Qt::Key_Escape);
    // The wait is for popup() to become null, so the popup is gone and not only hidden.
    QVERIFY(waitFor([&] { return !from->popup(); }));
    // Escape leaves the earlier pick in place.
    QCOMPARE(from->text(), QStringLiteral("2026-11-12"));
}

void TestReportsUi::exportWritesTheShownColumnsUnderTheReportType() {
    StatisticsScreen screen(*m_ctx);
    // Exports go to the shared temporary folder; the opener only records the path and returns
    // true.
    screen.setExportFolder(m_exports.path());
    QStringList opened;
    screen.setFileOpener([&](const QUrl& url) {
        opened << url.toLocalFile();
        return true;
    });
    screen.show();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    screen.chooseReport(QStringLiteral("送货统计报表(客户)"));
    QVERIFY(screen.waitUntilIdle());
    auto* exportButton = screen.findChild<QPushButton*>(QStringLiteral("导出Excel"));
    exportButton->setFocus();
    // Space presses the focused button, as the keyboard would.
    press(Qt::Key_Space);
    // The test waits for the opener to be called before reading the file it was handed.
    QVERIFY(waitFor([&] { return !opened.isEmpty(); }));
    QVERIFY(opened.first().contains(QStringLiteral("送货统计报表(客户)")));
    const SpreadsheetTable sheet = SpreadsheetReader::read(opened.first());
    QCOMPARE(sheet.columns.value(2), QStringLiteral("送货统计报表(客户)"));
    QCOMPARE(sheet.rows.size(), 3);  // column titles and two customers
    QCOMPARE(sheet.rows[0], (QStringList{"客户名称", "数量", "金额"}));
    // 甲公司: 10 + 4 = 14 pieces and 15 + 9 = 24; the sheet holds numbers without trailing zeros, so
    // 4.50 reads as 4.5.
    QVERIFY(sheet.rows.contains(QStringList{"甲公司", "14", "24"}));
    QVERIFY(sheet.rows.contains(QStringList{"乙公司", "3", "4.5"}));
}

void TestReportsUi::statementSettingsPrintAndChartPrint() {
    StatisticsScreen screen(*m_ctx);
    QList<report::Report> previews;
    // Previews are collected, so each printed report can be rendered to PDF and searched.
    screen.setPreviewHandler([&](const report::Report& r) { previews << r; });
    screen.show();
    QVERIFY(QTest::qWaitForWindowActive(&screen));
    screen.filterBox(QStringLiteral("客户名称"))->edit()->setFocus();
    // The customer box limits the statement to 甲公司.
    type(QStringLiteral("甲公司"));
    press(Qt::Key_R, Qt::AltModifier);
    QVERIFY(waitFor([&] { return screen.reportMenu()->isVisible(); }));
    press(Qt::Key_Down);  // "客户对账单"
    press(Qt::Key_Return);
    QCOMPARE(screen.reportType(), QStringLiteral("送货对账单"));
    // The menu closing leaves the screen inactive on the offscreen platform, so it is activated
    // again.
    QVERIFY(backTo(&screen));
    QVERIFY(screen.waitUntilIdle());
    // 甲公司 has two notes, N1 and N2, and 15 + 9 gives the 24.00 footer.
    QCOMPARE(screen.grid()->rowCount(), 2);
    QVERIFY(screen.grid()->isColumnVisible(QStringLiteral("备注")));
    QCOMPARE(screen.grid()->footerText(QStringLiteral("日期2")), QStringLiteral("合计："));
    QCOMPARE(screen.grid()->footerText(QStringLiteral("金额")), QStringLiteral("24.00"));

    // Alt+C: untick 备注 by keyboard, Enter saves, Esc closes.
    bool saw = false;
    // A timer polling every 20 ms finds the dialog once it is the active modal widget and drives
    // it from there, whether or not opening it blocks the code that pressed Alt+C.
    QTimer watcher;
    watcher.setInterval(20);
    connect(&watcher, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<StatementSettingsDialog*>(QApplication::activeModalWidget());
        // saw makes the keys go in only once; the active-window check waits until the dialog can
        // take keys.
        if (!dialog || saw || !dialog->isActiveWindow()) return;
        saw = true;
        // Space toggles each box: 备注 and 日期 are both unticked, which hides 备注 and the 日期2 column;
        // Return saves, Escape closes.
        dialog->box(QStringLiteral("备注"))->setFocus();
        press(Qt::Key_Space);
        dialog->box(QStringLiteral("日期"))->setFocus();
        press(Qt::Key_Space);
        press(Qt::Key_Return);
        press(Qt::Key_Escape);
    });
    watcher.start();
    press(Qt::Key_C, Qt::AltModifier);
    // Done when the dialog has been driven and no modal widget remains.
    QVERIFY(waitFor([&] { return saw && !QApplication::activeModalWidget(); }));
    watcher.stop();
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("设置已经保存！"));
    QVERIFY(!screen.grid()->isColumnVisible(QStringLiteral("备注")));
    QVERIFY(!screen.grid()->isColumnVisible(QStringLiteral("日期2")));
    QVERIFY(backTo(&screen));

    // Alt+P: the statement in its template, without the columns switched off.
    accelerator(Qt::Key_P);
    // Alt+P hands the statement to the preview handler.
    QVERIFY(waitFor([&] { return !previews.isEmpty(); }));
    QTemporaryDir dir;
    QVERIFY(previews.first().renderToPdf(dir.filePath(QStringLiteral("s.pdf"))));
    const QString text = test::pdfText(dir.filePath(QStringLiteral("s.pdf")));
    QVERIFY(text.contains(QStringLiteral("甲公司")));
    QVERIFY(text.contains(QStringLiteral("螺栓")));
    QVERIFY(text.contains(QStringLiteral("24.00")));
    // 加急 is the remark on every line; with 备注 switched off the printed statement leaves it out.
    QVERIFY(!text.contains(QStringLiteral("加急")));

    // Alt+T on the chart tab prints the chart.
    screen.tabs()->setCurrentIndex(1);
    screen.findChild<QPushButton*>(QStringLiteral("打印统计图"))->setFocus();
    accelerator(Qt::Key_T);
    // accelerator() already waited for the click, so the second preview is there without polling.
    QCOMPARE(previews.size(), 2);
    QVERIFY(previews.last().renderToPdf(dir.filePath(QStringLiteral("c.pdf"))));
    // The chart print carries the report type in its text.
    QVERIFY(test::pdfText(dir.filePath(QStringLiteral("c.pdf")))
                .contains(QStringLiteral("送货对账单")));
}

void TestReportsUi::profitBalancesAndStockAlarm() {
    ProfitScreen profit(*m_ctx);
    profit.show();
    QVERIFY(QTest::qWaitForWindowActive(&profit));
    // The clerk starts typing in the first box.
    QCOMPARE(focused(), profit.filterBox(QStringLiteral("日期从"))->edit());
    profit.filterBox(QStringLiteral("客户名称"))->edit()->setFocus();
    type(QStringLiteral("甲"));  // contains
    press(Qt::Key_Return);
    QVERIFY(profit.waitUntilIdle());
    // Both 甲公司 notes match.
    QCOMPARE(profit.grid()->rowCount(), 2);
    // 10 × (1.5 − 1) + 4 × (2.25 − 1)
    QCOMPARE(profit.grid()->footerText(QStringLiteral("利润")), QStringLiteral("10.00"));
    QCOMPARE(profit.grid()->footerText(QStringLiteral("名称")), QStringLiteral("合计:"));
    // 折扣 carries a percent sign in its caption.
    QCOMPARE(profit.grid()->caption(QStringLiteral("折扣")), QStringLiteral("折扣%"));
    profit.close();

    BalancesScreen balances(*m_ctx);
    balances.show();
    QVERIFY(QTest::qWaitForWindowActive(&balances));
    QCOMPARE(focused(), balances.filterBox(QStringLiteral("日期从"))->edit());
    balances.filterBox(QStringLiteral("客户名称"))->edit()->setFocus();
    type(QStringLiteral("%"));
    // Alt+T runs the balances report; it must raise no message box, and a failure shows the last
    // box's text.
    accelerator(Qt::Key_T);
    QVERIFY(balances.waitUntilIdle());
    QVERIFY2(MessageBoxes::recorded().isEmpty(), qPrintable(MessageBoxes::last().text));
    // Both date boxes are left empty, so the title says 全部日期.
    QCOMPARE(balances.titleLine(), QStringLiteral("客户账款统计  全部日期"));
    QCOMPARE(balances.grid()->rowCount(), 2);
    // 甲公司's 15 + 9 and 乙公司's 4.5 give 28.50, the voided 150 left out.
    QCOMPARE(balances.grid()->footerText(QStringLiteral("欠款金额")), QStringLiteral("28.50"));
    balances.close();

    // The setting is stored before the alarm screen is built and run.
    Settings(m_t->db()).set(QStringLiteral("不显示单价"), true);
    StockAlarmScreen alarm(*m_ctx);
    alarm.show();
    QVERIFY(QTest::qWaitForWindowActive(&alarm));
    QCOMPARE(alarm.grid()->rowCount(), 0);  // nothing before a button
    // Alt+D lists products below their floor: only P1, with 2 against 5.
    accelerator(Qt::Key_D);
    QVERIFY(alarm.waitUntilIdle());
    QCOMPARE(alarm.grid()->rowCount(), 1);
    QCOMPARE(alarm.titleLine(), QStringLiteral("低于库存下限产品"));
    QVERIFY(alarm.grid()->isColumnVisible(QStringLiteral("库存下限")));
    QVERIFY(!alarm.grid()->isColumnVisible(QStringLiteral("库存上限")));
    // 不显示单价 hides the cost price from everyone but 管理, as in the catalogue.
    QVERIFY(!alarm.grid()->isColumnVisible(QStringLiteral("进价")));
    // Alt+C lists products above their ceiling: only P2, with 90 against 50, and shows 库存上限.
    accelerator(Qt::Key_C);
    QVERIFY(alarm.waitUntilIdle());
    QCOMPARE(alarm.grid()->value(0, QStringLiteral("商品编号")).toString(), QStringLiteral("P2"));
    QVERIFY(alarm.grid()->isColumnVisible(QStringLiteral("库存上限")));
}

// A seeded stream of random keys, scans and accelerators over each report screen (menus,
// calendars, the settings dialog and exports included): every screen stays alive, the database
// is read and never changed (the statement settings aside), and afterwards a known report still
// gives its hand-worked figures. DD_MONKEY_SEED replays a run.
void TestReportsUi::randomKeysOverTheReportScreens() {
    // The default seed gives the same key stream every run; failure messages append replay so a
    // run can be repeated.
    const quint32 seed = qEnvironmentVariableIsSet("DD_MONKEY_SEED")
                             ? quint32(qEnvironmentVariableIntValue("DD_MONKEY_SEED"))
                             : 20261212u;
    const QString replay = QStringLiteral(" (DD_MONKEY_SEED=%1)").arg(seed);
    QRandomGenerator random(seed);
    // Counts and sums of note lines and headers plus total stock, compared before and after to
    // show the keys changed none of these tables.
    const auto fingerprint = [this] {
        return m_t->db()
                   .scalar(QStringLiteral("SELECT COUNT(*) || '/' || SUM(金额) FROM shdsp"))
                   .toString() +
               QLatin1Char('|') +
               m_t->db()
                   .scalar(QStringLiteral("SELECT COUNT(*) || '/' || SUM(总金额) FROM shd"))
                   .toString() +
               QLatin1Char('|') +
               m_t->db().scalar(QStringLiteral("SELECT SUM(库存) FROM sp")).toString();
    };
    const QString before = fingerprint();
    // Digits, date signs, %, a letter, a space and words from the data, so typed filters sometimes
    // match rows.
    const QString typed = QStringLiteral("0123456789-%/.a 甲乙公司螺母浙");
    // Navigation and editing keys, including the drop-down openers Alt+Down and F4.
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {{Qt::Key_Return, {}},
                                                          {Qt::Key_Tab, {}},
                                                          {Qt::Key_Backtab, Qt::ShiftModifier},
                                                          {Qt::Key_Escape, {}},
                                                          {Qt::Key_Up, {}},
                                                          {Qt::Key_Down, {}},
                                                          {Qt::Key_Down, Qt::AltModifier},
                                                          {Qt::Key_F4, {}},
                                                          {Qt::Key_Backspace, {}},
                                                          {Qt::Key_Delete, {}},
                                                          {Qt::Key_Space, {}},
                                                          {Qt::Key_PageDown, {}},
                                                          {Qt::Key_Tab, Qt::ControlModifier},
                                                          {Qt::Key_A, Qt::ControlModifier}};
    // Counted through the handlers each screen gets in drive, and printed at the end.
    int previews = 0;
    int exports = 0;

    // Sends steps random inputs to one screen, then closes what they left open and waits for it to
    // go idle.
    const auto drive = [&](ReportScreen& screen, const QList<Qt::Key>& accelerators, int steps) {
        screen.setExportFolder(m_exports.path());
        screen.setFileOpener([&](const QUrl&) {
            ++exports;
            return true;
        });
        screen.setPreviewHandler([&](const report::Report&) { ++previews; });
        screen.resize(1366, 740);
        for (int i = 0; i < steps; ++i) {
            // Any message box raised during this step gets a random answer.
            MessageBoxes::setAnswer(random.bounded(2) == 0);
            // If a key closed or hid the screen, it is shown again so later keys still reach it.
            if (!screen.isVisible()) screen.show();
            // When nothing has the focus the screen is activated again, but never over a popup or
            // modal dialog, which keeps the keys.
            if (!QApplication::activePopupWidget() && !QApplication::activeModalWidget() &&
                !QApplication::focusWidget())
                screen.activateWindow();
            // Same order as press(): the popup's focused child, the popup, the focus widget, a
            // modal dialog, and last the screen.
            QWidget* popup = QApplication::activePopupWidget();
            QWidget* target = popup && popup->focusWidget() ? popup->focusWidget() : popup;
            if (!target) target = QApplication::focusWidget();
            if (!target) target = QApplication::activeModalWidget();
            if (!target) target = &screen;
            // Of 40 faces, 0 is an accelerator, 1 a scan, 2 to 13 a key from the table (12 in 40),
            // and the other 26 a typed character.
            const int dice = random.bounded(40);
            if (dice == 0) {
                // An accelerator: its button shows itself pressed, then acts.
                QTest::keyClick(target, accelerators[random.bounded(int(accelerators.size()))],
                                Qt::AltModifier);
                // 120 ms lets the pressed button act before the next key.
                QTest::qWait(120);
            } else if (dice == 1) {
                // A scan: a burst of characters ending in Enter.
                for (const QChar c : QStringLiteral("2026-01-15"))
                    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c),
                                        Qt::NoModifier);
                QTest::keyClick(target, Qt::Key_Return);
            } else if (dice < 14) {
                const auto& [key, mods] = keys[random.bounded(int(std::size(keys)))];
                QTest::keyClick(target, Qt::Key(key), mods);
            } else {
                const QChar c = typed[random.bounded(int(typed.size()))];
                QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            }
            // Every 40th step, step 0 included, yields to the event loop for a millisecond so
            // background reads and timers move on.
            if (i % 40 == 0) QTest::qWait(1);
        }
        // The popup goes first, then modal dialogs one by one until only the screen itself is
        // left.
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (modal == &screen) break;
            modal->close();
        }
        // Waits up to 60 seconds for background work; a failure names the screen and the seed.
        QVERIFY2(screen.waitUntilIdle(60000), qPrintable(screen.windowTitle() + replay));
    };

    {
        StatisticsScreen screen(*m_ctx);
        screen.show();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // 1500 steps on the statistics screen with its five accelerators.
        drive(screen, {Qt::Key_R, Qt::Key_T, Qt::Key_P, Qt::Key_C, Qt::Key_X}, 1500);
        // A failed QVERIFY2 inside the lambda only returns from the lambda, so the test checks for
        // failure here and stops.
        if (QTest::currentTestFailed()) return;
        // Afterwards the screen still gives the known figures.
        screen.show();
        // Every filter box is emptied so the report covers all notes.
        for (const QString& name :
             {QStringLiteral("日期从"), QStringLiteral("日期到"), QStringLiteral("客户名称"),
              QStringLiteral("送货车牌"), QStringLiteral("业务员"), QStringLiteral("名称")})
            screen.filterBox(name)->edit()->clear();
        screen.chooseReport(QStringLiteral("送货统计报表(客户)"));
        QVERIFY(screen.waitUntilIdle());
        // The same 28.50 as before the keys: 15 + 9 + 4.5.
        QVERIFY2(screen.grid()->footerText(QStringLiteral("金额")) == QStringLiteral("28.50"),
                 qPrintable(screen.grid()->footerText(QStringLiteral("金额")) + replay));
    }
    {
        ProfitScreen screen(*m_ctx);
        screen.show();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        // Fewer steps on the smaller screens: 600 here and on balances, 400 on the stock alarm.
        drive(screen, {Qt::Key_T, Qt::Key_E, Qt::Key_X}, 600);
        if (QTest::currentTestFailed()) return;
    }
    {
        BalancesScreen screen(*m_ctx);
        screen.show();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        drive(screen, {Qt::Key_T, Qt::Key_E, Qt::Key_X}, 600);
        if (QTest::currentTestFailed()) return;
    }
    {
        StockAlarmScreen screen(*m_ctx);
        screen.show();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        drive(screen, {Qt::Key_D, Qt::Key_C, Qt::Key_E, Qt::Key_X}, 400);
        if (QTest::currentTestFailed()) return;
    }
    // The data fingerprint must equal the one taken before the first screen.
    QVERIFY2(fingerprint() == before,
             qPrintable(fingerprint() + QStringLiteral(" was ") + before + replay));
    // Shows how much the run exercised; no assertion depends on these counts.
    qInfo("%d previews, %d exports, %lld message boxes", previews, exports,
          qlonglong(MessageBoxes::recorded().size()));
}

QTEST_MAIN(TestReportsUi)
#include "tst_reports_ui.moc"
