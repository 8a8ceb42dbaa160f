/*
 * Tests the login dialog and the user management screen the way a user works them, by mouse clicks
 * and keys, on a temporary database. Message boxes are recorded so that their text, caption, icon,
 * count and the Yes or No answer can be checked; the keyboard test answers them through
 * test::BoxAnswerer instead. The login test moves from an empty ID to a wrong password to a
 * correct one. The management tests add, edit, clear the password of and delete users, then check
 * the results through Users on the same database.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "ScreenFixture.h"
#include "TempDatabase.h"
#include "admin/LoginDialog.h"
#include "admin/UserManagement.h"
#include "admin/Users.h"
#include "data/Clock.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

using namespace dd;

class TestAdminUi : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    // Each test function records boxes from an empty list and stops recording when it ends.
    void init() { MessageBoxes::startRecording(true); }
    void cleanup() { MessageBoxes::stopRecording(); }

    // Admin's password is set to Pw. The ID typed as admin is still found, but pw is rejected, so
    // the password comparison respects case.
    void loginMessages() {
        test::TempDatabase t;
        QVERIFY(Users(t.db()).setPassword(QStringLiteral("Admin"), QStringLiteral("Pw")).ok());
        LoginDialog dlg(t.db());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("登录"));
        QCOMPARE(dlg.idBox()->currentText(), QStringLiteral("Admin"));
        // The login window has no close button.
        QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
        dlg.show();
        // When DD_SCREENSHOT is set, a picture of the dialog is saved to the path it names.
        if (!qEnvironmentVariableIsEmpty("DD_SCREENSHOT"))
            dlg.grab().save(qEnvironmentVariable("DD_SCREENSHOT"));

        dlg.idBox()->setEditText(QString());
        QTest::mouseClick(dlg.loginButton(), Qt::LeftButton);
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("请先选择或者输入用户ID!"));
        QCOMPARE(MessageBoxes::last().caption, QStringLiteral("信息"));
        QCOMPARE(MessageBoxes::last().icon, Refusal::Icon::Warning);
        QVERIFY(dlg.isVisible());

        dlg.idBox()->setEditText(QStringLiteral("admin"));
        QTest::keyClicks(dlg.passwordBox(), QStringLiteral("pw"));
        QTest::mouseClick(dlg.loginButton(), Qt::LeftButton);
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("密码不正确,请重新输入!"));
        // Two boxes so far: the missing ID and the wrong password. The dialog is not accepted.
        QCOMPARE(MessageBoxes::recorded().size(), 2);
        QVERIFY(dlg.result() != QDialog::Accepted);

        dlg.passwordBox()->setText(QStringLiteral("Pw"));
        QTest::mouseClick(dlg.loginButton(), Qt::LeftButton);
        // With Pw the dialog accepts. The session holds the stored name Admin and the right 管理,
        // while operatorName() gives the ID as it was typed.
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(dlg.session().user, QStringLiteral("Admin"));
        QCOMPARE(dlg.session().operatorName(), QStringLiteral("admin"));
        QCOMPARE(dlg.session().right, QStringLiteral("管理"));
    }

    // On a fresh database no password has been set, so pressing Enter through the ID, the password
    // and the button logs in.
    void enterWalksToTheLoginButton() {
        test::TempDatabase t;
        LoginDialog dlg(t.db());
        dlg.show();
        // Waiting for the window to become active lets the focus checks below see real keyboard
        // focus.
        QVERIFY(QTest::qWaitForWindowActive(&dlg));
        dlg.idBox()->setFocus();
        QTest::keyClick(dlg.idBox()->lineEdit(), Qt::Key_Return);
        QVERIFY(dlg.passwordBox()->hasFocus());
        QTest::keyClick(dlg.passwordBox(), Qt::Key_Return);
        QVERIFY(dlg.loginButton()->hasFocus());
        QTest::keyClick(dlg.loginButton(), Qt::Key_Return);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
    }

    void userManagementAddsAndGuards() {
        test::TempDatabase t;
        // An Admin session with 管理 and the system clock, with no data folder.
        AppContext ctx{t.db(), Session{QStringLiteral("Admin"), QStringLiteral("管理")},
                       Clock::system(), QString()};
        UserManagement screen(ctx);
        screen.show();
        // A new database lists one user.
        QCOMPARE(screen.list()->rowCount(), 1);

        QTest::mouseClick(screen.addButton(), Qt::LeftButton);
        QVERIFY(screen.idEdit()->isEnabled());
        screen.idEdit()->setText(QStringLiteral("张会计"));
        QTest::keyClicks(screen.passwordEdit(), QStringLiteral("Secret9"));
        screen.rightBox()->setCurrentText(QStringLiteral("财务"));
        QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
        QCOMPARE(MessageBoxes::last().text, QStringLiteral("资料已保存!"));
        QCOMPARE(screen.list()->rowCount(), 2);
        // The password column holds a hash, not the typed text, and logging in with Secret9 still
        // works.
        const QString stored =
            t->scalar(QStringLiteral("SELECT 密码 FROM usertable WHERE 用户 = '张会计'"))
                .toString();
        QVERIFY(Users::isHash(stored));
        QVERIFY(Users(t.db()).login(QStringLiteral("张会计"), QStringLiteral("Secret9")).ok());

        // Editing without typing a password keeps it; "清除密码" removes it.
        screen.selectUser(QStringLiteral("张会计"));
        QTest::mouseClick(screen.editButton(), Qt::LeftButton);
        screen.postEdit()->setText(QStringLiteral("会计"));
        QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
        QVERIFY(Users(t.db()).login(QStringLiteral("张会计"), QStringLiteral("Secret9")).ok());
        QCOMPARE(Users(t.db()).find(QStringLiteral("张会计"))->post, QStringLiteral("会计"));
        QTest::mouseClick(screen.editButton(), Qt::LeftButton);
        screen.clearPasswordBox()->setChecked(true);
        QTest::mouseClick(screen.saveButton(), Qt::LeftButton);
        QVERIFY(Users(t.db()).hasNoPassword(QStringLiteral("张会计")));

        // Deleting the only 管理 user is refused after the question.
        screen.selectUser(QStringLiteral("Admin"));
        MessageBoxes::clearRecorded();
        QTest::mouseClick(screen.deleteButton(), Qt::LeftButton);
        QCOMPARE(MessageBoxes::recorded().size(), 2);
        QCOMPARE(MessageBoxes::recorded().first().text,
                 QStringLiteral("您是否真的要删除这笔用户记录吗?"));
        QVERIFY(MessageBoxes::recorded().first().question);
        QVERIFY(MessageBoxes::last().text.contains(QStringLiteral("最后一个管理权限用户")));
        QCOMPARE(screen.list()->rowCount(), 2);

        // Answering No keeps the user; Yes deletes it.
        screen.selectUser(QStringLiteral("张会计"));
        // No keeps 张会计 in the list; Yes removes it and leaves one row.
        MessageBoxes::setAnswer(false);
        QTest::mouseClick(screen.deleteButton(), Qt::LeftButton);
        QCOMPARE(screen.list()->rowCount(), 2);
        MessageBoxes::setAnswer(true);
        QTest::mouseClick(screen.deleteButton(), Qt::LeftButton);
        QCOMPARE(screen.list()->rowCount(), 1);
    }

    // By keyboard: typing in the list moves nothing; Alt+A, the card filled with Enter between the
    // boxes, Enter on 保存.
    void userManagementByKeyboard() {
        // This test answers boxes through test::BoxAnswerer, so the recording started in init() is
        // stopped first.
        MessageBoxes::stopRecording();
        test::ScreenFixture f;
        // 小王 is added without a password, so typing 小 in the list could select that row. The ID
        // box still shows Admin afterwards.
        QVERIFY(
            Users(f.db())
                .add({QStringLiteral("小王"), QString(), QStringLiteral("操作"), false}, QString())
                .ok());
        UserManagement screen(f.ctx());
        QVERIFY(test::ScreenFixture::show(&screen, screen.size()));
        test::BoxAnswerer boxes;
        screen.list()->view()->setFocus();
        screen.selectUser(QStringLiteral("Admin"));
        test::type(QStringLiteral("小"));
        QCOMPARE(screen.idEdit()->text(), QStringLiteral("Admin"));
        test::press(Qt::Key_A, Qt::AltModifier);  // "&A增加"
        // Alt+A opens a new card. QTRY_COMPARE waits until the focus reaches the ID box.
        QTRY_COMPARE(QApplication::focusWidget(), screen.idEdit());
        test::type(QStringLiteral("张会计"));
        test::press(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), screen.passwordEdit());
        test::type(QStringLiteral("pw9"));
        test::press(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), screen.postEdit());
        test::type(QStringLiteral("会计"));
        test::press(Qt::Key_Return);
        // Enter on the right box moves on without changing it, and Enter on 保存 saves. The new user
        // then logs in with pw9.
        QCOMPARE(QApplication::focusWidget(), screen.rightBox());
        test::press(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), screen.saveButton());
        test::press(Qt::Key_Return);
        QTRY_VERIFY(boxes.seen().contains(QStringLiteral("资料已保存!")));
        QCOMPARE(screen.list()->rowCount(), 3);
        QCOMPARE(Users(f.db()).find(QStringLiteral("张会计"))->post, QStringLiteral("会计"));
        QVERIFY(Users(f.db()).login(QStringLiteral("张会计"), QStringLiteral("pw9")).ok());
    }
};

QTEST_MAIN(TestAdminUi)
#include "tst_admin_ui.moc"
