/*
 * Tests the desk services without widgets, each on its own TempDatabase: QuickEntry turning
 * scanned text into lines, WorkingList edits with their rounding, tax and totals, CustomerTree
 * build, search, rename, delete and move, and CustomerCard field writes. The helpers insert
 * products and customers and read a customer's lines back through `WorkingList::listSql`, so
 * checks see the rows the grid's own query returns. Results that can refuse are checked with
 * `ok()` and `refusal()`, while `WorkingList::setValue` returns `std::nullopt` when it accepts an
 * edit and a refusal otherwise.
 */
#include <QTest>

#include "TempDatabase.h"
#include "core/Money.h"
#include "data/Database.h"
#include "desk/CustomerCard.h"
#include "desk/CustomerTree.h"
#include "desk/QuickEntry.h"
#include "desk/WorkingList.h"
#include "masterdata/Products.h"

using namespace dd;

namespace {

// Values are bound as parameters; category, unit count and pinyin default to empty values, while
// 规格型号 and 单位 are fixed for every product.
void addProduct(Database& db, const QString& code, const QString& name, QVariant price,
                const QString& category = {}, QVariant unitCount = {}, const QString& pinyin = {}) {
    db.exec(QStringLiteral(
                "INSERT INTO sp (商品编号, 名称, 售价, 类别, 单位数量, 拼音码, 规格型号, 单位) "
                "VALUES (:code, :name, :price, :cat, :units, :pinyin, 'S1', '个')"),
            {{"code", code},
             {"name", name},
             {"price", price},
             {"cat", category},
             {"units", unitCount},
             {"pinyin", pinyin}});
}

// Father 0 adds the customer at the top level; the returned psid is read straight from the add
// result.
qint64 addCustomer(Database& db, const QString& name, qint64 father = 0) {
    NewCustomer c;
    c.name = name;
    return *CustomerTree(db).add(c, father);
}

// Price, amount, tax and loose-piece price stay QVariants so a test can tell a null value from a
// zero.
struct Line {
    qint64 id;
    QString code;
    double quantity;
    QVariant price, amount, tax, loosePrice;
};

// Lines are selected by customer name, bound to `:kh`, in the order `listSql` returns them.
QList<Line> lines(Database& db, const QString& customer) {
    QSqlQuery q = db.query(WorkingList::listSql(), {{"kh", customer}});
    QList<Line> out;
    while (q.next())
        out.append({q.value("id").toLongLong(), q.value("商品编号").toString(),
                    q.value("数量").toDouble(), q.value("售价"), q.value("金额"), q.value("税额"),
                    q.value("散数单价")});
    return out;
}

}  // namespace

class TestDeskServices : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void quickEntryScanningTwiceRaisesOneLine();
    void quickEntryExactCodeWinsOverContainingCodes();
    void quickEntryUsesCustomerPrice();
    void quickEntryUnknownCodeAndPicker();
    void quickEntryCategoryFactor();
    void quickEntryRefusesWithoutCustomer();
    void looseUnitPriceIsTheSameOnEveryPath();
    void amountsRoundDecimalHalvesToEven_data();
    void amountsRoundDecimalHalvesToEven();

    void taxRateAndInclusivePrice();
    void editsRefuseNonNumbers();
    void editsRefuseWhatColumnsCannotHold_data();
    void editsRefuseWhatColumnsCannotHold();
    void totalsAndOwed();

    void treeBuildAndSearch();
    void renameWithQuote();
    void renameIsOneTransaction();
    void deleteChecks();
    void moveRules();
    void cardWritesFields();
};

void TestDeskServices::quickEntryScanningTwiceRaisesOneLine() {
    test::TempDatabase t;
    addProduct(t.db(), "6901", "水杯", 10.0);
    const qint64 psid = addCustomer(t.db(), "张三");
    QuickEntry qe(t.db());
    auto r1 = qe.enter("6901", "张三", psid);
    QVERIFY(r1.ok());
    QCOMPARE(r1->kind, QuickEntryResult::Kind::Added);
    auto r2 = qe.enter("6901", "张三", psid);
    QCOMPARE(r2->kind, QuickEntryResult::Kind::Raised);
    const auto l = lines(t.db(), "张三");
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].quantity, 2.0);
    // Two scans at 10 give quantity 2 and amount 20.
    QCOMPARE(l[0].amount.toDouble(), 20.0);
    // The line stores the psid of the customer it was scanned for.
    QCOMPARE(t->scalar("SELECT psid FROM cust_sp").toLongLong(), psid);
}

