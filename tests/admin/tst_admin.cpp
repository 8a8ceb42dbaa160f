/*
 * Qt Test cases for the administration code: the rights table, login and password storage, the
 * rules of user maintenance, the exit backup and the backup copy, and the basic lists. Most cases
 * build their own test::TempDatabase, so no state carries from one case to the next. Data-driven
 * cases pair a _data() slot that adds rows with a slot of the same name that reads them through
 * QFETCH.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TempDatabase.h"
#include "admin/BackupCopy.h"
#include "admin/ExitBackup.h"
#include "admin/Rights.h"
#include "admin/Users.h"
#include "data/Clock.h"
#include "masterdata/BasicLists.h"

using namespace dd;

// Registers Action with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(dd::Action)

namespace {

// Writes the stored password straight into usertable, past Users, so a case can set a null, empty,
// plain or hashed value.
void setStoredPassword(Database& db, const QString& id, const QVariant& stored) {
    db.exec(QStringLiteral("UPDATE usertable SET 密码 = :pw WHERE 用户 = :id"),
            {{QStringLiteral("pw"), stored}, {QStringLiteral("id"), id}});
}

// A NULL stored value reads back here as an empty string.
QString storedPassword(Database& db, const QString& id) {
    return db
        .scalar(QStringLiteral("SELECT 密码 FROM usertable WHERE 用户 = :id"),
                {{QStringLiteral("id"), id}})
        .toString();
}

}  // namespace

class TestAdmin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every other slot.
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // One row per guarded action: the rights that pass, and the exact refusal text for every other
    // right.
    void rightsTable_data() {
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("allowed");  // rights that pass, joined by ','
        QTest::addColumn<QString>("refusal");
        const auto row = [](const char* name, Action a, const char* allowed, const char* text) {
            QTest::newRow(name) << a << QString::fromUtf8(allowed) << QString::fromUtf8(text);
        };
        row("interface settings", Action::OpenInterfaceSettings, "管理",
            "管理权限才能打开界面设置!");
        row("system settings", Action::OpenSystemSettings, "管理", "管理权限用户才能打开系统设置!");
        row("customer maintenance", Action::OpenCustomerMaintenance, "管理",
            "管理权限用户才能打开客户资料!");
        row("product maintenance", Action::OpenProductMaintenance, "管理,财务",
            "管理权限才能打开产品资料！");
        row("user management", Action::OpenUserManagement, "管理", "管理权限用户才能打开用户管理!");
        row("reports", Action::OpenReports, "管理,财务", "您没有权限使用此功能！");
        row("restore", Action::RestoreDatabase, "管理", "管理权限用户才能恢复数据!");
        row("unprinted", Action::SetNoteUnprinted, "管理", "管理权限才能将送货单改为未打印状态,!");
        row("printed", Action::SetNotePrinted, "管理", "管理权限才能将送货单改为已打印状态,!");
        row("voided", Action::SetNoteVoided, "管理", "管理权限才能将送货单改为已作废状态,!");
        row("paid", Action::SetNotePaid, "管理,财务", "管理或财务权限才能将送货单改为已收款状态,!");
        row("posted", Action::SetNotePosted, "管理,财务",
            "管理或财务权限才能将送货单改为已过账状态,!");
        row("delete posted purchase", Action::DeletePostedPurchase, "管理",
            "订单已过账，要管理员才可以删除！");
        row("delete audited order", Action::DeleteAuditedOrder, "管理",
            "订单已审核，要管理员才可以删除！");
        row("withdraw audit", Action::WithdrawOrderAudit, "管理", "要管理员才可以反审核！");
        // The refusal message expected for this action is empty.
        row("cost prices", Action::SeeCostPrices, "管理", "");
    }
    // Each action is checked against five rights: 管理, 财务, 操作, an empty right and 管理 with a
    // trailing space. Passing must equal membership in the allowed list, so the match is exact
    // with no trimming; every refusal is a Warning captioned 信息.
    void rightsTable() {
        QFETCH(Action, action);
        QFETCH(QString, allowed);
        QFETCH(QString, refusal);
        // 管理 alone splits into one element, and no allowed list yields an empty string, so the
        // empty right is refused for every action.
        const QStringList pass = allowed.split(QLatin1Char(','));
        for (const QString& right : {QStringLiteral("管理"), QStringLiteral("财务"),
                                     QStringLiteral("操作"), QString(), QStringLiteral("管理 ")}) {
            const Result r = Rights::check(Session{QStringLiteral("u"), right}, action);
            QCOMPARE(r.ok(), pass.contains(right));
            if (!r.ok()) {
                QCOMPARE(r.refusal().message, refusal);
                QCOMPARE(r.refusal().caption, QStringLiteral("信息"));
                QCOMPARE(r.refusal().icon, Refusal::Icon::Warning);
            }
        }
    }

    // The Batch location words these two refusals differently from the same actions in the table
    // above; a default Session, with no right, is refused too.
    void batchRefusalsAreWordedForTheBatchScreen() {
        const Session finance{QStringLiteral("u"), QStringLiteral("财务")};
        QCOMPARE(
            Rights::check(finance, Action::SetNoteVoided, Rights::Where::Batch).refusal().message,
            QStringLiteral("管理权限用户才能将送货单改为已作废状态,!"));
        QCOMPARE(
            Rights::check(Session{}, Action::SetNotePaid, Rights::Where::Batch).refusal().message,
            QStringLiteral("管理、财务权限用户才能将送货单改为已收款状态,!"));
    }

    // stored: "null", "" or a password ("hash:" + password stores its hash).
    void login_data() {
        // Rows cover a NULL stored password, an empty one, a hash and plain text. The typed ID is
        // matched trimmed and ignoring case; the typed password is matched trimmed but with its
        // case.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typedId");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<bool>("ok");
        QTest::newRow("null, empty box") << "null"
                                         << "Admin"
                                         << "" << true;
        QTest::newRow("null, spaces only") << "null"
                                           << "Admin"
                                           << "  " << true;
        // With NULL stored, a blank box passes and any real text fails.
        QTest::newRow("null, any password fails") << "null"
                                                  << "Admin"
                                                  << "x" << false;
        QTest::newRow("empty, empty box") << ""
                                          << "Admin"
                                          << "" << true;
        QTest::newRow("id case and spaces ignored") << "hash:Secret"
                                                    << "  aDMIN "
                                                    << "Secret" << true;
        QTest::newRow("password spaces ignored") << "hash:Secret"
                                                 << "Admin"
                                                 << " Secret  " << true;
        QTest::newRow("password case counts") << "hash:Secret"
                                              << "Admin"
                                              << "secret" << false;
        // Against a hash, an empty box fails.
        QTest::newRow("hash, empty box fails") << "hash:Secret"
                                               << "Admin"
                                               << "" << false;
        QTest::newRow("plain text, right") << "Secret"
                                           << "admin"
                                           << "Secret " << true;
        QTest::newRow("plain text, wrong case") << "Secret"
                                                << "Admin"
                                                << "SECRET" << false;
        // Spaces around a stored plain password are ignored as well.
        QTest::newRow("plain text with spaces") << " Secret "
                                                << "Admin"
                                                << "Secret" << true;
        // An unknown ID fails with the same message as a wrong password.
        QTest::newRow("unknown id") << ""
                                    << "Nobody"
                                    << "" << false;
        // Only outer spaces are trimmed; an inner space makes a different ID.
        QTest::newRow("id with inner difference") << ""
                                                  << "Ad min"
                                                  << "" << false;
    }
    void login() {
        QFETCH(QString, stored);
        QFETCH(QString, typedId);
        QFETCH(QString, typedPassword);
        QFETCH(bool, ok);
        test::TempDatabase t;
        // null becomes a null QString variant so the column holds NULL rather than an empty
        // string.
        QVariant value = stored == QLatin1String("null") ? QVariant(QMetaType::fromType<QString>())
                                                         : QVariant(stored);
        // mid(5) drops the hash: prefix: hash:Secret stores the hash of Secret.
        if (stored.startsWith(QLatin1String("hash:"))) value = Users::hashPassword(stored.mid(5));
        setStoredPassword(t.db(), QStringLiteral("Admin"), value);

        // Every row logs into the seeded Admin account, whose right is 管理.
        const Outcome<Session> r = Users(t.db()).login(typedId, typedPassword);
        QCOMPARE(r.ok(), ok);
        if (ok) {
            QCOMPARE(r->user, QStringLiteral("Admin"));      // the stored name names the user
            QCOMPARE(r->operatorName(), typedId.trimmed());  // the operator is the typed ID
            QCOMPARE(r->right, QStringLiteral("管理"));
        } else {
            QCOMPARE(r.refusal().message, QStringLiteral("密码不正确,请重新输入!"));
            QCOMPARE(r.refusal().caption, QStringLiteral("信息"));
        }
    }

    // An ID of only spaces is refused with its own message and a Warning icon.
    void emptyIdIsRefused() {
        test::TempDatabase t;
        const auto r = Users(t.db()).login(QStringLiteral("   "), QString());
        QVERIFY(!r.ok());
        QCOMPARE(r.refusal().message, QStringLiteral("请先选择或者输入用户ID!"));
        QCOMPARE(r.refusal().icon, Refusal::Icon::Warning);
    }

    // A stored plain password is left as it is by a failed login and replaced by its hash on the
    // first successful one; later logins then go through the hash with the same trimming and case
    // rules.
    void legacyPlainPasswordIsHashedAtFirstLogin() {
        test::TempDatabase t;
        setStoredPassword(t.db(), QStringLiteral("Admin"), QStringLiteral("Old Pw"));
        Users users(t.db());
        QVERIFY(!users.login(QStringLiteral("Admin"), QStringLiteral("wrong")).ok());
        QCOMPARE(storedPassword(t.db(), QStringLiteral("Admin")),
                 QStringLiteral("Old Pw"));  // untouched by a failure

        QVERIFY(users.login(QStringLiteral("Admin"), QStringLiteral("Old Pw")).ok());
        const QString now = storedPassword(t.db(), QStringLiteral("Admin"));
        QVERIFY2(Users::isHash(now), qPrintable(now));
        // The hash must not embed the plain text.
        QVERIFY(!now.contains(QStringLiteral("Old Pw")));
        QVERIFY(users.login(QStringLiteral("admin"), QStringLiteral(" Old Pw")).ok());
        QVERIFY(!users.login(QStringLiteral("Admin"), QStringLiteral("old pw")).ok());
    }

    // Every path that stores a password (add, update with a new password, setPassword) leaves a
    // hash in the table, never any of the plain passwords used.
    void noPasswordIsReadableAfterSaving() {
        test::TempDatabase t;
        Users users(t.db());
        QVERIFY(users
                    .add({QStringLiteral("O'Brien 张"), QStringLiteral("会计"),
                          QStringLiteral("财务"), false},
                         QStringLiteral("pässwörd-1"))
                    .ok());
        QVERIFY(users
                    .update(QStringLiteral("Admin"),
                            {QStringLiteral("Admin"), QString(), QStringLiteral("管理"), false},
                            QStringLiteral("AdminPw"))
                    .ok());
        QVERIFY(
            users
                .add({QStringLiteral("clerk"), QString(), QStringLiteral("操作"), false}, QString())
                .ok());
        // setPassword() finds the user ignoring case: CLERK reaches clerk.
        QVERIFY(users.setPassword(QStringLiteral("CLERK"), QStringLiteral("clerkpw")).ok());

        QSqlQuery q = t.db().query(QStringLiteral("SELECT 用户, 密码 FROM usertable"));
        int rows = 0;
        while (q.next()) {
            ++rows;
            const QString stored = q.value(1).toString();
            QVERIFY2(Users::isHash(stored), qPrintable(q.value(0).toString()));
            for (const char* plain : {"pässwörd-1", "AdminPw", "clerkpw"})
                QVERIFY(!stored.contains(QString::fromUtf8(plain)));
        }
        // The seeded Admin plus the two added users.
        QCOMPARE(rows, 3);
        // The ID with a quote and non-ASCII letters logs in typed in lower case, and keeps the
        // right given at add.
        const auto s = users.login(QStringLiteral("o'brien 张"), QStringLiteral("pässwörd-1"));
        QVERIFY(s.ok());
        QCOMPARE(s->right, QStringLiteral("财务"));
        QVERIFY(users.login(QStringLiteral("clerk"), QStringLiteral("clerkpw")).ok());
        // An edit without a new password keeps the old one.
        QVERIFY(users
                    .update(QStringLiteral("clerk"),
                            {QStringLiteral("Clerk2"), QStringLiteral("仓管"),
                             QStringLiteral("操作"), false},
                            std::nullopt)
                    .ok());
        // The renamed user logs in under the new ID with the kept password, again ignoring case.
        QVERIFY(users.login(QStringLiteral("clerk2"), QStringLiteral("clerkpw")).ok());
        // Clearing a password: an empty one means none.
        QVERIFY(users.setPassword(QStringLiteral("clerk2"), QString()).ok());
        QVERIFY(users.hasNoPassword(QStringLiteral("clerk2")));
    }

    // IDs are compared trimmed and ignoring case on add and on update, and a blank ID is refused,
    // so only the seeded Admin and b remain.
    void idsStayUnique() {
        test::TempDatabase t;
        Users users(t.db());
        QVERIFY(!users
                     .add({QStringLiteral(" admin "), QString(), QStringLiteral("操作"), false},
                          QString())
                     .ok());
        QVERIFY(
            !users.add({QStringLiteral("  "), QString(), QStringLiteral("操作"), false}, QString())
                 .ok());
        QVERIFY(
            users.add({QStringLiteral("b"), QString(), QStringLiteral("操作"), false}, QString())
                .ok());
        QVERIFY(!users
                     .update(QStringLiteral("b"),
                             {QStringLiteral("ADMIN"), QString(), QStringLiteral("操作"), false},
                             std::nullopt)
                     .ok());
        QCOMPARE(users.list().size(), 2);
    }

    // The last user holding 管理 can be neither removed nor demoted. Once a second 管理 user exists
    // the first may be demoted, which makes the second one the last.
    void lastAdminIsKept() {
        test::TempDatabase t;
        Users users(t.db());
        const Result del = users.remove(QStringLiteral("Admin"));
        QVERIFY(!del.ok());
        QVERIFY(del.refusal().message.contains(QStringLiteral("最后一个管理权限用户")));
        QVERIFY(!users
                     .update(QStringLiteral("Admin"),
                             {QStringLiteral("Admin"), QString(), QStringLiteral("财务"), false},
                             std::nullopt)
                     .ok());
        QCOMPARE(users.find(QStringLiteral("Admin"))->right, QStringLiteral("管理"));

        QVERIFY(
            users.add({QStringLiteral("boss"), QString(), QStringLiteral("管理"), false}, QString())
                .ok());
        QVERIFY(users
                    .update(QStringLiteral("Admin"),
                            {QStringLiteral("Admin"), QString(), QStringLiteral("操作"), false},
                            std::nullopt)
                    .ok());
        // boss is now the only 管理 user, so removing it is refused.
        QVERIFY(!users.remove(QStringLiteral("boss")).ok());
        // Removal also finds the ID ignoring case.
        QVERIFY(users.remove(QStringLiteral("admin")).ok());  // no longer 管理: may go
        QCOMPARE(users.list().size(), 1);
        // Removing an unknown ID fails.
        QVERIFY(!users.remove(QStringLiteral("nobody")).ok());
    }

    // The exit backup writes one copy per day into a folder under 数据备份 named by the clock's day as
    // yyyyMMdd. A second run on the same day replaces that copy and the bktime row; a new day adds
    // a new folder and keeps the old one.
    void exitBackupKeepsTheLaterCopyOfTheDay() {
        test::TempDatabase t;
        QTemporaryDir data;
        // FixedClock lets the case move the time between runs.
        FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 30)));
        ExitBackup backup(t.db(), clock, data.path());
        QVERIFY(backup.ensureFolders());
        QVERIFY(QFileInfo(data.filePath(QStringLiteral("数据备份/20261212"))).isDir());

        t->exec(QStringLiteral("INSERT INTO gys (名称) VALUES ('first')"));
        QVERIFY(backup.run().ok());
        t->exec(QStringLiteral("INSERT INTO gys (名称) VALUES ('second')"));
        clock.set(QDateTime(QDate(2026, 12, 12), QTime(18, 5, 7)));
        QVERIFY(backup.run().ok());

        const QString copyFile = data.filePath(QStringLiteral("数据备份/20261212/kxdb.db"));
        QCOMPARE(QDir(data.filePath(QStringLiteral("数据备份/20261212"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("kxdb.db")});
        {
            auto copy =
                Database::open(QStringLiteral("sqlite:") + copyFile, Database::OpenMode::MustExist);
            // The copy is an intact database that holds both inserted rows and the single seeded
            // user with 管理, so it was taken by the later run.
            QCOMPARE(copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                     QStringLiteral("ok"));
            QCOMPARE(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM gys")).toInt(), 2);
            QCOMPARE(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt(), 1);
            QCOMPARE(copy->scalar(QStringLiteral("SELECT 权限 FROM usertable")).toString(),
                     QStringLiteral("管理"));
        }
        // bktime holds exactly one row: the time of the latest run and its folder in native
        // separators.
        QSqlQuery q = t->query(QStringLiteral("SELECT bk_time, bk_path FROM bktime"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("2026-12-12 18:05:07"));
        QCOMPARE(q.value(1).toString(),
                 QDir::toNativeSeparators(data.filePath(QStringLiteral("数据备份/20261212"))));
        QVERIFY(!q.next());

        // Moves the clock to the next day.
        clock.setDay(QDate(2026, 12, 13));
        QVERIFY(backup.run().ok());
        QVERIFY(QFileInfo::exists(data.filePath(QStringLiteral("数据备份/20261212/kxdb.db"))));
        QVERIFY(QFileInfo::exists(data.filePath(QStringLiteral("数据备份/20261213/kxdb.db"))));
    }

    // BackupCopy::write() takes only committed data while another connection holds an open
    // transaction with an uncommitted insert.
    void copyWhileAnotherWorkstationWrites() {
        test::TempDatabase t;
        QTemporaryDir data;
        t->exec(QStringLiteral("INSERT INTO gys (名称) VALUES ('committed')"));
        auto other = t.openAnother();
        Transaction open(*other);  // a write in progress elsewhere, not yet committed
        other->exec(QStringLiteral("INSERT INTO gys (名称) VALUES ('pending')"));

        const QString file = data.filePath(QStringLiteral("copy/kxdb.db"));
        BackupCopy::write(t.db(), file);
        // One self-contained file: no log or temporary file left beside it.
        QCOMPARE(QDir(data.filePath(QStringLiteral("copy"))).entryList(QDir::Files),
                 QStringList{QStringLiteral("kxdb.db")});
        auto copy = Database::open(QStringLiteral("sqlite:") + file, Database::OpenMode::MustExist);
        QCOMPARE(copy->scalar(QStringLiteral("PRAGMA integrity_check")).toString(),
                 QStringLiteral("ok"));
        QCOMPARE(copy->scalar(QStringLiteral("SELECT COUNT(*) FROM gys")).toInt(), 1);
        QCOMPARE(copy->scalar(QStringLiteral("SELECT 名称 FROM gys")).toString(),
                 QStringLiteral("committed"));
    }

    // With a plain file where the 数据备份 folder should be, the run fails, bktime gets no time and
    // the failure is written to deliverydesk.log in the data folder.
    void failedExitBackupChangesNothing() {
        test::TempDatabase t;
        QTemporaryDir data;
        // A file where the backup folder should be: the copy cannot be written.
        QFile blocker(data.filePath(QStringLiteral("数据备份")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FixedClock clock(QDate(2026, 12, 12));
        const Result r = ExitBackup(t.db(), clock, data.path()).run();
        QVERIFY(!r.ok());
        QCOMPARE(t->scalar(QStringLiteral("SELECT bk_time FROM bktime")).toString(), QString());
        QFile log(data.filePath(QStringLiteral("deliverydesk.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(log.readAll()).contains(QStringLiteral("备份")));
    }

    // Entries in zlmc belong to a kind through the zid of its zllb row. pickList() drops
    // duplicate, empty and NULL names and returns them in order; choices() drops duplicates but
    // keeps one empty entry for the empty and NULL names. A kind with no entries gives an empty
    // list.
    void basicLists() {
        test::TempDatabase t;
        const auto kindId = [&](const QString& kind) {
            return t->scalar(QStringLiteral("SELECT zid FROM zllb WHERE 资料类别 = :k"),
                             {{QStringLiteral("k"), kind}});
        };
        const auto addEntry = [&](const QString& kind, const QVariant& name) {
            t->exec(QStringLiteral("INSERT INTO zlmc (ZID, 名称) VALUES (:z, :n)"),
                    {{QStringLiteral("z"), kindId(kind)}, {QStringLiteral("n"), name}});
        };
        addEntry(QStringLiteral("单位"), QStringLiteral("pcs"));
        addEntry(QStringLiteral("单位"), QStringLiteral("box"));
        addEntry(QStringLiteral("单位"), QStringLiteral("box"));
        addEntry(QStringLiteral("单位"), QString(QLatin1String("")));
        addEntry(QStringLiteral("单位"), QVariant(QMetaType::fromType<QString>()));
        addEntry(QStringLiteral("送货车牌"), QStringLiteral("粤B-12345"));
        addEntry(QStringLiteral("送货车牌"), QStringLiteral("O'Neil"));

        BasicLists lists(t.db());
        QCOMPARE(lists.pickList(QStringLiteral("单位")),
                 (QStringList{QStringLiteral("box"), QStringLiteral("pcs")}));
        QStringList choices = lists.choices(QStringLiteral("单位"));
        QCOMPARE(choices.size(), 3);  // box, pcs and one empty entry
        QVERIFY(choices.contains(QString()));
        QStringList plates = lists.choices(QStringLiteral("送货车牌"));
        plates.sort();
        QCOMPARE(plates, (QStringList{QStringLiteral("O'Neil"), QStringLiteral("粤B-12345")}));
        QVERIFY(lists.choices(QStringLiteral("业务员")).isEmpty());

        const BasicLists::Snapshot snap = lists.snapshot();
        QCOMPARE(snap.pick(QStringLiteral("单位")).size(), 2);
        // Both maps of the snapshot cover the same five kinds, including kinds that have no
        // entries.
        QCOMPARE(snap.choices.keys().size(), 5);
        QCOMPARE(snap.picks.keys().size(), 5);

        // A kind is found by its name only: renamed, its entries reach no list.
        t->exec(QStringLiteral("UPDATE zllb SET 资料类别 = 'units' WHERE 资料类别 = '单位'"));
        QVERIFY(lists.pickList(QStringLiteral("单位")).isEmpty());
    }
};

// Runs the cases with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
