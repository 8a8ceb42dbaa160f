// A database failure in the middle of a screen action (the server gone, a file locked past its
// wait) ends that action with the engine's message, never the program. Each screen path is driven
// as a user would while the fault hook makes one of its statements fail; the screen then works
// again once the database does.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "ScreenFixture.h"
#include "admin/LoginDialog.h"
#include "admin/UserManagement.h"
#include "core/NumberGenerator.h"
#include "desk/CustomerTree.h"
#include "desk/DeskPage.h"
#include "masterdata/ProductCatalogue.h"
#include "records/BatchDialog.h"
#include "records/NoteEditDialog.h"
#include "records/RecordListModel.h"
#include "records/RecordsPage.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

using namespace dd;

namespace {

// Drives each screen action once while the fault hook makes one of its statements fail, then once
// more after the hook is removed. failOn installs a hook on the fixture's database that throws
// DbError for any "sql:" point containing a given fragment, and it also clears the recorded boxes.
// checkShown then requires the last recorded box to be an error carrying the engine's message, and
// heal removes the hook. Each test function gets a fresh ScreenFixture from init, seeded with one
// shd row, one shdsp line and one sp product. After the failure the tests check that the data is
// unchanged and the widget still open; after healing, that the same action takes effect.
QPushButton* button(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    qFatal("no button %s", qPrintable(text));
}

// Writes a cell as its editor does when the user commits it.
bool writeCell(DataGrid* grid, int row, const QString& field, const QVariant& value) {
    // Goes through the view's model with EditRole, the same path a committed editor takes, so the
    // screen's own write logic runs; the column is found by field name.
    QAbstractItemModel* m = grid->view()->model();
    return m->setData(m->index(row, grid->columnOf(field)), value, Qt::EditRole);
}

QAction* action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    // qFatal ends the whole run, so a renamed menu item fails loudly instead of triggering
    // nothing.
    qFatal("no menu item %s", qPrintable(text));
}

}  // namespace

class TestScreenActions : public QObject {
    Q_OBJECT
private slots:
    // Message boxes are recorded for the whole run, so checkShown can read what a failing action
    // would have shown.
    void initTestCase() { MessageBoxes::startRecording(true); }
    void cleanupTestCase() { MessageBoxes::stopRecording(); }
    void init();
    void cleanup();

    void recordsPage_data();
    void recordsPage();
    void noteEditDialog();
    void batchDialog();
    void userManagementAndLogin();
    void deskNewRow();
    void catalogueSave();

private:
    // From now on, every statement containing `sql` fails as a dropped connection would.
    void failOn(const QString& sql) {
        // The fragment is captured by value because the hook outlives this call and stays
        // installed until heal replaces it.
        m_f->db().setFaultHook([sql](const QString& point) {
            // Only statement points are matched; any other point passes, so the screen can still
            // reach the failing statement.
            if (point.startsWith(QLatin1String("sql:")) && point.contains(sql))
                throw DbError(QStringLiteral("server closed the connection unexpectedly"));
        });
        // Boxes shown earlier are dropped, so checkShown sees only what the failing action
        // produced.
        MessageBoxes::clearRecorded();
    }
    void heal() { m_f->db().setFaultHook({}); }
    // The failure was shown as the engine's message in an error box.
    void checkShown() {
        // An empty record means the failure was swallowed without any box.
        QVERIFY(!MessageBoxes::recorded().isEmpty());
        const auto box = MessageBoxes::last();
        QVERIFY2(box.text.contains(QStringLiteral("server closed the connection")),
                 qPrintable(box.text));
        QCOMPARE(box.icon, Refusal::Icon::Error);
    }
    // Returns the first column of the first row, so it is also used to read a single stored value
    // such as shdsp's 数量.
    int count(const QString& sql) { return m_f->db().scalar(sql).toInt(); }
    QString status(const QString& number) {
        return m_f->db()
            .scalar("SELECT 状态 FROM shd WHERE 送货单号 = :n", {{"n", number}})
            .toString();
    }

    std::unique_ptr<test::ScreenFixture> m_f;
};