void TestDeskServices::quickEntryExactCodeWinsOverContainingCodes() {
    test::TempDatabase t;
    addProduct(t.db(), "A1", "一号", 5.0);
    addProduct(t.db(), "A10", "十号", 6.0);
    addProduct(t.db(), "BA1X", "其它", 7.0);
    const qint64 psid = addCustomer(t.db(), "李四");
    // "A1" equals one code exactly and is contained in "A10" and "BA1X"; the exact match is added
    // directly without asking.
    auto r = QuickEntry(t.db()).enter("A1", "李四", psid);
    QCOMPARE(r->kind, QuickEntryResult::Kind::Added);
    const auto l = lines(t.db(), "李四");
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].code, QStringLiteral("A1"));
    QCOMPARE(l[0].price.toDouble(), 5.0);
    // A partial text matching several products still asks which one.
    auto partial = QuickEntry(t.db()).enter("A", "李四", psid);
    QCOMPARE(partial->kind, QuickEntryResult::Kind::OpenPicker);
    QCOMPARE(partial->filter, QStringLiteral("A"));
    QCOMPARE(lines(t.db(), "李四").size(), 1);
}

void TestDeskServices::quickEntryUsesCustomerPrice() {
    test::TempDatabase t;
    addProduct(t.db(), "P1", "螺丝", 10.0, {}, 3.0, "LS");
    addProduct(t.db(), "P2", "螺母", 8.0);
    // The apostrophe in the customer name checks that names are bound, not pasted into SQL.
    const qint64 psid = addCustomer(t.db(), "O'Brien 公司");
    t->exec("INSERT INTO khdj (商品编号, 客户名称, 客户价格) VALUES ('P1', :k, 9.5)",
            {{"k", "O'Brien 公司"}});
    // This customer price belongs to another customer, so P2 keeps its catalogue price of 8.
    t->exec("INSERT INTO khdj (商品编号, 客户名称, 客户价格) VALUES ('P2', '别人', 1)");
    QuickEntry qe(t.db());
    // "ls" matches the pinyin code "LS", so case does not matter.
    QVERIFY(qe.enter("ls", "O'Brien 公司", psid).ok());  // pinyin, any case
    QVERIFY(qe.enter("P2", "O'Brien 公司", psid).ok());
    const auto l = lines(t.db(), "O'Brien 公司");
    QCOMPARE(l.size(), 2);
    QCOMPARE(l[0].price.toDouble(), 9.5);
    // 9.5 / 3 = 3.1666…, rounded to 3.17; P2 has no 单位数量, so its loose price stays null.
    QCOMPARE(l[0].loosePrice.toDouble(), 3.17);  // round2(9.5 / 3)
    QCOMPARE(l[1].price.toDouble(), 8.0);        // another customer's price does not apply
    QVERIFY(l[1].loosePrice.isNull());
}

void TestDeskServices::quickEntryUnknownCodeAndPicker() {
    test::TempDatabase t;
    addProduct(t.db(), "X1", "红色杯子", 1.0);
    addProduct(t.db(), "X2", "红色碗", 2.0);
    const qint64 psid = addCustomer(t.db(), "王五");
    QuickEntry qe(t.db());
    // The spaces are trimmed, so the unknown "ZZ9" becomes a line and the second scan raises that
    // same line.
    auto r = qe.enter(" ZZ9 ", "王五", psid);
    QCOMPARE(r->kind, QuickEntryResult::Kind::AddedUnknown);
    QCOMPARE(qe.enter("ZZ9", "王五", psid)->kind, QuickEntryResult::Kind::RaisedUnknown);
    auto l = lines(t.db(), "王五");
    QCOMPARE(l.size(), 1);
    QCOMPARE(l[0].code, QStringLiteral("ZZ9"));
    QCOMPARE(l[0].quantity, 2.0);
    // A code that matches no product has no price.
    QVERIFY(l[0].price.isNull());
    // "红色" is part of two names, so it opens the picker and adds nothing.
    QCOMPARE(qe.enter("红色", "王五", psid)->kind, QuickEntryResult::Kind::OpenPicker);
    QCOMPARE(lines(t.db(), "王五").size(), 1);
}

