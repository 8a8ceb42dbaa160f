#include <QTemporaryDir>
#include <QTest>

#include "TempDatabase.h"

// The user commands of deliverydesk-cli and its login rule, run as a user would.
class TestUserCli : public QObject {
    Q_OBJECT

    using Run = dd::test::CliRun;
    Run cli(const QStringList& args) {
        return dd::test::runCli(QStringList{QStringLiteral("--database"), m_url} + args);
    }
    QString m_url;

private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void usersAndLogin() {
        dd::test::TempDatabase t;
        m_url = t.url();
        t.close();

        Run r = cli({QStringLiteral("user"), QStringLiteral("list")});
        QCOMPARE(r.code, 0);  // Admin without a password is the default user
        QVERIFY(r.out.contains(QStringLiteral("Admin")));

        QCOMPARE(cli({"user", "add", "张会计", "--right", "财务", "--password", "Pw 1"}).code, 0);
        QCOMPARE(cli({"user", "add", "x", "--right", "老板"}).code, 1);
        // From the first password on, every command logs in: no default Admin any more, even
        // while Admin itself has no password.
        r = cli({"user", "passwd", "Admin", "--password", "Secret"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("--user")));
        QCOMPARE(cli({"--user", "Admin", "user", "passwd", "Admin", "--password", "Secret"}).code,
                 0);

        r = cli({QStringLiteral("user"), QStringLiteral("list")});
        QCOMPARE(r.code, 2);  // Admin has a password now: no silent default
        QVERIFY(r.err.contains(QStringLiteral("--user")));

        r = cli({"--user", " ADMIN ", "--password", "Secret", "user", "list"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("张会计\t财务")));
        QVERIFY(!r.out.contains(QStringLiteral("Pw 1")));

        r = cli({"--user", "admin", "--password", "secret", "user", "list"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("密码不正确,请重新输入!")));

        r = cli({"--user", "张会计", "--password", "Pw 1", "user", "list"});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("管理权限用户才能打开用户管理!")));
        // A user may change their own password, not another's.
        QCOMPARE(cli({"--user", "张会计", "--password", "Pw 1", "user", "passwd", "Admin",
                      "--password", "x"})
                     .code,
                 2);
        QCOMPARE(cli({"--user", "张会计", "--password", "Pw 1", "user", "passwd", "张会计",
                      "--password", "Pw 2"})
                     .code,
                 0);
        QCOMPARE(cli({"--user", "张会计", "--password", "Pw 2", "user", "passwd", "张会计",
                      "--password", "Pw 3"})
                     .code,
                 0);
    }
};

QTEST_GUILESS_MAIN(TestUserCli)
#include "tst_user_cli.moc"