void TestScreenActions::init() {
    // A fresh fixture for each test function and each data row, so one row's writes never reach
    // the next.
    m_f = std::make_unique<test::ScreenFixture>();
    Database& db = m_f->db();
    // The seed data: one shd row, 2026120001 with 状态 未打印, one shdsp line for it with 数量 1, and
    // product A in sp.
    db.exec(
        "INSERT INTO shd (送货单号, 客户名称, 状态, 日期, 总金额) VALUES "
        "('2026120001', '甲', '未打印', '2026年12月10日', 8)");
    db.exec(
        "INSERT INTO shdsp (id, 送货单号, 商品编号, 规格型号, 数量, 售价, 金额) "
        "VALUES (1, '2026120001', 'A', '1', 1, 8, 8)");
    db.exec("INSERT INTO sp (商品编号, 名称, 售价) VALUES ('A', '螺丝', 8)");
    // Boxes raised while seeding are cleared so they cannot pass for the error box.
    MessageBoxes::clearRecorded();
}

void TestScreenActions::cleanup() {
    // The hook is removed before the fixture goes, even when a check failed while it was still
    // installed; the guard covers a fixture that was never built.
    if (m_f) heal();
    m_f.reset();
}

void TestScreenActions::recordsPage_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("failing");
    QTest::newRow("status change") << "status"
                                   << "UPDATE shd SET 状态";
    QTest::newRow("delete") << "delete"
                            << "DELETE FROM shd";
    // The trailing space keeps this fragment from matching an INSERT INTO shdsp, so only the
    // statement that adds the header row fails.
    QTest::newRow("copy") << "copy"
                          << "INSERT INTO shd ";
    QTest::newRow("line edit") << "line"
                               << "UPDATE shdsp SET";
}

