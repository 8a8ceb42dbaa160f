/*
 * Widget-level tests drive DeskPage on screen against a fixture database. `init` seeds one
 * top-level group holding two customers, two products and one line for the second customer, then
 * shows the page and waits until it settles on the first leaf. Each test acts through the page's
 * widgets or its customer panel and checks both what is shown and what reached the database.
 * MessageBoxes records dialogs for the whole run instead of showing them, and the record is
 * cleared after setup so each test sees only its own messages.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTreeWidget>

#include "ScreenFixture.h"
#include "data/AppContext.h"
#include "data/Clock.h"
#include "desk/CustomerPanel.h"
#include "desk/CustomerTree.h"
#include "desk/DeskPage.h"
#include "desk/WorkingList.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

using namespace dd;

class TestDeskPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        DD_REQUIRE_ENGINE();
        // Recording lets the delete test read the text and caption of the question and of the
        // refusal.
        MessageBoxes::startRecording(true);
    }
    void cleanupTestCase() { MessageBoxes::stopRecording(); }
    void init();
    void cleanup();

    void selectingANodeLoadsCardAndList();
    void quickEntryAddsLineAndRefocuses();
    void editingACellRecomputesTotals();
    void cardFieldIsWrittenWhenLeft();
    void searchSelectsNode();
    void deleteRefusalIsShown();
    void enterPastTheLastRowAddsALineOfTheCustomer();
    void rebuildingTheTreeKeepsTheCustomer();

private:
    // Owns the database and context that the page is built on, so it must outlive `m_page`.
    std::unique_ptr<test::ScreenFixture> m_f;
    std::unique_ptr<DeskPage> m_page;
    // The psids of the two seeded customers, so tests can select them by id.
    qint64 m_first = 0, m_second = 0;
};

void TestDeskPage::init() {
    // A fresh fixture per test keeps edits, deletes and renames from leaking into the next test.
    m_f = std::make_unique<test::ScreenFixture>();
    Database& db = m_f->db();
    CustomerTree tree(db);
    NewCustomer c;
    c.name = "华东区";
    // Father 0 makes the group a top-level node; both customers are added under it, so the first
    // leaf is 上海五金.
    const qint64 group = *tree.add(c, 0);
    c.name = "上海五金";
    c.code = "K001";
    c.contact = "张经理";
    m_first = *tree.add(c, group);
    c.name = "杭州建材";
    c.code = "K002";
    c.contact = "李工";
    m_second = *tree.add(c, group);
    db.exec(
        "INSERT INTO sp (商品编号, 名称, 售价, 单位) VALUES ('6901234', '不锈钢水杯', 12.5, '个')");
    db.exec("INSERT INTO sp (商品编号, 名称, 售价, 单位) VALUES ('6901235', '陶瓷碗', 8, '个')");
    // The second customer's one line is 2 × 30 = 60, the baseline for the 60.00 footer, the owed
    // 60 and, after a quantity of 3, the total of 90.
    db.exec(
        "INSERT INTO cust_sp (psid, 客户名称, 商品编号, 名称, 数量, 售价, 金额) "
        "VALUES (:p, '杭州建材', 'X9', '水泥', 2, 30, 60)",
        {{"p", m_second}});
    m_page = std::make_unique<DeskPage>(m_f->ctx());
    QVERIFY(test::ScreenFixture::show(m_page.get(), QSize(1280, 760)));
    // QTRY waits because the page may select its first node only after the event loop runs.
    QTRY_COMPARE(m_page->customerName(), QStringLiteral("上海五金"));  // the first leaf
    // Setup may record messages, which would otherwise count against the first test.
    MessageBoxes::clearRecorded();
}

void TestDeskPage::cleanup() {
    // With DD_SCREENSHOT_DIR set, each test leaves a PNG of the page named after the test
    // function.
    if (!qEnvironmentVariableIsEmpty("DD_SCREENSHOT_DIR"))
        m_page->grab().save(qEnvironmentVariable("DD_SCREENSHOT_DIR") + "/desk-" +
                            QTest::currentTestFunction() + ".png");
    // The page goes first because it was built on the fixture's context.
    m_page.reset();
    m_f.reset();
}

void TestDeskPage::selectingANodeLoadsCardAndList() {
    auto* code = qobject_cast<QLineEdit*>(m_page->field("客户编号"));
    QCOMPARE(code->text(), QStringLiteral("K001"));
    QCOMPARE(m_page->noteDateText(), QStringLiteral("2026年12月12日"));
    // The first customer has no lines, so the grid starts empty.
    QCOMPARE(m_page->grid()->rowCount(), 0);

    QVERIFY(m_page->customerPanel()->select(m_second));
    QCOMPARE(m_page->customerName(), QStringLiteral("杭州建材"));
    QCOMPARE(code->text(), QStringLiteral("K002"));
    QCOMPARE(qobject_cast<QLineEdit*>(m_page->field("联系人"))->text(), QStringLiteral("李工"));
    QCOMPARE(m_page->grid()->rowCount(), 1);
    QCOMPARE(m_page->grid()->value(0, "名称").toString(), QStringLiteral("水泥"));
    QCOMPARE(m_page->grid()->footerText("金额"), QStringLiteral("60.00"));
    QCOMPARE(m_page->capitalsText(), QStringLiteral("人民币陆拾圆整"));
    // Nothing is paid yet, so the amount owed equals the 60 total.
    QCOMPARE(m_page->owedText(), QStringLiteral("60"));
    QCOMPARE(m_page->grid()->caption("名称"), QStringLiteral("品 名"));

    // Screen labels: captions and visibility, kept when another customer's list loads.
    m_f->db().exec("UPDATE setlm SET 名称s = '货名', 折扣 = :f, 业务员 = '跟单员'", {{"f", false}});
    m_page->applyScreenLabels();
    QVERIFY(m_page->customerPanel()->select(m_first));
    QCOMPARE(m_page->grid()->caption("名称"), QStringLiteral("货名"));
    QVERIFY(!m_page->grid()->isColumnVisible("折扣"));
    // 售价 is untouched by the settings, so it stays visible and shows that only 折扣 was hidden.
    QVERIFY(m_page->grid()->isColumnVisible("售价"));
    bool relabelled = false;
    // The relabelled text lives in a plain label with no accessor, so every child label is
    // searched.
    for (QLabel* l : m_page->findChildren<QLabel*>())
        relabelled |= l->text() == "跟单员";
    QVERIFY(relabelled);
}

void TestDeskPage::quickEntryAddsLineAndRefocuses() {
    QLineEdit* box = m_page->quickEntryBox();
    box->setFocus();
    QTest::keyClicks(box, "6901234");
    // Return and, further down, keypad Enter are both accepted; the second scan of the same code
    // raises the quantity instead of adding a row.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(m_page->grid()->rowCount(), 1);
    QCOMPARE(m_page->grid()->value(0, "商品编号").toString(), QStringLiteral("6901234"));
    QVERIFY(box->text().isEmpty());
    // QTRY because refocusing the box may happen after the key event returns.
    QTRY_VERIFY(box->hasFocus());
    QTest::keyClicks(box, "6901234");
    QTest::keyClick(box, Qt::Key_Enter);
    QCOMPARE(m_page->grid()->rowCount(), 1);
    QCOMPARE(m_page->grid()->value(0, "数量").toDouble(), 2.0);
    // 2 × 12.5 = 25.
    QCOMPARE(m_page->total(), 25.0);
    QVERIFY(MessageBoxes::recorded().isEmpty());

    // Two matches open the catalogue's pick (here the hook) and add nothing.
    QString asked;
    // The hook stands in for the catalogue dialog; "69012" matches both seeded codes, so the page
    // calls it with the typed text.
    m_page->setProductPicker([&](const QString& filter) { asked = filter; });
    QTest::keyClicks(box, "69012");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(asked, QStringLiteral("69012"));
    QCOMPARE(m_page->grid()->rowCount(), 1);
}

void TestDeskPage::editingACellRecomputesTotals() {
    QVERIFY(m_page->customerPanel()->select(m_second));
    // Editing through the view's model takes the same path as a user's cell edit.
    QAbstractItemModel* shown = m_page->grid()->view()->model();
    QVERIFY(shown->setData(shown->index(0, m_page->grid()->columnOf("数量")), "3", Qt::EditRole));
    // 3 × 30 = 90, and the capitals text follows the new total.
    QTRY_COMPARE(m_page->total(), 90.0);
    QCOMPARE(m_page->grid()->footerText("数量"), QStringLiteral("3.00"));
    QCOMPARE(m_page->capitalsText(), QStringLiteral("人民币玖拾圆整"));
}

void TestDeskPage::cardFieldIsWrittenWhenLeft() {
    auto* contact = qobject_cast<QLineEdit*>(m_page->field("联系人"));
    contact->setFocus();
    // Selecting all first makes the typed name replace the existing contact instead of appending
    // to it.
    contact->selectAll();
    // The apostrophe checks that the written value is bound and not broken by SQL quoting.
    QTest::keyClicks(contact, "O'Neil");
    QTest::keyClick(contact, Qt::Key_Return);  // Enter moves on and writes the field
    QTRY_VERIFY(m_page->field("送货地址")->hasFocus());
    QCOMPARE(
        m_f->db().scalar("SELECT 联系人 FROM cust WHERE psid = :p", {{"p", m_first}}).toString(),
        QStringLiteral("O'Neil"));
    auto* paid = qobject_cast<QLineEdit*>(m_page->field("已收金额"));
    QVERIFY(m_page->customerPanel()->select(m_second));
    paid->setText("15");
    // The second customer owes 60; typing 15 paid gives 45 without leaving the field.
    QCOMPARE(m_page->owedText(), QStringLiteral("45"));
}

void TestDeskPage::searchSelectsNode() {
    // The search runs on every typed character and finds 杭州建材 by its code K002.
    QTest::keyClicks(m_page->customerPanel()->searchBox(), "K002");
    QCOMPARE(m_page->customerName(), QStringLiteral("杭州建材"));
    QCOMPARE(m_page->grid()->rowCount(), 1);
    m_page->customerPanel()->searchBox()->setText("没有这个");
    // A search that matches nothing keeps the current customer.
    QCOMPARE(m_page->customerName(), QStringLiteral("杭州建材"));
}

void TestDeskPage::deleteRefusalIsShown() {
    QTreeWidget* tree = m_page->customerPanel()->tree();
    tree->setCurrentItem(tree->topLevelItem(0));  // the group, which has customers under it
    m_page->customerPanel()->deleteCurrent();
    // The group still has customers, so the user confirms the question and the refusal follows.
    QCOMPARE(MessageBoxes::recorded().size(), 2);  // the question, then the refusal
    QCOMPARE(MessageBoxes::recorded()[0].text, QStringLiteral("是否删除客户？"));
    QCOMPARE(MessageBoxes::last().text, QStringLiteral("该客户下有下级客户,不能删除该客户"));
    QCOMPARE(MessageBoxes::last().caption, QStringLiteral("提示信息"));
    QCOMPARE(tree->topLevelItemCount(), 1);

    // A customer without lines goes, and the tree moves to another node.
    QVERIFY(m_page->customerPanel()->select(m_first));
    // The first customer has no lines, so it is removed; this leaves the group and the second
    // customer, a count of 2.
    m_page->customerPanel()->deleteCurrent();
    QCOMPARE(tree->topLevelItem(0)->childCount(), 1);
    QVERIFY(m_page->customerPsid() != m_first);
    QCOMPARE(m_f->db().scalar("SELECT COUNT(*) FROM cust").toInt(), 2);
}

void TestDeskPage::enterPastTheLastRowAddsALineOfTheCustomer() {
    QVERIFY(m_page->customerPanel()->select(m_second));
    DataGrid* grid = m_page->grid();
    QCOMPARE(grid->rowCount(), 1);
    grid->view()->setFocus();
    grid->setCurrent(0);
    // Enter walks the row cell by cell; past its last cell the grid asks for a new row.
    for (int i = 0; i < 60 && grid->rowCount() < 2; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(grid->rowCount(), 2);
    // The new row has no product code yet and carries the psid of the customer it belongs to.
    QCOMPARE(m_f->db()
                 .scalar("SELECT psid FROM cust_sp WHERE 商品编号 IS NULL AND 客户名称 = :k",
                         {{"k", QStringLiteral("杭州建材")}})
                 .toLongLong(),
             m_second);
    QVERIFY(MessageBoxes::recorded().isEmpty());
}

// The tree is built again after the customer list closes: the desk stays on its customer, and
// moves to the first one only when its own is gone.
void TestDeskPage::rebuildingTheTreeKeepsTheCustomer() {
    CustomerPanel* panel = m_page->customerPanel();
    QVERIFY(panel->select(m_second));
    QTRY_COMPARE(m_page->customerName(), QStringLiteral("杭州建材"));
    panel->rebuild();
    QCOMPARE(panel->currentPsid(), m_second);
    // The short wait lets any queued reselection run, so the name check catches a late switch.
    QTest::qWait(20);
    QCOMPARE(m_page->customerName(), QStringLiteral("杭州建材"));

    // The customer's lines are deleted first, since a customer that still has lines is not
    // removed.
    m_f->db().exec("DELETE FROM cust_sp WHERE psid = :p", {{"p", m_second}});
    m_f->db().exec("DELETE FROM cust WHERE psid = :p", {{"p", m_second}});
    panel->rebuild();
    // With its own node gone, the panel falls back to the first leaf, 上海五金.
    QCOMPARE(panel->currentPsid(), m_first);
    QTRY_COMPARE(m_page->customerName(), QStringLiteral("上海五金"));
}

QTEST_MAIN(TestDeskPage)
#include "tst_desk_page.moc"
