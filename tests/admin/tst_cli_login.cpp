// Who may use the command line: once any user has a password, every command that opens the
// database logs in, reading ones too; the counter is set by 管理 only; the login password never
// needs to stand on the command line.
#include <QtTest>

#include "TempDatabase.h"
#include "admin/Users.h"
#include "data/PasswordHash.h"
#include "data/Schema.h"

using namespace dd;
using dd::test::CliRun;
using dd::test::TempDatabase;
using Env = QList<std::pair<QString, QString>>;

class TestCliLogin : public QObject {
    Q_OBJECT

    QString m_url;

    CliRun cli(const QStringList& args, const Env& env = {}, const QByteArray& input = {}) {
        // DD_PASSWORD of the environment the tests run in must not log anyone in.
        Env e{{QStringLiteral("DD_PASSWORD"), QString()}};
        e += env;
        return dd::test::runCli(QStringList{QStringLiteral("--database"), m_url} + args, e, input);
    }

    static QString counter(Database& db) {
        return db.scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toString() +
               QLatin1Char('/') +
               db.scalar(QStringLiteral("SELECT 进仓单号 FROM djno")).toString() +
               QLatin1Char('/') + db.scalar(QStringLiteral("SELECT 订单单号 FROM djno")).toString();
    }

private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void everyCommandLogsInOnceAPasswordExists() {
        TempDatabase t;
        m_url = t.url();
        t->exec(QStringLiteral("INSERT INTO shd (送货单号, 客户名称) VALUES ('2026120001', '甲')"));
        // While nobody has a password, a command acts as Admin.
        QCOMPARE(cli({"note", "list"}).code, 0);

        // A password for an operator, not even for Admin.
        Users users(t.db());
        QVERIFY(users
                    .add({QStringLiteral("小王"), {}, QStringLiteral("操作"), false},
                         QStringLiteral("pw 1"))
                    .ok());
        const QString before = counter(t.db());
        const QList<QStringList> commands = {
            {"note", "list"},
            {"note", "show", "2026120001"},
            {"note", "list", "--query", "甲"},
            {"number", "show", "delivery"},
            {"number", "advance", "delivery"},
            {"number", "new", "purchase"},
            {"number", "new", "order"},
            {"number", "set", "5"},
            {"check"},
        };
        for (const QStringList& command : commands) {
            const CliRun r = cli(command);
            QVERIFY2(r.code == 2, qPrintable(command.join(' ') + ": " + r.out + r.err));
            QVERIFY2(r.err.contains(QStringLiteral("--user")), qPrintable(r.err));
            QVERIFY2(!r.out.contains(QStringLiteral("2026120001")), qPrintable(r.out));
        }
        QCOMPARE(counter(t.db()), before);

        // Admin, still without a password, logs in by naming itself.
        QCOMPARE(cli({"--user", "Admin", "note", "list"}).code, 0);
        const CliRun wrong = cli({"--user", "小王", "note", "list"},
                                 {{QStringLiteral("DD_PASSWORD"), QStringLiteral("pw 2")}});
        QCOMPARE(wrong.code, 2);
        QVERIFY(wrong.err.contains(QStringLiteral("密码不正确,请重新输入!")));
    }

    void loginPasswordSources() {
        TempDatabase t;
        m_url = t.url();
        Users users(t.db());
        QVERIFY(users.setPassword(QStringLiteral("Admin"), QStringLiteral("Top Secret")).ok());
        t.close();
        const QStringList list = {"--user", "Admin", "user", "list"};
        QCOMPARE(cli(list, {{QStringLiteral("DD_PASSWORD"), QStringLiteral("Top Secret")}}).code,
                 0);
        QCOMPARE(cli(QStringList{"--password-stdin"} + list, {}, "Top Secret\n").code, 0);
        QCOMPARE(cli(QStringList{"--password-stdin"} + list, {}, "Top Secret\r\n").code, 0);
        QCOMPARE(cli(QStringList{"--password-stdin"} + list, {}, "top secret\n").code, 2);
        QCOMPARE(cli(QStringList{"--password", "Top Secret"} + list).code, 0);
        // For the user commands the login options stand before the command word; after it,
        // --password is the new password.
        QCOMPARE(cli({"--password-stdin", "--user", "Admin", "user", "add", "小李", "--right",
                      "操作", "--password", "li"},
                     {}, "Top Secret\n")
                     .code,
                 0);
        QCOMPARE(cli({"--user", "小李", "note", "list"},
                     {{QStringLiteral("DD_PASSWORD"), QStringLiteral("li")}})
                     .code,
                 0);
    }

