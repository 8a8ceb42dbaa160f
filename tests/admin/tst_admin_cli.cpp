// backup, restore, settings and reset of deliverydesk-cli, run as a user would.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "Seed.h"
#include "TempDatabase.h"
#include "admin/Users.h"
#include "data/Database.h"

using namespace dd;

// Runs the command-line program as separate invocations against a temporary database and data
// folder, checking exit codes and printed text.
class TestAdminCli : public QObject {
    Q_OBJECT

    test::CliRun cli(const QStringList& args) {
        // Every run gets the same data folder, the same database URL and a fixed --today of
        // 2026-12-12, so m_url and m_data must be set before the first call. The fixed date is why
        // the default backup folder is 20261212.
        return test::runCli(QStringList{QStringLiteral("--data"), m_data,
                                        QStringLiteral("--database"), m_url,
                                        QStringLiteral("--today"), QStringLiteral("2026-12-12")} +
                            args);
    }
    QString m_url;
    QString m_data;

private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // One scenario in strict order: the backup taken first is what the restore at the end brings
    // back after the reset has emptied shd, so the steps cannot be reordered or split.
    void backupRestoreSettingsReset() {
        test::TempDatabase t;
        QTemporaryDir data;
        m_url = t.url();
        m_data = data.path();
        // One seeded note gives the reset (count 0) and the restore (count 1) something to tell
        // apart.
        test::addNote(t.db(), QStringLiteral("2026120001"), QStringLiteral("甲"),
                      QStringLiteral("已打印"),
                      {{QStringLiteral("P1"), QStringLiteral("螺丝"), 1, 2}});
        // 小王 gets the right 操作 with password pw, and Admin gets boss, matching the two login lists
        // below.
        QVERIFY(Users(t.db())
                    .add({QStringLiteral("小王"), QString(), QStringLiteral("操作"), false},
                         QStringLiteral("pw"))
                    .ok());
        QVERIFY(Users(t.db()).setPassword(QStringLiteral("Admin"), QStringLiteral("boss")).ok());
        // The test's own connection is closed while the CLI runs and is reopened only to read
        // counts.
        t.close();
        const QStringList admin = {"--user", "Admin", "--password", "boss"};
        const QStringList clerk = {"--user", "小王", "--password", "pw"};

        // Every user may back up: into today's folder, or the folder given.
        test::CliRun r = cli(clerk + QStringList{"backup"});
        QCOMPARE(r.code, 0);
        const QString today = data.filePath(QStringLiteral("数据备份/20261212/kxdb.db"));
        QVERIFY2(QFileInfo::exists(today), qPrintable(r.out + r.err));
        const QString chosen = data.filePath(QStringLiteral("u"));
        QCOMPARE(cli(admin + QStringList{"backup", "--to", chosen}).code, 0);
        QVERIFY(QFileInfo::exists(chosen + QStringLiteral("/kxdb.db")));
        // u/kxdb.db was just written as a file, so no folder can be made below it: the run exits 2
        // with 数据备份失败.
        r = cli(admin +
                QStringList{"backup", "--to", data.filePath(QStringLiteral("u/kxdb.db/x"))});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("数据备份失败")));

        // Settings: 管理 only; values checked.
        r = cli(clerk + QStringList{"settings", "show"});
        // Refusals, such as a clerk asking for the settings, exit with 2.
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("管理权限用户才能打开系统设置!")));
        QCOMPARE(cli(admin + QStringList{"settings", "set", "中文名称", "杭州恒通管业"}).code, 0);
        // 每年 is not an accepted value for 月天格式, so the set is refused.
        QCOMPARE(cli(admin + QStringList{"settings", "set", "月天格式", "每年"}).code, 2);
        QCOMPARE(cli(admin + QStringList{"settings", "set", "是否删除", "是"}).code, 0);
        // With --json, the flag that was set as 是 shows as the JSON value true.
        r = cli(admin + QStringList{"--json", "settings", "show"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("\"中文名称\":\"杭州恒通管业\"")));
        QVERIFY(r.out.contains(QStringLiteral("\"是否删除\":true")));

        // Reset: 管理 only, and only with --yes.
        QCOMPARE(cli(admin + QStringList{"reset"}).code, 1);
        QCOMPARE(cli(clerk + QStringList{"reset", "--yes"}).code, 2);
        r = cli(admin + QStringList{"reset", "--yes"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("系统已初始化！")));
        t.reopen();
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 0);
        t.close();

        // Restore: 管理 only; the database, file or server, takes the backup back.
        r = cli(clerk + QStringList{"restore", today});
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("管理权限用户才能恢复数据!")));
        // A backup file that does not exist is refused with 2.
        r = cli(admin + QStringList{"restore", data.filePath(QStringLiteral("nothing.db"))});
        QCOMPARE(r.code, 2);
        // Restoring the copy taken at the start brings back the one seeded note.
        r = cli(admin + QStringList{"restore", today});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.contains(QStringLiteral("数据恢复完毕!")));
        t.reopen();
        QCOMPARE(t->scalar(QStringLiteral("SELECT COUNT(*) FROM shd")).toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAdminCli)
#include "tst_admin_cli.moc"