void TestDeskServices::quickEntryCategoryFactor() {
    test::TempDatabase t;
    // The category "2" acts as a factor: 1 × 10 × 2 = 20; the empty category gives 10.
    addProduct(t.db(), "F2", "双件", 10.0, "2");
    addProduct(t.db(), "FE", "无类别", 10.0, "");
    addProduct(t.db(), "FX", "坏类别", 10.0, "大号");
    const qint64 psid = addCustomer(t.db(), "赵六");
    QuickEntry qe(t.db());
    QVERIFY(qe.enter("F2", "赵六", psid).ok());
    QVERIFY(qe.enter("FE", "赵六", psid).ok());
    QVERIFY(qe.enter("FX", "赵六", psid).ok());
    QVERIFY(qe.enter("FX", "赵六", psid).ok());
    const auto l = lines(t.db(), "赵六");
    QCOMPARE(l.size(), 3);
    QCOMPARE(l[0].amount.toDouble(), 20.0);
    QCOMPARE(l[1].amount.toDouble(), 10.0);
    // A 类别 that describes the product ("大号") is the factor 1: the line gets its amount.
    QCOMPARE(l[2].quantity, 2.0);
    QCOMPARE(l[2].amount.toDouble(), 20.0);
}

void TestDeskServices::quickEntryRefusesWithoutCustomer() {
    test::TempDatabase t;
    addProduct(t.db(), "Q1", "货", 1.0);
    QVERIFY(!QuickEntry(t.db()).enter("Q1", "", 0).ok());
    QCOMPARE(t->scalar("SELECT COUNT(*) FROM cust_sp").toInt(), 0);
}

// 售价 5.45 and 单位数量 10: the quick entry and the catalogue pick give the same loose-piece
// price, 0.545 rounded as money.
void TestDeskServices::looseUnitPriceIsTheSameOnEveryPath() {
    test::TempDatabase t;
    addProduct(t.db(), "H1", "半价", 5.45, {}, 10.0);
    const qint64 psid = addCustomer(t.db(), "甲");
    QVERIFY(QuickEntry(t.db()).enter("H1", "甲", psid).ok());
    Products catalogue(t.db());
    QVERIFY(
        catalogue.pickForDelivery("甲", psid, catalogue.productByCode("H1").value("rk").toString())
            .ok());
    const auto l = lines(t.db(), "甲");
    QCOMPARE(l.size(), 2);
    // `==` demands the exact double, where QCOMPARE would accept a nearby value; 0.545 goes to the
    // even cent, 0.54, on the quick entry, the catalogue pick and `looseUnitPrice` alike.
    QVERIFY(l[0].loosePrice.toDouble() == 0.54);
    QVERIFY(l[1].loosePrice.toDouble() == 0.54);
    QVERIFY(*Products::looseUnitPrice(5.45, 10) == 0.54);
}

// Line amounts whose exact value is a decimal half: 1.015 is stored as 1.01499…, 0.545 as
// 0.54500…01; both are halves and go to the even cent.
void TestDeskServices::amountsRoundDecimalHalvesToEven_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<double>("amount");
    QTest::newRow("1.015") << "1.015"
                           << "1" << 1.02;
    QTest::newRow("0.545") << "0.545"
                           << "1" << 0.54;
    // 10.005 goes to the even cent 10.00, and -1.015 mirrors 1.015 to -1.02.
    QTest::newRow("10.005") << "10.005"
                            << "1" << 10.0;
    QTest::newRow("-1.015") << "-1.015"
                            << "1" << -1.02;
    // 3 × 0.1 must store 0.3, not the binary product 0.30000000000000004.
    QTest::newRow("3 x 0.1") << "3"
                             << "0.1" << 0.3;
}

