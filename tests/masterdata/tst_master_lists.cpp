// Customers, suppliers and basic-data lists as services: search, saving, renaming and deleting,
// pinyin codes of products, and the upgrade that gives suppliers and list entries their keys.
#include <QSqlRecord>
#include <QTest>

#include "TempDatabase.h"
#include "data/Schema.h"
#include "desk/CustomerTree.h"
#include "masterdata/BasicLists.h"
#include "masterdata/Customers.h"
#include "masterdata/Products.h"
#include "masterdata/ProductsTransfer.h"
#include "masterdata/Suppliers.h"

using namespace dd;

namespace {

// Inserts a customer row and returns its psid key; father 0 puts it at the top of the tree, and
// code defaults to empty.
qint64 addCustomer(Database& db, const QString& name, const QString& code = {}, qint64 father = 0) {
    return db.insert("INSERT INTO cust (FatherId, 客户名称, 客户编号) VALUES (:f, :n, :c)",
                     {{"f", father}, {"n", name}, {"c", code}}, "psid");
}

// Collects one column from every row of the query, in the order the query returns them.
QStringList valuesOf(QSqlQuery q, const QString& name) {
    QStringList l;
    while (q.next())
        l << q.value(name).toString();
    return l;
}

// Reads the first value of a query as an int, for COUNT(*) checks.
int count(Database& db, const QString& sql, const Params& p = {}) {
    return db.scalar(sql, p).toInt();
}

}  // namespace

