// "订单误期天数" by keyboard: every order on the first showing, newest first; Enter through the
// date boxes runs the period, the customer box narrows, a bad date is said plainly, the export
// writes what the grid shows, Esc closes.
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include "ScreenFixture.h"
#include "data/SpreadsheetReader.h"
#include "orders/OverdueOrdersScreen.h"
#include "widgets/DataGrid.h"
#include "widgets/FilterBox.h"

using namespace dd;
using namespace dd::test;

// Drives one overdue-orders screen through a whole session by keyboard, checking the grid after
// each step against the four orders seeded below.
class TestOverdueScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void byKeyboard() {
        ScreenFixture f(Session{"小王", "操作"});
        Database& db = f.db();
        // Each order's overdue days is actual minus planned finish: DD1 is 11-18 against 11-20, so
        // -2; DD2 is 11-23 against 11-20, so 3; DD3 has no actual time and DD4 no plan, so both
        // show an empty value.
        db.exec(
            "INSERT INTO ddM (单据编号, 日期, 客户名称, 仓库名称, 计划完成日期, 实际完成时间) "
            "VALUES ('DD1', '2026-11-01', '甲', '上海', '2026-11-20', '2026-11-18'), "
            "('DD2', '2026-11-05', '乙', NULL, '2026-11-20', '2026-11-23'), "
            "('DD3', '2026-11-09', '甲', NULL, '2026-11-20', NULL), "
            "('DD4', '2026-12-01', '甲乙', NULL, NULL, '2026-12-03')");
        QTemporaryDir exports;
        OverdueOrdersScreen screen(f.ctx());
        screen.setExportFolder(exports.path());
        // The opener reports success without opening anything, so the export leaves no viewer
        // behind.
        screen.setFileOpener([](const QUrl&) { return true; });
        // Any message box is answered with Return and its text recorded, so later checks can tell
        // whether a box appeared.
        BoxAnswerer boxes(Qt::Key_Return);
        QVERIFY(ScreenFixture::show(&screen));
        QVERIFY(screen.width() <= 1366 && screen.height() <= 768);
        auto* from = screen.filterBox(QStringLiteral("日期从"));
        QTRY_COMPARE(QApplication::focusWidget(), from->edit());
        QVERIFY(screen.waitUntilIdle());
        DataGrid* grid = screen.grid();
        // Renders each grid row as "number:days", leaving the part after the colon empty when the
        // days are NULL, so grid order and values are compared in one list.
        const auto shown = [&] {
            QStringList out;
            for (int r = 0; r < grid->rowCount(); ++r) {
                const QVariant late = grid->value(r, QStringLiteral("误期天数"));
                out << grid->value(r, QStringLiteral("单据编号")).toString() + QLatin1Char(':') +
                           (late.isNull() ? QString() : QString::number(late.toDouble()));
            }
            return out;
        };
        // Newest order date first, from DD4 on 12-01 down to DD1 on 11-01.
        QCOMPARE(shown(), (QStringList{"DD4:", "DD3:", "DD2:3", "DD1:-2"}));

        type(QStringLiteral("2026-11-02"));
        press(Qt::Key_Return);  // on to "到："
        QTRY_COMPARE(QApplication::focusWidget(),
                     screen.filterBox(QStringLiteral("日期到"))->edit());
        type(QStringLiteral("2026-11-30"));
        press(Qt::Key_Return);
        QVERIFY(screen.waitUntilIdle());
        // The period 11-02 to 11-30 drops DD1 (11-01) and DD4 (12-01).
        QCOMPARE(shown(), (QStringList{"DD3:", "DD2:3"}));

        QLineEdit* customer = screen.filterBox(QStringLiteral("客户名称"))->edit();
        customer->setFocus();
        type(QStringLiteral("甲"));
        // Alt+T reruns the query from any box, not only from the date boxes.
        press(Qt::Key_T, Qt::AltModifier);
        QVERIFY(screen.waitUntilIdle());
        // DD2 belongs to 乙, so only DD3 is left for 甲 within the period.
        QCOMPARE(shown(), (QStringList{"DD3:"}));
        QVERIFY2(boxes.seen().isEmpty(), qPrintable(boxes.seen().join('\n')));

        // Not a date: said plainly, the list keeps its rows.
        from->edit()->setFocus();
        from->edit()->selectAll();
        type(QStringLiteral("2026-13-45"));
        press(Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(boxes.seen().size(), 1);
        QVERIFY(boxes.seen().first().contains(QStringLiteral("2026-13-45")));
        // The failed query leaves the previous single row in place.
        QCOMPARE(grid->rowCount(), 1);
        QVERIFY(waitForNoBox());
        boxes.clear();

        // Emptied boxes: every order again; the export holds what the grid shows.
        from->edit()->selectAll();
        press(Qt::Key_Delete);
        customer->setFocus();
        customer->selectAll();
        // The "%" widens the match, so DD4's customer 甲乙 comes back while DD2's 乙 stays out.
        type(QStringLiteral("甲%"));
        press(Qt::Key_Return);
        QVERIFY(screen.waitUntilIdle());
        QCOMPARE(shown(), (QStringList{"DD4:", "DD3:", "DD1:-2"}));
        // The signal's first argument is the written file's path, read back below.
        QSignalSpy exported(&screen, &ReportScreen::exported);
        press(Qt::Key_E, Qt::AltModifier);
        QTRY_COMPARE(exported.size(), 1);
        const SpreadsheetTable t = SpreadsheetReader::read(exported.first().first().toString());
        // Under the title row: the grid's captions (the reader keeps the title row's width), then
        // its rows.
        QStringList numbers;
        bool captions = false;
        for (const QStringList& row : t.rows) {
            // The export heads the column with the caption 订单编号, not the field name 单据编号 that the
            // grid is read by.
            captions = captions || row.contains(QStringLiteral("订单编号"));
            for (const QString& cell : row)
                if (cell.startsWith(QStringLiteral("DD"))) numbers << cell;
        }
        QVERIFY(captions);
        // The exported order numbers keep the grid's order and filter.
        QCOMPARE(numbers, (QStringList{"DD4", "DD3", "DD1"}));
        QVERIFY(boxes.seen().isEmpty());

        press(Qt::Key_Escape);
        QTRY_VERIFY(!screen.isVisible());
    }
};

// Widgets need a full QApplication, which QTEST_MAIN creates.
QTEST_MAIN(TestOverdueScreen)
#include "tst_overdue_screen.moc"