void TestScreenActions::recordsPage() {
    QFETCH(QString, path);
    QFETCH(QString, failing);
    RecordsPage page(m_f->context());
    page.resize(1200, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Waits up to 30 seconds for the record list to finish loading before any row is selected.
    QVERIFY(page.listModel()->waitUntilLoaded(30000, true));
    // Selecting the only record makes the line grid load its single line, which the line path
    // edits.
    page.recordGrid()->setCurrent(0);
    QTRY_COMPARE(page.lineGrid()->rowCount(), 1);

    // The same steps run twice, first against the failing database and then against the healed
    // one, so the second run shows the screen is still usable.
    const auto run = [&] {
        if (path == "status") action(page.statusMenu(), "已签回 &Q")->trigger();
        if (path == "delete") page.deleteCurrent();
        if (path == "copy") QTest::mouseClick(button(&page, "复制送货单&F"), Qt::LeftButton);
        if (path == "line") {
            // The line grid is put into edit mode before the cell is written.
            page.editLines();
            page.lineGrid()->setCurrent(0, "数量");
            writeCell(page.lineGrid(), 0, "数量", "3");
        }
    };
    failOn(failing);
    run();
    checkShown();
    heal();
    QVERIFY(page.isVisible());
    // The status, the row count and the line quantity are all still as seeded, so the failing
    // action wrote nothing.
    QCOMPARE(status("2026120001"), QStringLiteral("未打印"));
    QCOMPARE(count("SELECT COUNT(*) FROM shd"), 1);
    QCOMPARE(count("SELECT 数量 FROM shdsp"), 1);

    // The same action succeeds once the database answers again.
    MessageBoxes::clearRecorded();
    run();
    // Only the check for this row's path applies: status becomes 已签回, delete leaves 0 rows, copy
    // makes 2 rows, and the line quantity becomes 3.
    if (path == "status") QCOMPARE(status("2026120001"), QStringLiteral("已签回"));
    if (path == "delete") QCOMPARE(count("SELECT COUNT(*) FROM shd"), 0);
    if (path == "copy") QCOMPARE(count("SELECT COUNT(*) FROM shd"), 2);
    if (path == "line") QCOMPARE(count("SELECT 数量 FROM shdsp"), 3);
}

void TestScreenActions::noteEditDialog() {
    NoteEditDialog dialog(m_f->context(), "2026120001", {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The field only takes input once editing has started.
    dialog.startEditing();
    auto* phone = qobject_cast<QLineEdit*>(dialog.field("联系电话"));
    QVERIFY(phone);
    phone->setText("0571-1");
    failOn("UPDATE shd SET");
    dialog.save();
    checkShown();
    heal();
    QVERIFY(dialog.isVisible());
    // The failed save stored nothing, since 联系电话 is still null; the next save reuses the text
    // still in the box.
    QVERIFY(m_f->db().scalar("SELECT 联系电话 FROM shd").isNull());
    dialog.save();
    QCOMPARE(m_f->db().scalar("SELECT 联系电话 FROM shd").toString(), QStringLiteral("0571-1"));

    // Opening the screen while the database is gone shows the failure and an empty screen.
    failOn("FROM shd");
    NoteEditDialog failing(m_f->context(), "2026120001", {});
    // The error is shown during construction; cleanup removes the hook afterwards.
    checkShown();
}

void TestScreenActions::batchDialog() {
    BatchDialog dialog(m_f->context());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    failOn("shd_tick");
    QTest::mouseClick(dialog.selectButton(), Qt::LeftButton);
    checkShown();
    heal();
    QVERIFY(dialog.isVisible());
}

void TestScreenActions::userManagementAndLogin() {
    UserManagement users(m_f->context());
    users.show();
    QVERIFY(QTest::qWaitForWindowExposed(&users));
    QTest::mouseClick(users.addButton(), Qt::LeftButton);
    QTest::keyClicks(users.idEdit(), "wang");
    failOn("INSERT INTO usertable");
    QTest::mouseClick(users.saveButton(), Qt::LeftButton);
    checkShown();
    heal();
    // The usertable row that was already there remains, and the failed insert added none.
    QCOMPARE(count("SELECT COUNT(*) FROM usertable"), 1);
    // The same form is saved again, so the typed id survived the failed attempt.
    QTest::mouseClick(users.saveButton(), Qt::LeftButton);
    QCOMPARE(count("SELECT COUNT(*) FROM usertable"), 2);

    LoginDialog login(m_f->db());
    login.show();
    QVERIFY(QTest::qWaitForWindowExposed(&login));
    // Only the id box is filled in before the login button is clicked.
    login.idBox()->setEditText("Admin");
    failOn("FROM usertable");
    QTest::mouseClick(login.loginButton(), Qt::LeftButton);
    checkShown();
    heal();
    // The failed lookup leaves the dialog unaccepted; the next click after healing accepts it.
    QVERIFY(login.result() != QDialog::Accepted);
    QTest::mouseClick(login.loginButton(), Qt::LeftButton);
    QCOMPARE(login.result(), int(QDialog::Accepted));
}

void TestScreenActions::deskNewRow() {
    NewCustomer c;
    c.name = QStringLiteral("甲");
    // A customer must exist before the desk page can show its name.
    QVERIFY(CustomerTree(m_f->db()).add(c, 0).ok());
    DeskPage desk(m_f->context());
    // The page gets a fresh delivery number from the generator, built on the fixture's clock.
    desk.setNoteNumber(NumberGenerator(m_f->db(), m_f->clock()).generateDelivery());
    desk.resize(1300, 740);
    desk.show();
    QVERIFY(QTest::qWaitForWindowExposed(&desk));
    QTRY_COMPARE(desk.customerName(), QStringLiteral("甲"));
    failOn("INSERT INTO cust_sp");
    // The signal is emitted directly, the way the grid asks for a new row.
    emit desk.grid()->appendRowRequested();
    checkShown();
    heal();
    // The failed insert left cust_sp empty; the retry adds exactly one row.
    QCOMPARE(count("SELECT COUNT(*) FROM cust_sp"), 0);
    emit desk.grid()->appendRowRequested();
    QCOMPARE(count("SELECT COUNT(*) FROM cust_sp"), 1);
}

void TestScreenActions::catalogueSave() {
    ProductCatalogue catalogue(m_f->context());
    catalogue.show();
    QVERIFY(QTest::qWaitForWindowExposed(&catalogue));
    // The edit button has to be clicked first, otherwise the grid cell cannot be written.
    QTest::mouseClick(button(&catalogue, "&E修改"), Qt::LeftButton);
    QVERIFY(writeCell(catalogue.productGrid(), 0, "名称", "新螺丝"));
    failOn("UPDATE sp SET");
    QTest::mouseClick(button(&catalogue, "&S保存"), Qt::LeftButton);
    checkShown();
    heal();
    QVERIFY(catalogue.isVisible());
    // The stored name is still 螺丝 after the failure, while the grid keeps 新螺丝 for the second save.
    QCOMPARE(m_f->db().scalar("SELECT 名称 FROM sp").toString(), QStringLiteral("螺丝"));
    QTest::mouseClick(button(&catalogue, "&S保存"), Qt::LeftButton);
    QCOMPARE(m_f->db().scalar("SELECT 名称 FROM sp").toString(), QStringLiteral("新螺丝"));
}

QTEST_MAIN(TestScreenActions)
#include "tst_screen_actions.moc"
