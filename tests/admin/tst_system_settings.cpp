// The settings row as the system settings edit it, and the system reset.
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "Seed.h"
#include "TempDatabase.h"
#include "admin/Backup.h"
#include "admin/ScreenLabelSettings.h"
#include "admin/SystemReset.h"
#include "admin/SystemSettings.h"
#include "core/NumberGenerator.h"
#include "data/Clock.h"
#include "data/Schema.h"
#include "data/Settings.h"

using namespace dd;
using dd::test::TempDatabase;

namespace {

// Both sessions are used by several tests: kAdmin carries the 管理 right that SystemSettings,
// ScreenLabelSettings and SystemReset accept here, and kClerk with 操作 is refused by each of them.
const Session kAdmin{QStringLiteral("Admin"), QStringLiteral("管理")};
const Session kClerk{QStringLiteral("小王"), QStringLiteral("操作")};

// Counts the rows of the named table; the name is joined into the SQL text as it stands, so
// callers pass only the test's own fixed table names.
int count(Database& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

// A firm with a bit of everything the reset empties and everything it keeps.
void fillFirm(Database& db) {
    // P1 gets stock 100, which the reset test reads back afterwards to show the catalogue's stock
    // survives.
    test::addProducts(db, {{QStringLiteral("P1"), QStringLiteral("螺丝"), 3.5, 100},
                           {QStringLiteral("P2"), QStringLiteral("螺母"), 1.2, 50}});
    // A root customer and the customer 甲 (code C1) under it; the backup taken before a reset is
    // expected to hold both rows, while the reset itself leaves one root row.
    const qint64 root = test::addCustomer(db, QStringLiteral("华东"));
    const qint64 psid = test::addCustomer(db, QStringLiteral("甲"), QStringLiteral("C1"), root);
    test::addWorkingLine(db, psid, QStringLiteral("甲"),
                         {QStringLiteral("P1"), QStringLiteral("螺丝"), 2, 3.5});
    // The single note 2026120001, so a count of 1 in shd shows whether a refused or failed reset
    // left the notes alone.
    test::addNote(db, QStringLiteral("2026120001"), QStringLiteral("甲"), QStringLiteral("已打印"),
                  {{QStringLiteral("P1"), QStringLiteral("螺丝"), 2, 3.5}});
    db.exec(
        QStringLiteral("INSERT INTO khdj (客户名称, 商品编号, 客户价格) VALUES ('甲', 'P1', 3)"));
    db.exec(QStringLiteral("INSERT INTO purM (单据编号) VALUES ('JH2026120001')"));
    db.exec(QStringLiteral("INSERT INTO purD (单据编号, 商品编号) VALUES ('JH2026120001', 'P1')"));
    db.exec(QStringLiteral("INSERT INTO ddM (单据编号) VALUES ('DD2026120001')"));
    db.exec(QStringLiteral("INSERT INTO ddD (单据编号, 商品编号) VALUES ('DD2026120001', 'P2')"));
    db.exec(QStringLiteral("INSERT INTO gys (名称) VALUES ('供应商甲')"));
    // Counters set to 7, 4, 3 and 2: the fault test checks the delivery counter stays 7, and the
    // reset test expects the last three to sum to 3 afterwards instead of 9.
    db.exec(
        QStringLiteral("UPDATE djno SET 送货单号 = 7, 进仓单号 = 4, 订单单号 = 3, 采购单号 = 2"));
}

// One row count per table in the order given, so two lists taken before and after compare table by
// table.
QList<int> counts(Database& db, const QStringList& tables) {
    QList<int> c;
    for (const QString& t : tables)
        c << count(db, t);
    return c;
}

}  // namespace

// Each test slot builds its own TempDatabase, so no state carries from one slot to the next.
class TestSystemSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // Each row gives a settings column, the text as typed, the value expected in storage and, for
    // refusals, a fragment the refusal message must contain.
    void typedValues_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("typed");
        // An invalid QVariant here marks a row whose input must be refused.
        QTest::addColumn<QVariant>("stored");  // invalid: refused
        QTest::addColumn<QString>("says");
        const QVariant refused;
        // Spaces around a name are trimmed, so " 杭州恒通 " is stored as "杭州恒通".
        QTest::newRow("company name") << "中文名称"
                                      << " 杭州恒通 " << QVariant("杭州恒通") << "";
        // The apostrophe must pass through unchanged into the stored text.
        QTest::newRow("quote in a name") << "公司地址"
                                         << "O'Neil 路 1 号" << QVariant("O'Neil 路 1 号") << "";
        QTest::newRow("rule daily") << "月天格式"
                                    << "每天从1开始" << QVariant("每天从1开始") << "";
        QTest::newRow("rule unknown") << "月天格式"
                                      << "每年从1开始" << refused << "只能是";
        // Flags take "是" or "0" as true and false; "maybe" is refused.
        QTest::newRow("flag yes") << "是否删除"
                                  << "是" << QVariant(true) << "";
        QTest::newRow("flag 0") << "是否显示客户"
                                << "0" << QVariant(false) << "";
        QTest::newRow("flag word") << "标准主题"
                                   << "maybe" << refused << "只能是";
        // The decimals accept 3, refuse -1 with a range message and "two" as not an integer.
        QTest::newRow("decimals") << "小数位数"
                                  << "3" << QVariant(3) << "";
        QTest::newRow("decimals negative") << "小数位数"
                                           << "-1" << refused << "0 到";
        QTest::newRow("decimals text") << "小数位数"
                                       << "two" << refused << "整数";
        // The quantity limit comes back as the double 5000.0.
        QTest::newRow("quantity limit") << "数量上限"
                                        << "5000" << QVariant(5000.0) << "";
        QTest::newRow("quantity limit negative") << "数量上限"
                                                 << "-5" << refused << "负数";
        // 21 characters are one too many for the custom prefix.
        QTest::newRow("prefix too long")
            << "自定格式" << QString(21, QLatin1Char('A')) << refused << "最多";
        // A one-line field refuses a line break that the note remark keeps.
        QTest::newRow("two lines in one-line field") << "公司电话"
                                                     << "1\n2" << refused << "一行";
        QTest::newRow("note remark keeps lines") << "送货单备注"
                                                 << "一\n二" << QVariant("一\n二") << "";
        // A column that exists in the row but is not offered for setting is refused with the same
        // message as one that is not a settings column.
        QTest::newRow("not a settings column") << "默认格式"
                                               << "x" << refused << "没有可设置";
        QTest::newRow("unknown column") << "密码"
                                        << "x" << refused << "没有可设置";
    }
    // Accepted input is parsed, then set with the parsed value; refused input must fail in parse
    // and also when set is given the raw text.
    void typedValues() {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(QVariant, stored);
        QFETCH(QString, says);
        TempDatabase t;
        SystemSettings settings(t.db(), kAdmin);
        // Read before any change, so a refusal can be shown to have written nothing.
        const QVariant before = Settings(t.db()).value(column);
        const Outcome<QVariant> v = settings.parse(column, typed);
        if (!stored.isValid()) {
            QVERIFY(!v.ok());
            QVERIFY2(v.refusal().message.contains(says), qPrintable(v.refusal().message));
            QVERIFY(!settings.set(column, typed).ok());
            // The stored value is compared only when SystemSettings::field recognises the column;
            // for other columns only the refusal is checked.
            if (SystemSettings::field(column)) QCOMPARE(Settings(t.db()).value(column), before);
            return;
        }
        QVERIFY(v.ok());
        QVERIFY(settings.set(column, *v).ok());
        const QVariant now = Settings(t.db()).value(column);
        // Comparison follows the expected value's type: bools by truth, numbers as doubles so Int
        // 3 matches whatever numeric type is read back, everything else as text.
        if (stored.typeId() == QMetaType::Bool)
            QCOMPARE(now.toBool(), stored.toBool());
        else if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::Int)
            QCOMPARE(now.toDouble(), stored.toDouble());
        else
            QCOMPARE(now.toString(), stored.toString());
    }

    void savingIsAllOrNothingAndForAdminsOnly() {
        TempDatabase t;
        // Kept so that both refused saves and the clerk's attempt can be shown to leave the name
        // unchanged.
        const QString name = Settings(t.db()).text(QStringLiteral("中文名称"));
        // One bad value: none of the others is written either.
        QVERIFY(!SystemSettings(t.db(), kAdmin)
                     .save({{QStringLiteral("中文名称"), QStringLiteral("新名")},
                            {QStringLiteral("小数位数"), 99}})
                     .ok());
        // The 99 decimals were refused, so the new name written in the same save did not land
        // either.
        QCOMPARE(Settings(t.db()).text(QStringLiteral("中文名称")), name);
        // The custom rule needs its prefix.
        const Result noPrefix = SystemSettings(t.db(), kAdmin)
                                    .save({{QStringLiteral("月天格式"), QStringLiteral("自定前缀")},
                                           {QStringLiteral("自定格式"), QString()}});
        // The rule 自定前缀 with an empty 自定格式 is refused, and the message names the prefix.
        QVERIFY(!noPrefix.ok());
        QVERIFY(noPrefix.refusal().message.contains(QStringLiteral("前缀")));
        const Result clerk =
            SystemSettings(t.db(), kClerk).set(QStringLiteral("中文名称"), QStringLiteral("偷改"));
        QVERIFY(!clerk.ok());
        // A non-管理 user gets this exact message whatever the column.
        QCOMPARE(clerk.refusal().message, QStringLiteral("管理权限用户才能打开系统设置!"));
        QCOMPARE(Settings(t.db()).text(QStringLiteral("中文名称")), name);

        // The short name picks the settings row: written together with the rest, all land in it.
        QVERIFY(SystemSettings(t.db(), kAdmin)
                    .save({{QStringLiteral("中文简称"), QStringLiteral("恒通")},
                           {QStringLiteral("中文名称"), QStringLiteral("杭州恒通管业")},
                           {QStringLiteral("月天格式"), QStringLiteral("自定前缀")},
                           {QStringLiteral("自定格式"), QStringLiteral("HT")},
                           {QStringLiteral("公司图标"), QByteArray("\x89PNG")}})
                    .ok());
        const Settings s(t.db());
        QCOMPARE(s.text(QStringLiteral("中文简称")), QStringLiteral("恒通"));
        QCOMPARE(s.text(QStringLiteral("中文名称")), QStringLiteral("杭州恒通管业"));
        QCOMPARE(s.value(QStringLiteral("公司图标")).toByteArray(), QByteArray("\x89PNG"));
        FixedClock clock(QDate(2026, 12, 12));
        // With rule 自定前缀 and prefix HT saved, the first delivery number on 2026-12-12 is HT0001.
        QCOMPARE(NumberGenerator(t.db(), clock).generateDelivery(), QStringLiteral("HT0001"));
        // Removing the logo leaves no picture.
        QVERIFY(SystemSettings(t.db(), kAdmin).set(QStringLiteral("公司图标"), QByteArray()).ok());
        // Setting an empty QByteArray clears the logo to null.
        QVERIFY(Settings(t.db()).value(QStringLiteral("公司图标")).isNull());
    }

    // A new database has yet to be asked for its company data; one in use already has them.
    void companyDataAskedOnlyOnNewDatabases() {
        // A freshly created database starts with the flag false.
        TempDatabase t;
        QVERIFY(!Settings(t.db()).flag(QStringLiteral("已填公司资料")));
        // Dropping the column and setting version 8 makes the file look like an older one;
        // reopening upgrades it to the current version, and the column comes back true, so a
        // database already in use is not asked for its company data.
        t->exec(QStringLiteral("ALTER TABLE 销货单位 DROP COLUMN 已填公司资料"));
        t->exec(QStringLiteral("UPDATE dd_schema SET version = 8"));
        t.close();
        t.reopen();
        QCOMPARE(Schema::version(t.db()), Schema::kCurrentVersion);
        QVERIFY(Settings(t.db()).flag(QStringLiteral("已填公司资料")));
    }

    void screenLabels() {
        TempDatabase t;
        ScreenLabelSettings labels(t.db(), kAdmin);
        ScreenLabelSettings::Values v = labels.read();
        // Defaults: 20 product columns and 12 headers, every product column shown except 散数 and
        // 散数单价, and no caption.
        QCOMPARE(v.products.size(), 20);
        QCOMPARE(v.headers.size(), 12);
        for (const auto& p : v.products) {
            const bool loose =
                p.column == QStringLiteral("散数") || p.column == QStringLiteral("散数单价");
            QCOMPARE(p.shown, !loose);
            QCOMPARE(p.caption, QString());
        }
        // Returns the matching entry or null; the calls below dereference the result directly, so
        // each column name used must exist.
        const auto product = [](ScreenLabelSettings::Values& values, const QString& column) {
            for (auto& p : values.products)
                if (p.column == column) return &p;
            return static_cast<ScreenLabelSettings::ProductColumn*>(nullptr);
        };
        // The caption is saved trimmed: it reads back as "价格" and sits in setlm's 售价s column.
        product(v, QStringLiteral("售价"))->caption = QStringLiteral(" 价格 ");
        product(v, QStringLiteral("数量"))->shown = false;
        // Index 2 is the 送货车牌 header, and the apostrophe must survive the save.
        v.headers[2].caption = QStringLiteral("O'Brien 车号");  // 送货车牌
        QVERIFY(labels.save(v).ok());
        ScreenLabelSettings::Values back = labels.read();
        QCOMPARE(product(back, QStringLiteral("售价"))->caption, QStringLiteral("价格"));
        QVERIFY(!product(back, QStringLiteral("数量"))->shown);
        QCOMPARE(back.headers[2].column, QStringLiteral("送货车牌"));
        QCOMPARE(back.headers[2].caption, QStringLiteral("O'Brien 车号"));
        QCOMPARE(t->scalar(QStringLiteral("SELECT 售价s FROM setlm")).toString(),
                 QStringLiteral("价格"));

        // Refused whole: a caption of two lines or too long, a user without 管理.
        ScreenLabelSettings::Values bad = back;
        // Combined with a 21-character header caption, the save is refused; it is then refused
        // again with a two-line caption.
        product(bad, QStringLiteral("售价"))->caption = QString();
        bad.headers[0].caption = QString(21, QLatin1Char('x'));
        QVERIFY(!labels.save(bad).ok());
        bad.headers[0].caption = QStringLiteral("a\nb");
        QVERIFY(!labels.save(bad).ok());
        QVERIFY(!ScreenLabelSettings(t.db(), kClerk).save(back).ok());
        // After three refused saves, 售价 still reads "价格", so none of them wrote part of its
        // values.
        ScreenLabelSettings::Values stored = labels.read();
        QCOMPARE(product(stored, QStringLiteral("售价"))->caption, QStringLiteral("价格"));
    }

    void resetEmptiesTheBusinessDataAfterABackup() {
        TempDatabase t;
        QTemporaryDir data;
        fillFirm(t.db());
        // The clock's 11:05:09 on 2026-12-12 yields the backup folder name 初始化前-20261212-110509.
        FixedClock clock(QDateTime(QDate(2026, 12, 12), QTime(11, 5, 9)));
        const QString name = Settings(t.db()).text(QStringLiteral("中文名称"));

        // The clerk is refused before anything is deleted: the note is still there.
        const auto refused = SystemReset(t.db(), clock, data.path()).run(kClerk);
        QVERIFY(!refused.ok());
        QCOMPARE(count(t.db(), QStringLiteral("shd")), 1);

        const auto r = SystemReset(t.db(), clock, data.path()).run(kAdmin);
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.refusal().message));
        // Every table SystemReset::tables() lists is emptied, except cust, which keeps one root
        // row with FatherId 0 and the name 客户名称.
        for (const QString& table : SystemReset::tables())
            QCOMPARE(count(t.db(), table), table == QLatin1String("cust") ? 1 : 0);
        QSqlQuery root = t->query(QStringLiteral("SELECT FatherId, 客户名称 FROM cust"));
        QVERIFY(root.next());
        QCOMPARE(root.value(0).toInt(), 0);
        QCOMPARE(root.value(1).toString(), QStringLiteral("客户名称"));
        // With the counters reset, the next number on 2026-12-12 is 2026120001.
        QCOMPARE(r->nextNumber, QStringLiteral("2026120001"));
        QCOMPARE(
            t->scalar(QStringLiteral("SELECT 进仓单号 + 订单单号 + 采购单号 FROM djno")).toInt(),
            3);
        // Kept: the catalogue with its stock, suppliers, users, settings.
        QCOMPARE(count(t.db(), QStringLiteral("sp")), 2);
        // The catalogue keeps P1's stock of 100 through the reset.
        QCOMPARE(t->scalar(QStringLiteral("SELECT 库存 FROM sp WHERE 商品编号 = 'P1'")).toDouble(),
                 100.0);
        QCOMPARE(count(t.db(), QStringLiteral("gys")), 1);
        QCOMPARE(count(t.db(), QStringLiteral("usertable")), 1);
        QCOMPARE(Settings(t.db()).text(QStringLiteral("中文名称")), name);

        // The copy taken before holds the firm as it was, and the restore proposes it.
        QCOMPARE(QDir::fromNativeSeparators(r->backupFile),
                 data.filePath(QStringLiteral("数据备份/初始化前-20261212-110509/kxdb.db")));
        // Backup::last points at the same folder, which is what the restore offers.
        QCOMPARE(QDir::fromNativeSeparators(Backup::last(t.db()).folder),
                 data.filePath(QStringLiteral("数据备份/初始化前-20261212-110509")));
        // The backup opens as a SQLite file holding the firm as it was: one note and both
        // customers.
        auto before = Database::open(QStringLiteral("sqlite:") + r->backupFile);
        QCOMPARE(count(*before, QStringLiteral("shd")), 1);
        QCOMPARE(count(*before, QStringLiteral("cust")), 2);
    }

    void aFaultDuringTheResetChangesNothing_data() {
        QTest::addColumn<QString>("point");
        // The hook sees a text for each step and throws when it starts with the row's point, so
        // each row breaks the reset at a different place.
        QTest::newRow("after the notes") << "sql:DELETE FROM khdj";
        QTest::newRow("after every delete") << "reset:after-delete";
        QTest::newRow("at the counters") << "sql:UPDATE djno";
    }
    void aFaultDuringTheResetChangesNothing() {
        QFETCH(QString, point);
        TempDatabase t;
        QTemporaryDir data;
        fillFirm(t.db());
        FixedClock clock(QDate(2026, 12, 12));
        // sp is added so that stock, which the reset keeps, is also shown to be untouched.
        const QStringList tables = SystemReset::tables() + QStringList{QStringLiteral("sp")};
        const QList<int> before = counts(t.db(), tables);
        t->setFaultHook([point](const QString& at) {
            if (at.startsWith(point)) throw DbError(QStringLiteral("断电"));
        });
        // The DbError must reach the caller, and the counts afterwards must equal those from
        // before, so none of the reset's deletes or updates may remain.
        QVERIFY_THROWS_EXCEPTION(DbError, SystemReset(t.db(), clock, data.path()).run(kAdmin));
        // Cleared so later statements run without the hook.
        t->setFaultHook({});
        QCOMPARE(counts(t.db(), tables), before);
        // The delivery counter is still the 7 that fillFirm set.
        QCOMPARE(t->scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toInt(), 7);
    }

    void aFailedBackupStopsTheReset() {
        TempDatabase t;
        QTemporaryDir data;
        fillFirm(t.db());
        // A plain file named 数据备份 sits where the backup folder would go, so the backup fails; the
        // reset then refuses with 没有初始化 and the note stays.
        QFile blocker(data.filePath(QStringLiteral("数据备份")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        FixedClock clock(QDate(2026, 12, 12));
        const auto r = SystemReset(t.db(), clock, data.path()).run(kAdmin);
        QVERIFY(!r.ok());
        QVERIFY(r.refusal().message.contains(QStringLiteral("没有初始化")));
        QCOMPARE(count(t.db(), QStringLiteral("shd")), 1);
    }
};

QTEST_GUILESS_MAIN(TestSystemSettings)
#include "tst_system_settings.moc"
