// The purchase window by keyboard: a clerk makes a document, scans and types its lines, books it,
// finds it again on the browse tab and copies it; a booked document takes no more lines.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "../report/ReportTestUtil.h"
#include "ScreenFixture.h"
#include "purchasing/PurchaseReconciliationScreen.h"
#include "purchasing/PurchaseWindow.h"
#include "report/Report.h"
#include "widgets/DataGrid.h"
#include "widgets/FilterBox.h"

using namespace dd;
using namespace dd::test;

// Drives the purchase window and the reconciliation screen through simulated key presses against a
// seeded database, then checks both the widgets and the stored rows. `init` builds a fresh
// `ScreenFixture` for each test function, seeds two products, one supplier and one warehouse, and
// shows a new `PurchaseWindow`. `m_boxes` answers every message box with Return and records its
// text, so tests clear it before an action and count what appeared afterwards. `cleanup` takes a
// screenshot before releasing the answerer, the window and the fixture, in that order. Most checks
// poll with `QTRY_*`, because focus moves and writes happen after the key events are processed.
class TestPurchaseWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init() {
        // Each test function gets its own fixture and database, so document numbers restart at the
        // first of the month in every test.
        m_f = std::make_unique<ScreenFixture>(Session{"小王", "操作"});
        Database& db = m_f->db();
        SeedProduct bolt("6901234500011", "螺栓", 3, 10, "LS");
        addProducts(db, {bolt, SeedProduct("6901234500028", "垫片", 1, 0, "DP")});
        // Only the bolt gets a purchase price. A scanned bolt line is therefore priced at 12.5,
        // and its amounts below are multiples of it.
        db.exec("UPDATE sp SET 进价 = 12.5 WHERE 商品编号 = '6901234500011'");
        db.exec("INSERT INTO gys (编号, 名称) VALUES ('G1', '华东五金')");
        // The warehouse name is stored under whatever category id the schema gives to "仓库". The
        // test stops here if that category is missing.
        const QVariant zid = db.scalar("SELECT zid FROM zllb WHERE 资料类别 = '仓库'");
        QVERIFY(zid.isValid());
        db.exec("INSERT INTO zlmc (ZID, 名称) VALUES (:z, '一号仓')", {{"z", zid}});
        m_w = std::make_unique<PurchaseWindow>(m_f->ctx());
        QVERIFY(ScreenFixture::show(m_w.get()));
        // Created after the window is shown, so boxes raised from then on are answered and
        // recorded.
        m_boxes = std::make_unique<BoxAnswerer>(Qt::Key_Return);
    }
    void cleanup() {
        ScreenFixture::screenshot(m_w.get(), QStringLiteral("purchase-") +
                                                 QString::fromLatin1(QTest::currentTestFunction()));
        // The answerer goes first and the fixture last, so nothing still refers to the database
        // while it closes.
        m_boxes.reset();
        m_w.reset();
        m_f.reset();
    }

    // 1366×768 is the size the window must fit. Both its minimum size hint and its actual size are
    // checked, then every visible button's rectangle, mapped into window coordinates, must lie
    // inside it. The button text names the failing button.
    void fitsTheSmallestScreen() {
        QVERIFY(m_w->minimumSizeHint().width() <= 1366);
        QVERIFY(m_w->minimumSizeHint().height() <= 768);
        QVERIFY(m_w->width() <= 1366 && m_w->height() <= 768);
        // Every button of the entry tab is inside the window.
        for (QPushButton* b : m_w->findChildren<QPushButton*>())
            if (b->isVisible())
                QVERIFY2(m_w->rect().contains(QRect(b->mapTo(m_w.get(), QPoint()), b->size())),
                         qPrintable(b->text()));
    }

    void clerkEntersAndBooksADocument() {
        Database& db = m_f->db();
        press(Qt::Key_A, Qt::AltModifier);  // "增加 &A"
        // The new number is expected to be "JH", then year and month, then a four-digit sequence
        // starting at 0001.
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("JH2026120001"));
        // The supplier box has the keyboard; Enter (as Tab) goes on to the quick entry.
        auto* supplier = m_w->findChild<QComboBox*>(QStringLiteral("供应商"));
        QTRY_VERIFY(QApplication::focusWidget() == supplier ||
                    QApplication::focusWidget() == supplier->lineEdit());
        QVERIFY(supplier->currentText().isEmpty());
        type(QStringLiteral("华东五金"));
        press(Qt::Key_Return);
        QTRY_VERIFY(QApplication::focusWidget() == m_w->quickEntry());
        // The supplier is written to the header as soon as Enter leaves the box, not at booking
        // time.
        QTRY_COMPARE(db.scalar("SELECT 供应商 FROM purM").toString(), QStringLiteral("华东五金"));

        scan("6901234500011");
        scan("6901234500011");
        // "LS" is the bolt's pinyin code, so this third entry raises the same line: quantity 3,
        // amount 3 × 12.5 = 37.5.
        type("LS");  // by pinyin, typed
        press(Qt::Key_Return);
        type("ZZ9");  // no such product: a line with that code
        press(Qt::Key_Return);
        // Two rows: the bolt line, raised three times, and the "ZZ9" line.
        QTRY_COMPARE(m_w->lines()->rowCount(), 2);
        // An unknown code must add its line silently, so no box may have appeared during entry.
        QVERIFY(waitForNoBox());
        QVERIFY2(m_boxes->seen().isEmpty(), qPrintable(m_boxes->seen().join('\n')));
        QCOMPARE(db.scalar("SELECT 数量 FROM purD WHERE 商品编号 = '6901234500011'").toDouble(),
                 3.0);
        QCOMPARE(db.scalar("SELECT 金额 FROM purD WHERE 商品编号 = '6901234500011'").toDouble(),
                 37.5);
        // The footer sums the amount column. "ZZ9" has no price yet, so the total is the bolt's
        // 37.50.
        QCOMPARE(m_w->lines()->footerText("金额"), QStringLiteral("37.50"));
        QCOMPARE(QApplication::focusWidget(), m_w->quickEntry());

        // Into the grid: the cursor waits on the quantity of the line just entered.
        press(Qt::Key_Tab);
        QTRY_VERIFY(m_w->lines()->isAncestorOf(QApplication::focusWidget()));
        // Row 1 is the "ZZ9" line just added, and the cursor starts on its quantity.
        QCOMPARE(m_w->lines()->currentRow(), 1);
        QCOMPARE(m_w->lines()->currentField(), QStringLiteral("数量"));
        type("-2");
        press(Qt::Key_Return);
        QTRY_COMPARE(db.scalar("SELECT 数量 FROM purD WHERE 商品编号 = 'ZZ9'").toDouble(), -2.0);
        // Enter commits the cell and moves right, from quantity to price and then to discount.
        QTRY_COMPARE(m_w->lines()->currentField(), QStringLiteral("进价"));
        type("4");
        press(Qt::Key_Return);
        // A negative quantity gives a negative amount: -2 × 4 = -8.
        QTRY_COMPARE(db.scalar("SELECT 金额 FROM purD WHERE 商品编号 = 'ZZ9'").toDouble(), -8.0);
        QTRY_COMPARE(m_w->lines()->currentField(), QStringLiteral("折扣"));

        // "更新库存": booked, the code not in the catalogue named.
        m_boxes->clear();
        press(Qt::Key_U, Qt::AltModifier);
        // Booking shows exactly one box. It holds the success wording and names "ZZ9", the code
        // that is not in the catalogue.
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        QVERIFY(m_boxes->seen().first().contains(QStringLiteral("进货产品数量已经更新到库存!")));
        QVERIFY(m_boxes->seen().first().contains(QStringLiteral("ZZ9")));
        // Stock was 10 (seeded) and the booked quantity is 3, giving 13. The "ZZ9" line changes no
        // stock.
        QCOMPARE(db.scalar("SELECT 库存 FROM sp WHERE 商品编号 = '6901234500011'").toDouble(),
                 13.0);
        QCOMPARE(m_w->findChild<QLineEdit*>(QStringLiteral("状态"))->text(),
                 QStringLiteral("已更新"));
        // After booking, the status reads "已更新" and the header's supplier box is disabled.
        QVERIFY(!m_w->findChild<QComboBox*>(QStringLiteral("供应商"))->isEnabled());

        // Booked: a scan is refused with the booked wording, a typed cell is not taken, a second
        // booking is refused.
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        QTRY_COMPARE(QApplication::focusWidget(), m_w->quickEntry());
        scan("6901234500011");
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        // The scan is refused with the exact wording for a document that takes no more products.
        QCOMPARE(m_boxes->seen().first(), QStringLiteral("进货单已经过账，不能再增加商品!"));
        QVERIFY(waitForNoBox());
        press(Qt::Key_Tab);
        QTRY_VERIFY(m_w->lines()->isAncestorOf(QApplication::focusWidget()));
        // The "7" is typed into the grid. The checks further down show that the quantity stays 3,
        // so a booked document keeps its typed cells unstored.
        type("7");
        press(Qt::Key_Return);
        m_boxes->clear();
        press(Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        // The second booking is refused, and the stock checks after it show nothing was booked
        // twice.
        QCOMPARE(m_boxes->seen().first(),
                 QStringLiteral("此进货单已经更新,如数量有修改请直接修改商品库存数量!"));
        QCOMPARE(db.scalar("SELECT 数量 FROM purD WHERE 商品编号 = '6901234500011'").toDouble(),
                 3.0);
        QCOMPARE(db.scalar("SELECT 库存 FROM sp WHERE 商品编号 = '6901234500011'").toDouble(),
                 13.0);

        // "复制 &C": an open copy that takes scans again.
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        press(Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        QCOMPARE(m_boxes->seen().first(), QStringLiteral("进货单资料已复制"));
        // The copy takes the next number and becomes the current document. Its two copied lines
        // plus this scan make three rows.
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("JH2026120002"));
        QVERIFY(waitForNoBox());
        QTRY_COMPARE(QApplication::focusWidget(), m_w->quickEntry());
        scan("6901234500028");
        QTRY_COMPARE(m_w->lines()->rowCount(), 3);
    }

    void browseFindsADocument() {
        Database& db = m_f->db();
        press(Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("JH2026120001"));
        type(QStringLiteral("华东五金"));
        // Tab here leaves the supplier box as Enter did in the test above, so the supplier is set
        // before the scan.
        press(Qt::Key_Tab);
        scan("6901234500011");
        // The second document gets no supplier. That is why the "五金" search below narrows the list
        // to one.
        press(Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("JH2026120002"));
        QTRY_COMPARE(db.scalar("SELECT COUNT(*) FROM purM").toInt(), 2);

        // Ctrl+Tab switches to the browse tab (index 1), and focus lands on its search box.
        press(Qt::Key_Tab, Qt::ControlModifier);
        QTRY_COMPARE(m_w->tabs()->currentIndex(), 1);
        auto* search = m_w->findChild<QLineEdit*>(QStringLiteral("purchaseSearch"));
        QTRY_COMPARE(QApplication::focusWidget(), search);
        auto* headers = m_w->findChild<QTableView*>(QStringLiteral("purchaseHeaders"));
        QTRY_COMPARE(headers->model()->rowCount(), 2);
        type(QStringLiteral("五金"));
        // The search is re-applied as each character is typed, with no Enter. The line pane
        // follows the selected header and shows the first document's single bolt line.
        QTRY_COMPARE(headers->model()->rowCount(), 1);
        auto* browseLines = m_w->findChild<DataGrid*>(QStringLiteral("browseLines"));
        QTRY_COMPARE(browseLines->rowCount(), 1);
        press(Qt::Key_Return);  // into the list
        QTRY_COMPARE(QApplication::focusWidget(), headers);
        // The first Enter moves focus into the header list. The second opens the selected document
        // on the entry tab and returns focus to the quick entry.
        press(Qt::Key_Return);  // open it on the entry tab
        QTRY_COMPARE(m_w->tabs()->currentIndex(), 0);
        QCOMPARE(m_w->currentNumber(), QStringLiteral("JH2026120001"));
        QCOMPARE(m_w->lines()->rowCount(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), m_w->quickEntry());
    }

    // "进货对账报表" by keyboard: Enter through the boxes runs it, the supplier box matches the
    // whole name unless "%" is typed, one empty date box means no period, a bad date is refused,
    // Alt+P prints the filled statement.
    void reconciliationByKeyboard() {
        Database& db = m_f->db();
        // Four headers share one date parameter `d` (10 December), except 110001 in November.
        // 120003 gets no lines. Only the supplier "AB" differs from "A" by one character.
        db.exec(
            "INSERT INTO purM (单据编号, 日期, 供应商) VALUES ('JH2026120001', :d, 'A'), "
            "('JH2026120002', :d, 'AB'), ('JH2026110001', :e, 'A'), ('JH2026120003', :d, 'A')",
            {{"d", QDate(2026, 12, 10)}, {"e", QDate(2026, 11, 5)}});
        db.exec(
            "INSERT INTO purD (单据编号, 商品编号, 名称, 数量, 进价, 金额) VALUES "
            "('JH2026120001', '6901234500011', '螺栓', 3, 12.5, 37.5), "
            "('JH2026120002', '6901234500028', '垫片', 2, 1, 2), "
            "('JH2026110001', '6901234500011', '螺栓', 1, 12.5, 12.5)");
        // The purchase window is hidden so that key presses reach the reconciliation screen.
        m_w->hide();
        PurchaseReconciliationScreen screen(m_f->ctx());
        QList<report::Report> previews;
        // Preview requests are collected into `previews` instead of being shown, so the printed
        // report can be rendered and read back below.
        screen.setPreviewHandler([&](const report::Report& r) { previews << r; });
        QVERIFY(ScreenFixture::show(&screen));
        auto* from = screen.filterBox(QStringLiteral("日期从"));
        QTRY_COMPARE(QApplication::focusWidget(), from->edit());
        DataGrid* grid = screen.grid();

        press(Qt::Key_Return);  // on to "到："
        QTRY_COMPARE(QApplication::focusWidget(),
                     screen.filterBox(QStringLiteral("日期到"))->edit());
        // With both date boxes empty, the report runs over everything. It shows three line rows
        // plus one row for line-less 120003, four in all. Quantity total is 3 + 2 + 1 = 6, and
        // amount total is 37.5 + 2 + 12.5 = 52.00.
        press(Qt::Key_Return);  // runs: every document, the one without lines once
        QVERIFY(screen.waitUntilIdle());
        QCOMPARE(grid->rowCount(), 4);
        QCOMPARE(grid->footerText(QStringLiteral("单位")), QStringLiteral("合计："));
        QCOMPARE(grid->footerText(QStringLiteral("数量")), QStringLiteral("6"));
        QCOMPARE(grid->footerText(QStringLiteral("金额")), QStringLiteral("52.00"));

        const struct {
            const char* from;
            const char* to;
            const char* supplier;
            int rows;
        } cases[] = {
            {"", "", "A", 3},                       // "A" is not "AB"
            {"", "", "A%", 4},                      // "A%" is
            {"2026-12-01", "", "A%", 4},            // one date box alone: no period
            {"2026-12-01", "2026-12-31", "A%", 3},  // December only
            {"2026-12-01", "2026-12-31", "AB", 1},
        };
        // Each case rewrites all three boxes. An empty string types nothing, so Delete alone
        // clears that box.
        for (const auto& c : cases) {
            for (const auto& [field, text] :
                 {std::pair{"日期从", c.from}, {"日期到", c.to}, {"供应商", c.supplier}}) {
                QLineEdit* edit = screen.filterBox(QString::fromUtf8(field))->edit();
                edit->setFocus();
                edit->selectAll();
                press(Qt::Key_Delete);
                type(QString::fromUtf8(text));
            }
            press(Qt::Key_Return);
            QVERIFY(screen.waitUntilIdle());
            // Worked case: "A" exactly gives 120001, 110001 and 120003, so 3 rows. "AB" in
            // December is only 120002's single line.
            QVERIFY2(grid->rowCount() == c.rows, qPrintable(QString::fromUtf8(c.supplier)));
        }
        QVERIFY2(m_boxes->seen().isEmpty(), qPrintable(m_boxes->seen().join('\n')));

        // Not a date: said plainly, the list keeps its rows.
        from->edit()->setFocus();
        from->edit()->selectAll();
        // Month 13 and day 45 make the text no valid date.
        type(QStringLiteral("2026-13-45"));
        press(Qt::Key_T, Qt::AltModifier);  // "确定 &T" (Enter here moves on to "到：")
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        QVERIFY(m_boxes->seen().first().contains(QStringLiteral("2026-13-45")));
        // The refusal leaves the grid as the last case filled it: one row.
        QCOMPARE(grid->rowCount(), 1);

        // Alt+P: the statement of the period and supplier, totals under the lines.
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        from->edit()->selectAll();
        // Only the "from" box is rewritten. "To" still holds 2026-12-31 and the supplier is still
        // "AB", so the statement should hold 120002 and its 垫片 line but not 120001.
        type(QStringLiteral("2026-12-01"));
        press(Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(previews.size(), 1);
        QTemporaryDir dir;
        // The collected report is rendered to a PDF in a temporary directory, and its extracted
        // text is searched.
        QVERIFY(previews.first().renderToPdf(dir.filePath(QStringLiteral("r.pdf"))));
        const QString text = test::pdfText(dir.filePath(QStringLiteral("r.pdf")));
        QVERIFY2(text.contains(QStringLiteral("JH2026120002")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("垫片")));
        QVERIFY(!text.contains(QStringLiteral("JH2026120001")));
        QVERIFY(m_boxes->seen().isEmpty());

        // Escape closes the screen.
        press(Qt::Key_Escape);
        QTRY_VERIFY(!screen.isVisible());
    }

private:
    std::unique_ptr<ScreenFixture> m_f;
    std::unique_ptr<PurchaseWindow> m_w;
    std::unique_ptr<BoxAnswerer> m_boxes;
};

QTEST_MAIN(TestPurchaseWindow)
#include "tst_purchase_window.moc"