// Each test builds its own TempDatabase, so no state carries over between tests or between data
// rows.
class TestMasterLists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // One row per searched column; the test writes the needle into just that column.
    void customerSearchCoversEightColumns_data() {
        QTest::addColumn<QString>("column");
        for (const char* c :
             {"客户编号", "客户名称", "送货地址", "联系电话", "手机", "QQ", "MSN", "EMAIL"})
            QTest::newRow(c) << QString::fromUtf8(c);
    }
    void customerSearchCoversEightColumns() {
        QFETCH(QString, column);
        test::TempDatabase t;
        addCustomer(t.db(), "甲", "K1");
        const qint64 b = addCustomer(t.db(), "乙", "K2");
        // The column name is spliced into the SQL; only customer b gets the value, so b's key is
        // the one expected match.
        t->exec(QStringLiteral("UPDATE cust SET %1 = 'Needle-7' WHERE psid = :p").arg(column),
                {{"p", b}});
        // Letter case does not matter; the contact person (not searched) does not match.
        QCOMPARE(valuesOf(Customers(t.db()).list("needle"), "rk"), QStringList{QString::number(b)});
        // Without search text the list returns both customers.
        QCOMPARE(valuesOf(Customers(t.db()).list(), "rk").size(), 2);
        t->exec("UPDATE cust SET 联系人 = 'zzz'");
        // 联系人 holds "zzz" on every row, yet nothing is found, because that column is outside the
        // search.
        QVERIFY(valuesOf(Customers(t.db()).list("zzz"), "客户名称").isEmpty());
    }

    // A value no column of ours can hold (a NUL character: PostgreSQL refuses it, SQLite would
    // keep it and cut the text short wherever it is read) refuses the whole save, on both lists;
    // nothing of it is written.
    void valuesTheColumnsCannotHoldAreRefused_data() {
        QTest::addColumn<bool>("supplier");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("value");
        // The value carries a NUL between "a" and "b".
        const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        QTest::newRow("customer name with NUL") << false << "客户名称" << nul;
        QTest::newRow("customer phone with NUL") << false << "联系电话" << nul;
        QTest::newRow("supplier name with NUL") << true << "名称" << nul;
        QTest::newRow("supplier address with NUL") << true << "地址" << nul;
    }
    void valuesTheColumnsCannotHoldAreRefused() {
        QFETCH(bool, supplier);
        QFETCH(QString, column);
        QFETCH(QString, value);
        test::TempDatabase t;
        // Suppliers name themselves in 名称, customers in 客户名称.
        const QString name = supplier ? QStringLiteral("名称") : QStringLiteral("客户名称");
        QVariantMap row{{name, QStringLiteral("新的")}};
        row.insert(column, value);
        // The first change is a valid new row and the second carries the NUL; a count of 0
        // afterwards shows the valid row was not kept either.
        const QList<ListChange> changes{ListChange{{}, {{name, QStringLiteral("先存的")}}},
                                        ListChange{{}, row}};
        const Result r =
            supplier ? Suppliers(t.db()).save(changes) : Customers(t.db()).save(changes);
        QVERIFY(!r);
        QCOMPARE(count(t.db(), supplier ? "SELECT COUNT(*) FROM gys" : "SELECT COUNT(*) FROM cust"),
                 0);
    }

    // '%' and '_' typed into a search box are looked for as characters, not as wildcards.
    void searchTakesWildcardsAsTyped() {
        test::TempDatabase t;
        addCustomer(t.db(), "甲五金", "K1");
        addCustomer(t.db(), "乙_100%", "K2");
        // "%" finds only the name holding a literal %; as a wildcard it would match both
        // customers.
        QCOMPARE(valuesOf(Customers(t.db()).list("%"), "客户名称"), QStringList{"乙_100%"});
        QCOMPARE(valuesOf(Customers(t.db()).list("_"), "客户名称"), QStringList{"乙_100%"});
        // "甲%金" would match 甲五金 if % were a wildcard; read literally it matches nothing.
        QVERIFY(valuesOf(Customers(t.db()).list("甲%金"), "客户名称").isEmpty());
    }

    // A customer renamed in the list keeps its working list; a refused row writes nothing of the
    // whole save, also the rows before it.
    void customerSaveRenamesWithTheWorkingList() {
        test::TempDatabase t;
        Database& db = t.db();
        // Customer a is tied by name to a cust_sp working line and a khdj price, both under 旧名.
        const qint64 a = addCustomer(db, "旧名");
        const qint64 b = addCustomer(db, "乙");
        db.exec("INSERT INTO cust_sp (psid, 客户名称, 商品编号) VALUES (:p, '旧名', 'P1')",
                {{"p", a}});
        db.exec("INSERT INTO khdj (商品编号, 客户名称) VALUES ('P1', '旧名')");
        Customers customers(db);

        // b's name is blank once trimmed, so this save is refused, and a's rename in the same save
        // is not written: 旧名 still counts 1.
        const Result refused = customers.save({{QString::number(a), {{"客户名称", "新名"}}},
                                               {QString::number(b), {{"客户名称", "  "}}}});
        QVERIFY(!refused);
        QCOMPARE(refused.refusal().message, QStringLiteral("客户名称不能为空!"));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM cust WHERE 客户名称 = '旧名'"), 1);

        // " 新名 " is stored trimmed, and a's cust_sp line follows the rename. The third change has
        // only an empty 客户编号, so it is skipped: a, b and 丙 make 3.
        QVERIFY(customers.save({{QString::number(a), {{"客户名称", " 新名 "}, {"手机", "139"}}},
                                {QString(), {{"客户名称", "丙"}, {"QQ", "123"}}},
                                {QString(), {{"客户编号", ""}}}}));
        QCOMPARE(db.scalar("SELECT 客户名称 FROM cust_sp").toString(), QStringLiteral("新名"));
        QCOMPARE(db.scalar("SELECT 手机 FROM cust WHERE psid = :p", {{"p", a}}).toString(),
                 QStringLiteral("139"));
        // Prices keep the name they were made with.
        QCOMPARE(db.scalar("SELECT 客户名称 FROM khdj").toString(), QStringLiteral("旧名"));
        // The new customer sits at the top of the tree; the empty appended row was skipped.
        QCOMPARE(db.scalar("SELECT FatherId FROM cust WHERE 客户名称 = '丙'").toInt(), 0);
        QCOMPARE(count(db, "SELECT COUNT(*) FROM cust"), 3);
    }

    // Deleting from the list or from the tree: the same two checks, nothing orphaned.
    void customerDeleteChecks_data() {
        // setup picks what ties the customer; an empty message means the removal must succeed.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("free") << ""
                              << "";
        QTest::newRow("sub-customer") << "child"
                                      << "该客户下有下级客户,不能删除该客户";
        QTest::newRow("working line") << "line"
                                      << "该客户下有商品资料,不能删除该客户";
        QTest::newRow("line of the name only") << "nameline"
                                               << "";
    }
    void customerDeleteChecks() {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        // Both removal paths run, each on a fresh database, and must give the same result and
        // message.
        for (const bool fromTree : {false, true}) {
            test::TempDatabase t;
            Database& db = t.db();
            const qint64 a = addCustomer(db, "甲");
            if (setup == "child") addCustomer(db, "甲一", {}, a);
            if (setup == "line")
                db.exec("INSERT INTO cust_sp (psid, 客户名称) VALUES (:p, '甲')", {{"p", a}});
            // This cust_sp line shares the name but has no psid, and it does not block the delete.
            if (setup == "nameline") db.exec("INSERT INTO cust_sp (客户名称) VALUES ('甲')");
            const Result r = fromTree ? CustomerTree(db).remove(a) : Customers(db).remove(a);
            QCOMPARE(r.ok(), message.isEmpty());
            if (!r) {
                QCOMPARE(r.refusal().message, message);
                QCOMPARE(r.refusal().caption, QStringLiteral("提示信息"));
            }
            // The row is gone when the delete was allowed and still there when it was refused.
            QCOMPARE(count(db, "SELECT COUNT(*) FROM cust WHERE psid = :p", {{"p", a}}),
                     message.isEmpty() ? 0 : 1);
        }
    }

    void treeSearchFindsPinyinInitials() {
        test::TempDatabase t;
        addCustomer(t.db(), "杭州恒通管业", "A1");
        addCustomer(t.db(), "宁波不锈钢厂", "A2");
        CustomerTree tree(t.db());
        // "bxg" is the initials of 不锈钢 inside 宁波不锈钢厂; initials match in either case, as "HZHT"
        // shows.
        QCOMPARE(tree.search("bxg").value_or("-"), QStringLiteral("宁波不锈钢厂"));
        QCOMPARE(tree.search("HZHT").value_or("-"), QStringLiteral("杭州恒通管业"));
        // A column match comes first: "A2" is a code.
        QCOMPARE(tree.search("a2").value_or("-"), QStringLiteral("宁波不锈钢厂"));
        // No match gives an empty optional; "不锈铁" is not part of any name.
        QVERIFY(!tree.search("xyz"));
        QVERIFY(!tree.search("不锈铁"));
    }

    void addingACustomerByScript() {
        test::TempDatabase t;
        Customers customers(t.db());
        const Outcome<qint64> first = customers.add({{"客户名称", "甲"}, {"手机", "1"}}, 0, true);
        QVERIFY(first);
        // The trimmed name equals the existing 甲, so the second add is refused with the duplicate
        // message.
        const Outcome<qint64> again = customers.add({{"客户名称", " 甲 "}}, 0, true);
        QVERIFY(!again);
        QCOMPARE(again.refusal().message, QStringLiteral("客户“甲”已存在!"));
        // A row without a name is refused.
        QVERIFY(!customers.add({{"手机", "2"}}));
        QCOMPARE(customers.psidOf("甲").value_or(-1), first.value());
    }

    // Renaming or deleting a supplier leaves its prices and purchases with the name they have.
    void supplierEditingKeepsDocuments() {
        test::TempDatabase t;
        Database& db = t.db();
        Suppliers suppliers(db);
        const qint64 key = suppliers.add({{"编号", "G2"}, {"名称", "老供应商"}}).value();
        suppliers.add({{"编号", "G1"}, {"名称", "另一家"}, {"地址", "宁波"}});
        db.exec(
            "INSERT INTO gysdj (商品编号, 供应商名称, 供应商价格) VALUES ('P1', '老供应商', 5)");
        db.exec("INSERT INTO purM (单据编号, 供应商) VALUES ('JH1', '老供应商')");

        // The list comes back as 另一家 (G1) before 老供应商 (G2), the order of 编号, not of insertion; "宁"
        // matches only 另一家's address.
        QCOMPARE(valuesOf(suppliers.list(), "名称"), QStringList({"另一家", "老供应商"}));
        QCOMPARE(valuesOf(suppliers.list("宁"), "名称"), QStringList{"另一家"});
        QVERIFY(suppliers.save({{QString::number(key), {{"名称", "新供应商"}}}}));
        // Renaming touches neither the supplier prices in gysdj nor the purchase in purM.
        QCOMPARE(db.scalar("SELECT 供应商名称 FROM gysdj").toString(), QStringLiteral("老供应商"));
        QCOMPARE(db.scalar("SELECT 供应商 FROM purM").toString(), QStringLiteral("老供应商"));
        const Result unnamed = suppliers.save({{QString::number(key), {{"名称", ""}}}});
        QCOMPARE(unnamed.refusal().message, QStringLiteral("供应商名称不能为空!"));
        // Removing the supplier leaves its gysdj price in place, so the count stays 1.
        QVERIFY(suppliers.remove(key));
        QCOMPARE(count(db, "SELECT COUNT(*) FROM gysdj"), 1);
        QCOMPARE(suppliers.names(), QStringList{"另一家"});
    }

    void basicListEntries() {
        test::TempDatabase t;
        BasicLists lists(t.db());
        const qint64 plates = lists.kindId("送货车牌").value();
        // The entry is stored trimmed, as entryNames shows.
        QVERIFY(lists.addEntry(plates, " 浙A12345 "));
        QVERIFY(lists.addEntry(plates, "浙B00001"));
        QCOMPARE(lists.entryNames("送货车牌"), QStringList({"浙A12345", "浙B00001"}));
        // The same name twice in one kind is refused; blank or NUL names are refused too.
        QCOMPARE(lists.addEntry(plates, "浙A12345").refusal().message,
                 QStringLiteral("“浙A12345”已经在列表中!"));
        QCOMPARE(lists.addEntry(plates, " ").refusal().message, QStringLiteral("名称不能为空!"));
        QVERIFY(!lists.addEntry(plates, QStringLiteral("浙") + QChar(0) + QStringLiteral("A")));
        // The same name in another kind is fine.
        QVERIFY(lists.addEntry(lists.kindId("业务员").value(), "浙A12345"));

        // The entry's key is read from zlmc directly so it can be renamed and removed.
        const qint64 second =
            t->scalar("SELECT zlmcid FROM zlmc WHERE 名称 = '浙B00001'").toLongLong();
        // Renaming onto a name already in the kind is refused; another name is accepted.
        QVERIFY(!lists.renameEntry(second, "浙A12345"));
        QVERIFY(lists.renameEntry(second, "浙C9"));
        lists.removeEntry(second);
        // After the rename and removal, only the first plate is left among the choices.
        QCOMPARE(lists.choices("送货车牌"), QStringList{"浙A12345"});
    }

    void programKindsKeepTheirNames() {
        test::TempDatabase t;
        BasicLists lists(t.db());
        // The program's own kind 城市 refuses renaming and keeps its id 12.
        const Result r = lists.renameKind(lists.kindId("城市").value(), "城市名");
        QCOMPARE(r.refusal().message, QStringLiteral("“城市”是程序使用的资料类别，不能改名!"));
        QCOMPARE(lists.kindId("城市").value_or(-1), 12);
        // A kind of the firm's own may be renamed.
        t->exec("INSERT INTO zllb (资料类别) VALUES ('包装')");
        QVERIFY(lists.renameKind(lists.kindId("包装").value(), "包装方式"));
        QVERIFY(lists.kindId("包装方式"));
    }

    // Saved or imported without a 拼音码, a product gets its name's initials; one typed stays.
    void productsGetPinyinCodes() {
        test::TempDatabase t;
        Database& db = t.db();
        Products products(db);
        // P1 has no 拼音码 and gets BXGLS, the initials of 不锈钢螺丝; P2's typed TF1 is kept.
        QVERIFY(products.save(
            {{QString(), {{"商品编号", "P1"}, {"名称", "不锈钢螺丝"}}},
             {QString(), {{"商品编号", "P2"}, {"名称", "铜阀"}, {"拼音码", "TF1"}}}}));
        QCOMPARE(db.scalar("SELECT 拼音码 FROM sp WHERE 商品编号 = 'P1'").toString(),
                 QStringLiteral("BXGLS"));
        QCOMPARE(db.scalar("SELECT 拼音码 FROM sp WHERE 商品编号 = 'P2'").toString(),
                 QStringLiteral("TF1"));
        // Clearing the code and saving again fills it from the (new) name.
        const QString key = db.scalar("SELECT spid FROM sp WHERE 商品编号 = 'P2'").toString();
        // Clearing the code while renaming to 黄铜阀门 fills it again from the new name as HTFM.
        QVERIFY(products.save({{key, {{"拼音码", ""}, {"名称", "黄铜阀门"}}}}));
        QCOMPARE(db.scalar("SELECT 拼音码 FROM sp WHERE 商品编号 = 'P2'").toString(),
                 QStringLiteral("HTFM"));

        const QStringList columns = ProductsTransfer::importColumns();
        // Both CSV rows have one cell per import column; columns 0 and 1 take code and name, and
        // only the typed row fills 拼音码.
        QStringList plain(columns.size()), typed(columns.size());
        plain[0] = "P3";
        plain[1] = "M8螺母";
        typed[0] = "P4";
        typed[1] = "螺母";
        typed[columns.indexOf("拼音码")] = "ZDY";
        QTemporaryDir dir;
        const QString csv = dir.filePath("products.csv");
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Cells are joined with plain commas; no value here contains a comma or a quote.
        f.write(
            (columns.join(',') + "\n" + plain.join(',') + "\n" + typed.join(',') + "\n").toUtf8());
        f.close();
        QVERIFY(ProductsTransfer(db).importFile(csv));
        // Letters and digits are kept as they are: M8螺母 becomes M8LM.
        QCOMPARE(db.scalar("SELECT 拼音码 FROM sp WHERE 商品编号 = 'P3'").toString(),
                 QStringLiteral("M8LM"));
        QCOMPARE(db.scalar("SELECT 拼音码 FROM sp WHERE 商品编号 = 'P4'").toString(),
                 QStringLiteral("ZDY"));
    }

    // A database of the version before: suppliers and list entries get their keys in their old
    // order, the tick table is made, and nothing runs twice.
    void upgradeGivesSuppliersAndEntriesKeys() {
        test::TempDatabase t;
        Database& db = t.db();
        // Rebuilds gys and zlmc without their key columns by copying the other columns into a new
        // table, then dropping pick_tick and setting the version to 2.
        for (const auto& [table, key] : {std::pair{"gys", "gysid"}, std::pair{"zlmc", "zlmcid"}}) {
            QStringList kept = Schema::columnNames(QString::fromLatin1(table));
            kept.removeAll(QString::fromLatin1(key));
            db.exec(QStringLiteral("CREATE TABLE old_%1 AS SELECT %2 FROM %1")
                        .arg(QString::fromLatin1(table), kept.join(QLatin1Char(','))));
            db.exec(QStringLiteral("DROP TABLE %1").arg(QString::fromLatin1(table)));
            db.exec(
                QStringLiteral("ALTER TABLE old_%1 RENAME TO %1").arg(QString::fromLatin1(table)));
        }
        db.exec("DROP TABLE pick_tick");
        db.exec("UPDATE dd_schema SET version = 2");
        // 乙 is inserted before 甲, so keys that follow insertion order list 乙 first, unlike sorting
        // by name.
        for (const char* name : {"乙", "甲"})
            db.exec("INSERT INTO gys (编号, 名称) VALUES ('G', :n)",
                    {{"n", QString::fromUtf8(name)}});
        // ZID 1 puts the entry under 送货车牌, as entryNames shows after the upgrade.
        db.exec("INSERT INTO zlmc (ZID, 名称) VALUES (1, '浙A1')");

        // Reopening runs the upgrade, after which the version must be current.
        t.reopen();
        Database& up = t.db();
        QCOMPARE(Schema::version(up), Schema::kCurrentVersion);
        QCOMPARE(valuesOf(up.query("SELECT 名称 FROM gys ORDER BY gysid"), "名称"),
                 QStringList({"乙", "甲"}));
        QVERIFY(Suppliers(up).add({{"名称", "丙"}}));
        // The supplier added after the upgrade gets a third distinct key.
        QCOMPARE(count(up, "SELECT COUNT(DISTINCT gysid) FROM gys"), 3);
        QVERIFY(BasicLists(up).addEntry(1, "浙A2"));
        QCOMPARE(BasicLists(up).entryNames("送货车牌"), QStringList({"浙A1", "浙A2"}));
        // The upgrade made pick_tick again, empty.
        QCOMPARE(count(up, "SELECT COUNT(*) FROM pick_tick"), 0);
        // A second reopen finds the current version and must leave it unchanged.
        t.reopen();
        QCOMPARE(Schema::version(t.db()), Schema::kCurrentVersion);
    }
};

QTEST_GUILESS_MAIN(TestMasterLists)
#include "tst_master_lists.moc"