void TestDeskServices::amountsRoundDecimalHalvesToEven() {
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(double, amount);
    test::TempDatabase t;
    WorkingList wl(t.db());
    // The line is added straight to the list with psid 0, with no customer row behind it.
    const qint64 id = wl.addEmptyLine("甲", 0);
    // The price is set before the quantity, so the quantity edit computes the amount under test.
    QVERIFY(!wl.setValue(id, "售价", price));
    QVERIFY(!wl.setValue(id, "数量", quantity));
    const double stored = lines(t.db(), "甲")[0].amount.toDouble();
    // On failure the stored value is printed with 17 significant digits, so a near miss is
    // visible.
    QVERIFY2(stored == amount, qPrintable(QString::number(stored, 'g', 17)));
}

void TestDeskServices::taxRateAndInclusivePrice() {
    test::TempDatabase t;
    addProduct(t.db(), "T1", "税品", 100.0);
    const qint64 psid = addCustomer(t.db(), "税户");
    const qint64 id = QuickEntry(t.db()).enter("T1", "税户", psid)->lineId;
    WorkingList wl(t.db());
    // At 13 %, the 100 price gives a tax of 13 and an amount of 113.
    QVERIFY(!wl.setValue(id, "税率", "13"));
    auto l = lines(t.db(), "税户");
    QCOMPARE(l[0].tax.toDouble(), 13.0);
    QCOMPARE(l[0].amount.toDouble(), 113.0);

    QVERIFY(!wl.setValue(id, "含税单价", "100"));
    l = lines(t.db(), "税户");
    QCOMPARE(l[0].price.toDouble(), 88.4956);  // round4(100 / 1.13)
    // Changing the rate recomputes the price from the stored inclusive price 100.
    QVERIFY(!wl.setValue(id, "税率", "10"));
    l = lines(t.db(), "税户");
    QCOMPARE(l[0].price.toDouble(), 90.91);  // round2(100 / 1.1)

    // Clearing the rate nulls the tax, and the amount falls back to the price of 90.91.
    QVERIFY(!wl.setValue(id, "税率", ""));
    l = lines(t.db(), "税户");
    QVERIFY(l[0].tax.isNull());
    QCOMPARE(l[0].amount.toDouble(), 90.91);

    // A 折扣 of 90 applies as 90 %: 90.91 × 0.9 = 81.819.
    QVERIFY(!wl.setValue(id, "折扣", "90"));
    QCOMPARE(lines(t.db(), "税户")[0].amount.toDouble(), 81.82);  // round2(81.819)
}

void TestDeskServices::editsRefuseNonNumbers() {
    test::TempDatabase t;
    const qint64 psid = addCustomer(t.db(), "甲");
    addProduct(t.db(), "E1", "货", 4.0);
    const qint64 id = QuickEntry(t.db()).enter("E1", "甲", psid)->lineId;
    WorkingList wl(t.db());
    // The refusal leaves the quantity at its scanned value of 1.
    QVERIFY(wl.setValue(id, "数量", "abc").has_value());
    QCOMPARE(lines(t.db(), "甲")[0].quantity, 1.0);
    // A 类别 that is no number is stored and counts as the factor 1, without a message.
    QVERIFY(wl.setValue(id, "数量", "5") == std::nullopt);
    // 5 × 4 × 2 = 40; the category "大" that follows counts as 1, giving 20, and a quantity of 6
    // gives 24.
    QVERIFY(wl.setValue(id, "类别", "2") == std::nullopt);
    QCOMPARE(lines(t.db(), "甲")[0].amount.toDouble(), 40.0);
    QVERIFY(wl.setValue(id, "类别", "大") == std::nullopt);
    QCOMPARE(lines(t.db(), "甲")[0].amount.toDouble(), 20.0);
    QVERIFY(wl.setValue(id, "数量", "6") == std::nullopt);
    QCOMPARE(lines(t.db(), "甲")[0].quantity, 6.0);
    QCOMPARE(lines(t.db(), "甲")[0].amount.toDouble(), 24.0);
    // "nan" parses as a number but is refused, and the quantity stays 6.
    QVERIFY(wl.setValue(id, "数量", "nan").has_value());
    QCOMPARE(lines(t.db(), "甲")[0].quantity, 6.0);
    QVERIFY(wl.setValue(id, "psid", "1").has_value());  // not a column the grid edits
}

