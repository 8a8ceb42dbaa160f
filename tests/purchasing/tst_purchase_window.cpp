// The purchase window by keyboard: a clerk makes a document, scans and types its lines, books it,
// finds it again on the browse tab and copies it; a booked document takes no more lines.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

#include "ScreenFixture.h"
#include "purchasing/PurchaseWindow.h"
#include "widgets/DataGrid.h"

using namespace dd;
using namespace dd::test;

class TestPurchaseWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init() {
        m_f = std::make_unique<ScreenFixture>(Session{"小王", "操作"});
        Database& db = m_f->db();
        SeedProduct bolt("6901234500011", "螺栓", 3, 10, "LS");
        addProducts(db, {bolt, SeedProduct("6901234500028", "垫片", 1, 0, "DP")});
        db.exec("UPDATE sp SET 进价 = 12.5 WHERE 商品编号 = '6901234500011'");
        db.exec("INSERT INTO gys (编号, 名称) VALUES ('G1', '华东五金')");
        const QVariant zid = db.scalar("SELECT zid FROM zllb WHERE 资料类别 = '仓库'");
        QVERIFY(zid.isValid());
        db.exec("INSERT INTO zlmc (ZID, 名称) VALUES (:z, '一号仓')", {{"z", zid}});
        m_w = std::make_unique<PurchaseWindow>(m_f->ctx());
        QVERIFY(ScreenFixture::show(m_w.get()));
        m_boxes = std::make_unique<BoxAnswerer>(Qt::Key_Return);
    }
    void cleanup() {
        ScreenFixture::screenshot(m_w.get(), QStringLiteral("purchase-") +
                                                 QString::fromLatin1(QTest::currentTestFunction()));
        m_boxes.reset();
        m_w.reset();
        m_f.reset();
    }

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
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("JH2026120001"));
        // The supplier box has the keyboard; Enter (as Tab) goes on to the quick entry.
        auto* supplier = m_w->findChild<QComboBox*>(QStringLiteral("供应商"));
        QTRY_VERIFY(QApplication::focusWidget() == supplier ||
                    QApplication::focusWidget() == supplier->lineEdit());
        QVERIFY(supplier->currentText().isEmpty());
        type(QStringLiteral("华东五金"));
        press(Qt::Key_Return);
        QTRY_VERIFY(QApplication::focusWidget() == m_w->quickEntry());
        QTRY_COMPARE(db.scalar("SELECT 供应商 FROM purM").toString(), QStringLiteral("华东五金"));

        scan("6901234500011");
        scan("6901234500011");
        type("LS");  // by pinyin, typed
        press(Qt::Key_Return);
        type("ZZ9");  // no such product: a line with that code
        press(Qt::Key_Return);
        QTRY_COMPARE(m_w->lines()->rowCount(), 2);
        QVERIFY(waitForNoBox());
        QVERIFY2(m_boxes->seen().isEmpty(), qPrintable(m_boxes->seen().join('\n')));
        QCOMPARE(db.scalar("SELECT 数量 FROM purD WHERE 商品编号 = '6901234500011'").toDouble(),
                 3.0);
        QCOMPARE(db.scalar("SELECT 金额 FROM purD WHERE 商品编号 = '6901234500011'").toDouble(),
                 37.5);
        QCOMPARE(m_w->lines()->footerText("金额"), QStringLiteral("37.50"));
        QCOMPARE(QApplication::focusWidget(), m_w->quickEntry());

        // Into the grid: the cursor waits on the quantity of the line just entered.
        press(Qt::Key_Tab);
        QTRY_VERIFY(m_w->lines()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(m_w->lines()->currentRow(), 1);
        QCOMPARE(m_w->lines()->currentField(), QStringLiteral("数量"));
        type("-2");
        press(Qt::Key_Return);
        QTRY_COMPARE(db.scalar("SELECT 数量 FROM purD WHERE 商品编号 = 'ZZ9'").toDouble(), -2.0);
        QTRY_COMPARE(m_w->lines()->currentField(), QStringLiteral("进价"));
        type("4");
        press(Qt::Key_Return);
        QTRY_COMPARE(db.scalar("SELECT 金额 FROM purD WHERE 商品编号 = 'ZZ9'").toDouble(), -8.0);
        QTRY_COMPARE(m_w->lines()->currentField(), QStringLiteral("折扣"));

        // "更新库存": booked, the code not in the catalogue named.
        m_boxes->clear();
        press(Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        QVERIFY(m_boxes->seen().first().contains(QStringLiteral("进货产品数量已经更新到库存!")));
        QVERIFY(m_boxes->seen().first().contains(QStringLiteral("ZZ9")));
        QCOMPARE(db.scalar("SELECT 库存 FROM sp WHERE 商品编号 = '6901234500011'").toDouble(),
                 13.0);
        QCOMPARE(m_w->findChild<QLineEdit*>(QStringLiteral("状态"))->text(),
                 QStringLiteral("已更新"));
        QVERIFY(!m_w->findChild<QComboBox*>(QStringLiteral("供应商"))->isEnabled());

        // Booked: a scan is refused with the booked wording, a typed cell is not taken, a second
        // booking is refused.
        QVERIFY(waitForNoBox());
        m_boxes->clear();
        QTRY_COMPARE(QApplication::focusWidget(), m_w->quickEntry());
        scan("6901234500011");
        QTRY_COMPARE(m_boxes->seen().size(), 1);
        QCOMPARE(m_boxes->seen().first(), QStringLiteral("进货单已经过账，不能再增加商品!"));
        QVERIFY(waitForNoBox());
        press(Qt::Key_Tab);
        QTRY_VERIFY(m_w->lines()->isAncestorOf(QApplication::focusWidget()));
        type("7");
        press(Qt::Key_Return);
        m_boxes->clear();
        press(Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(m_boxes->seen().size(), 1);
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
        press(Qt::Key_Tab);
        scan("6901234500011");
        press(Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(m_w->currentNumber(), QStringLiteral("JH2026120002"));
        QTRY_COMPARE(db.scalar("SELECT COUNT(*) FROM purM").toInt(), 2);

        press(Qt::Key_Tab, Qt::ControlModifier);
        QTRY_COMPARE(m_w->tabs()->currentIndex(), 1);
        auto* search = m_w->findChild<QLineEdit*>(QStringLiteral("purchaseSearch"));
        QTRY_COMPARE(QApplication::focusWidget(), search);
        auto* headers = m_w->findChild<QTableView*>(QStringLiteral("purchaseHeaders"));
        QTRY_COMPARE(headers->model()->rowCount(), 2);
        type(QStringLiteral("五金"));
        QTRY_COMPARE(headers->model()->rowCount(), 1);
        auto* browseLines = m_w->findChild<DataGrid*>(QStringLiteral("browseLines"));
        QTRY_COMPARE(browseLines->rowCount(), 1);
        press(Qt::Key_Return);  // into the list
        QTRY_COMPARE(QApplication::focusWidget(), headers);
        press(Qt::Key_Return);  // open it on the entry tab
        QTRY_COMPARE(m_w->tabs()->currentIndex(), 0);
        QCOMPARE(m_w->currentNumber(), QStringLiteral("JH2026120001"));
        QCOMPARE(m_w->lines()->rowCount(), 1);
        QTRY_COMPARE(QApplication::focusWidget(), m_w->quickEntry());
    }

private:
    std::unique_ptr<ScreenFixture> m_f;
    std::unique_ptr<PurchaseWindow> m_w;
    std::unique_ptr<BoxAnswerer> m_boxes;
};

QTEST_MAIN(TestPurchaseWindow)
#include "tst_purchase_window.moc"