    void settingTheCounterIsForManagersOnly_data() {
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("code");
        QTest::newRow("管理") << QStringLiteral("管理") << 0;
        QTest::newRow("财务") << QStringLiteral("财务") << 2;
        QTest::newRow("操作") << QStringLiteral("操作") << 2;
        QTest::newRow("empty right") << QString() << 2;
    }

    void settingTheCounterIsForManagersOnly() {
        QFETCH(QString, right);
        QFETCH(int, code);
        TempDatabase t;
        m_url = t.url();
        QVERIFY(Users(t.db())
                    .add({QStringLiteral("用户甲"), {}, right, false}, QStringLiteral("pw"))
                    .ok());
        const Env pw{{QStringLiteral("DD_PASSWORD"), QStringLiteral("pw")}};
        t->exec(QStringLiteral("UPDATE djno SET 送货单日期 = '202612'"));
        const QString before = counter(t.db());
        const CliRun r =
            cli({"--today", "2026-12-12", "--user", "用户甲", "number", "set", "41"}, pw);
        QVERIFY2(r.code == code, qPrintable(r.out + r.err));
        if (code == 0) {
            QCOMPARE(r.out, QStringLiteral("2026120042"));
            QCOMPARE(t->scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toInt(), 42);
        } else {
            QVERIFY(r.err.contains(QStringLiteral("管理权限")));
            QCOMPARE(counter(t.db()), before);
        }
        // Reading and the desk's own counter steps stay open to every user who logged in.
        QCOMPARE(cli({"--user", "用户甲", "number", "show", "delivery"}, pw).code, 0);
        QCOMPARE(cli({"--user", "用户甲", "note", "list"}, pw).code, 0);
    }

    // An older database kept its passwords in plain text, readable in the file and in every copy
    // until the user next logged in. The upgrade hashes them all.
    void upgradeHashesPlainTextPasswords_data() {
        QTest::addColumn<int>("from");
        QTest::newRow("from version 1") << 1;
        QTest::newRow("from version 3") << 3;  // the hashing step alone
    }

    void upgradeHashesPlainTextPasswords() {
        QFETCH(int, from);
        TempDatabase t;
        t->exec(QStringLiteral("UPDATE usertable SET 密码 = 'Secret 1' WHERE 用户 = 'Admin'"));
        t->exec(
            QStringLiteral("INSERT INTO usertable (用户, 密码, 权限) VALUES "
                           "('小王', ' abc ', '操作'), ('小李', NULL, '操作'), "
                           "('小王', ' abc ', '财务'), ('小赵', '', '操作')"));
        t->exec(QStringLiteral("UPDATE dd_schema SET version = :v"), {{QStringLiteral("v"), from}});
        t.close();
        t.reopen();
        QCOMPARE(Schema::version(t.db()), Schema::kCurrentVersion);
        QSqlQuery q = t->query(QStringLiteral("SELECT 用户, 密码 FROM usertable ORDER BY 用户"));
        int hashed = 0;
        while (q.next()) {
            const QString stored = q.value(1).toString();
            if (stored.trimmed().isEmpty()) continue;
            QVERIFY2(PasswordHash::isHash(stored), qPrintable(q.value(0).toString()));
            // (With their spaces: a hash never holds one, but may hold "abc" by chance.)
            QVERIFY(!stored.contains(QLatin1String("Secret 1")) &&
                    !stored.contains(QLatin1String(" abc ")));
            ++hashed;
        }
        QCOMPARE(hashed, 3);
        Users users(t.db());
        QVERIFY(users.login(QStringLiteral("admin"), QStringLiteral("Secret 1")).ok());
        QVERIFY(!users.login(QStringLiteral("admin"), QStringLiteral("secret 1")).ok());
        const auto wang = users.login(QStringLiteral("小王"), QStringLiteral("abc"));
        QVERIFY(wang.ok());
        QVERIFY(users.login(QStringLiteral("小李"), QString()).ok());
        QVERIFY(users.login(QStringLiteral("小赵"), QString()).ok());
    }
};

QTEST_GUILESS_MAIN(TestCliLogin)
#include "tst_cli_login.moc"