// The same refusal on both engines for what one of them could not store, naming the column;
// the line stays as it was.
void TestDeskServices::editsRefuseWhatColumnsCannotHold_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("quantity of 10^15") << "数量"
                                       << "1e15"
                                       << "超出范围";
    QTest::newRow("negative infinity") << "数量"
                                       << "-inf"
                                       << "不是有效的数值";
    QTest::newRow("price times quantity") << "售价"
                                          << "600000000000000"
                                          << "金额";
    QTest::newRow("code longer than its column")
        << "商品编号" << QString(51, u'码') << "商品编号不能超过50个字符";
    QTest::newRow("NUL in a name") << "名称" << QStringLiteral("螺") + QChar(0) + "母"
                                   << "名称不能包含控制字符";
    QTest::newRow("long remark") << "备注" << QString(201, u'x') << "备注不能超过200个字符";
}

void TestDeskServices::editsRefuseWhatColumnsCannotHold() {
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(QString, message);
    test::TempDatabase t;
    const qint64 psid = addCustomer(t.db(), "甲");
    addProduct(t.db(), "E1", "货", 4.0);
    const qint64 id = QuickEntry(t.db()).enter("E1", "甲", psid)->lineId;
    WorkingList wl(t.db());
    QVERIFY(wl.setValue(id, "数量", "2") == std::nullopt);
    // All six edited columns are read before and after, so a refused edit is shown to change
    // nothing at all.
    QSqlQuery before = t->query("SELECT 商品编号, 名称, 数量, 售价, 金额, 备注 FROM cust_sp");
    QVERIFY(before.next());
    const auto refused = wl.setValue(id, column, value);
    QVERIFY(refused.has_value());
    QVERIFY2(refused->message.contains(message), qPrintable(refused->message));
    QSqlQuery after = t->query("SELECT 商品编号, 名称, 数量, 售价, 金额, 备注 FROM cust_sp");
    QVERIFY(after.next());
    for (int i = 0; i < 6; ++i)
        QCOMPARE(after.value(i), before.value(i));

    // A scanned text that matches no product becomes a line's code only when it can be one.
    const auto scanned = QuickEntry(t.db()).enter(QString(51, u'9'), "甲", psid);
    QVERIFY(!scanned.ok());
    QVERIFY(scanned.refusal().message.contains("商品编号"));
    QCOMPARE(t->scalar("SELECT COUNT(*) FROM cust_sp").toInt(), 1);
}

void TestDeskServices::totalsAndOwed() {
    test::TempDatabase t;
    WorkingList wl(t.db());
    const qint64 a = wl.addEmptyLine("乙", 0);
    const qint64 b = wl.addEmptyLine("乙", 0);
    // The line for 丙 shows that totals and `deleteAll` stay within one customer's name.
    wl.addEmptyLine("丙", 0);
    wl.setValue(a, "数量", "1");
    wl.setValue(a, "售价", "0.1");
    wl.setValue(b, "数量", "1");
    wl.setValue(b, "售价", "0.2");
    const double s = wl.total("乙");
    QVERIFY(s == 0.3);  // the total at its two places, not 0.30000000000000004
    QCOMPARE(WorkingList::capitalsText(1005), QStringLiteral("人民币壹仟零伍圆整"));
    // An empty paid text counts as nothing paid, so the whole 0.3 is owed.
    QCOMPARE(Money::shortText(*WorkingList::owed(s, "")), QStringLiteral("0.3"));
    // 0.3 − 0.1 must give exactly 0.2; the non-numeric "x" is refused.
    QVERIFY(*WorkingList::owed(s, "0.1") == 0.2);
    QVERIFY(!WorkingList::owed(s, "x").ok());
    // It returns the 2 deleted lines, and 丙's line is the one left.
    QCOMPARE(wl.deleteAll("乙"), 2);
    QCOMPARE(wl.total("乙"), 0.0);
    QCOMPARE(t->scalar("SELECT COUNT(*) FROM cust_sp").toInt(), 1);
}

void TestDeskServices::treeBuildAndSearch() {
    test::TempDatabase t;
    const qint64 g = addCustomer(t.db(), "华东区");
    const qint64 c1 = addCustomer(t.db(), "上海五金", g);
    addCustomer(t.db(), "杭州建材", g);
    const qint64 sub = addCustomer(t.db(), "上海五金二店", c1);
    addCustomer(t.db(), "北京百货");
    t->exec("UPDATE cust SET 联系电话 = '021-5555' WHERE psid = :p", {{"p", sub}});
    // A row whose father is gone (imported, or a half-deleted group) stays reachable.
    t->exec("INSERT INTO cust (客户名称, FatherId) VALUES ('孤儿', 9999)");

    CustomerTree tree(t.db());
    const auto forest = tree.build();
    QCOMPARE(forest.size(), 3);
    QCOMPARE(forest[0].children.size(), 2);
    // Following first children from the first root, 华东区 → 上海五金 → 上海五金二店, gives `sub`.
    QCOMPARE(CustomerTree::firstLeaf(forest)->psid, sub);
    QVERIFY(CustomerTree::isWithin(forest, sub, g));
    QVERIFY(!CustomerTree::isWithin(forest, g, sub));

    // The search also matches the phone number, trims spaces and returns a customer name; the
    // empty text returns the first root's name.
    QCOMPARE(tree.search("5555").value(), QStringLiteral("上海五金二店"));
    QCOMPARE(tree.search("  杭州 ").value(), QStringLiteral("杭州建材"));
    QVERIFY(!tree.search("没有这个").has_value());
    QCOMPARE(tree.search("").value(), QStringLiteral("华东区"));
    // The tree selects the first node in display order containing the found name.
    QCOMPARE(CustomerTree::firstContaining(forest, "上海五金")->psid, c1);
}

void TestDeskServices::renameWithQuote() {
    test::TempDatabase t;
    const qint64 psid = addCustomer(t.db(), "旧名");
    addProduct(t.db(), "R1", "货", 1.0);
    QVERIFY(QuickEntry(t.db()).enter("R1", "旧名", psid).ok());
    WorkingList(t.db()).addEmptyLine("旧名", psid);  // "增加" follows the rename too
    // The name is trimmed and keeps its apostrophe; both lines, the scanned one and the empty one,
    // move to the new name because lines are keyed by customer name.
    auto r = CustomerTree(t.db()).rename(psid, "  It's 新名  ");
    QVERIFY(r.ok());
    QCOMPARE(*r, QStringLiteral("It's 新名"));
    QCOMPARE(t->scalar("SELECT 客户名称 FROM cust WHERE psid = :p", {{"p", psid}}).toString(),
             QStringLiteral("It's 新名"));
    QCOMPARE(lines(t.db(), "It's 新名").size(), 2);
    QCOMPARE(lines(t.db(), "旧名").size(), 0);
    // A later customer of the old name starts with an empty list.
    addCustomer(t.db(), "旧名");
    QCOMPARE(lines(t.db(), "旧名").size(), 0);
    // A blank name is refused, and a 300-character name is cut to `kMaxNameLength`.
    QVERIFY(!CustomerTree(t.db()).rename(psid, "   ").ok());
    QCOMPARE(CustomerTree(t.db()).rename(psid, QString(300, 'x'))->size(),
             qsizetype(CustomerTree::kMaxNameLength));
}

void TestDeskServices::renameIsOneTransaction() {
    test::TempDatabase t;
    const qint64 psid = addCustomer(t.db(), "原名");
    addProduct(t.db(), "R2", "货", 1.0);
    QVERIFY(QuickEntry(t.db()).enter("R2", "原名", psid).ok());
    // The hook throws at the point named "rename:between", once the rename has started.
    t->setFaultHook([](const QString& p) {
        if (p == "rename:between") throw DbError("injected");
    });
    QVERIFY_THROWS_EXCEPTION(DbError, CustomerTree(t.db()).rename(psid, "新名"));
    // The hook is cleared before the checks so their reads cannot trigger it.
    t->setFaultHook({});
    // Neither the customer's name nor its line changed, so the rename's steps are undone together.
    QCOMPARE(t->scalar("SELECT 客户名称 FROM cust WHERE psid = :p", {{"p", psid}}).toString(),
             QStringLiteral("原名"));
    QCOMPARE(lines(t.db(), "原名").size(), 1);
}

void TestDeskServices::deleteChecks() {
    test::TempDatabase t;
    const qint64 parent = addCustomer(t.db(), "总店");
    const qint64 child = addCustomer(t.db(), "分店", parent);
    addProduct(t.db(), "D1", "货", 1.0);
    CustomerTree tree(t.db());
    // A customer with children is refused with a message and the 提示信息 caption.
    auto r = tree.remove(parent);
    QVERIFY(!r.ok());
    QCOMPARE(r.refusal().message, QStringLiteral("该客户下有下级客户,不能删除该客户"));
    QCOMPARE(r.refusal().caption, QStringLiteral("提示信息"));

    QVERIFY(QuickEntry(t.db()).enter("D1", "分店", child).ok());
    r = tree.remove(child);
    QVERIFY(!r.ok());
    QCOMPARE(r.refusal().message, QStringLiteral("该客户下有商品资料,不能删除该客户"));
    QCOMPARE(t->scalar("SELECT COUNT(*) FROM cust").toInt(), 2);

    // An empty line ("增加") is a line of the customer as well.
    WorkingList(t.db()).deleteAll("分店");
    WorkingList(t.db()).addEmptyLine("分店", child);
    QVERIFY(!tree.remove(child).ok());
    WorkingList(t.db()).deleteAll("分店");
    QVERIFY(tree.remove(child).ok());
    // Once the child is gone the parent has no children left, so it is removed too.
    QVERIFY(tree.remove(parent).ok());
    QCOMPARE(t->scalar("SELECT COUNT(*) FROM cust").toInt(), 0);
}

void TestDeskServices::moveRules() {
    test::TempDatabase t;
    const qint64 a = addCustomer(t.db(), "甲组");
    const qint64 a1 = addCustomer(t.db(), "同名", a);
    const qint64 a11 = addCustomer(t.db(), "甲一一", a1);
    const qint64 b = addCustomer(t.db(), "乙组");
    const qint64 twin = addCustomer(t.db(), "同名", b);
    CustomerTree tree(t.db());
    // Moving a node onto itself, onto its own descendant or onto an unknown psid is refused, and
    // the node stays at the top level.
    QVERIFY(!tree.move(a, a).ok());
    QVERIFY(!tree.move(a, a11).ok());  // onto its own descendant
    QVERIFY(!tree.move(a, 987654).ok());
    QCOMPARE(tree.fatherOf(a), qint64(0));

    // The dragged customer moves, not the first one of the same name; its subtree follows.
    QVERIFY(tree.move(twin, a11).ok());
    QCOMPARE(tree.fatherOf(twin), a11);
    QCOMPARE(tree.fatherOf(a1), a);
    // a1's subtree goes with it, so b now has the single child a1 and holds twin through a1 → a11
    // → twin.
    QVERIFY(tree.move(a1, b).ok());
    const auto forest = tree.build();
    QCOMPARE(CustomerTree::find(forest, b)->children.size(), 1);
    QVERIFY(CustomerTree::isWithin(forest, twin, b));
}

void TestDeskServices::cardWritesFields() {
    test::TempDatabase t;
    const qint64 psid = addCustomer(t.db(), "卡片");
    CustomerCard card(t.db());
    // `write` takes a column name and a value; the apostrophe is stored as typed, and a bool is
    // kept as a bool.
    QVERIFY(card.write(psid, "联系人", "O'Neil").ok());
    QVERIFY(card.write(psid, "是否打印单价", true).ok());
    QVERIFY(card.write(psid, "已收金额", "12.5").ok());
    // "十" is no number for 已收金额, and 客户名称 cannot be written through the card.
    QVERIFY(!card.write(psid, "已收金额", "十").ok());
    QVERIFY(!card.write(psid, "客户名称", "x").ok());
    const QSqlRecord r = card.load(psid);
    QCOMPARE(r.value("联系人").toString(), QStringLiteral("O'Neil"));
    QVERIFY(r.value("是否打印单价").toBool());
    QCOMPARE(r.value("已收金额").toDouble(), 12.5);
    // An empty paid text stores null, not zero.
    QVERIFY(card.write(psid, "已收金额", "").ok());
    QVERIFY(card.load(psid).isNull("已收金额"));
}

QTEST_GUILESS_MAIN(TestDeskServices)
#include "tst_desk_services.moc"
