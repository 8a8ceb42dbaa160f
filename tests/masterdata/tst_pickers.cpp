// The selection lists: ticks per open list, "全选"/"反选" over the search, and what the price and
// document pickers add.
#include <QSqlRecord>
#include <QTest>

#include "TempDatabase.h"
#include "masterdata/PickList.h"
#include "masterdata/Pickers.h"

using namespace dd;

namespace {

// Every product gets 售价 10, 类别 高, 规格型号 7, 单位 个 and 备注 备. Only code, name, cost and pinyin vary,
// and the expected rows in the order and purchase tests are built from these fixed values.
void addProduct(Database& db, const QString& code, const QString& name, double cost = 0,
                const QString& pinyin = {}) {
    db.exec(
        "INSERT INTO sp (商品编号, 名称, 进价, 售价, 类别, 规格型号, 单位, 拼音码, 备注) VALUES "
        "(:c, :n, :j, 10, '高', '7', '个', :py, '备')",
        {{"c", code}, {"n", name}, {"j", cost}, {"py", pinyin}});
}

// Returns the new customer's key, read from the psid column.
qint64 addCustomer(Database& db, const QString& name, const QString& code) {
    return db.insert("INSERT INTO cust (客户名称, 客户编号) VALUES (:n, :c)",
                     {{"n", name}, {"c", code}}, "psid");
}

// Reads the query to its end and collects one column; with tickedOnly it keeps only the rows whose
// 选择 column is 1.
QStringList keysOf(QSqlQuery q, const QString& column, bool tickedOnly = false) {
    QStringList l;
    while (q.next())
        if (!tickedOnly || q.value("选择").toInt() == 1) l << q.value(column).toString();
    return l;
}

// Turns each row into its cells joined by '|', with NULL written as an empty cell, so "P1|K1|甲|"
// means the price column is NULL.
QStringList rows(Database& db, const QString& sql) {
    QStringList l;
    QSqlQuery q = db.query(sql);
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells << (q.value(i).isNull() ? QString() : q.value(i).toString());
        l << cells.join('|');
    }
    return l;
}

// The key is sp.spid and the columns carry aliases, so results can be read by 商品编号 and 名称; a
// search looks at the code and the name, and rows come in code order.
PickSource productSource() {
    PickSource s;
    s.from = "sp";
    s.key = "sp.spid";
    s.columns = {"sp.商品编号 AS 商品编号", "sp.名称 AS 名称"};
    s.searchColumns = {"sp.商品编号", "sp.名称"};
    s.orderBy = "sp.商品编号";
    return s;
}

}  // namespace

class TestPickers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // "全选" with an empty search ticks every row, also those a lazily read list has not shown
    // yet; with a search only the rows it shows, and "反选" leaves the hidden rows' ticks alone.
    void selectAllFollowsTheSearch() {
        test::TempDatabase t;
        Database& db = t.db();
        {
            Transaction tx(db);
            // Codes run P0000 to P0599, zero-padded to four digits. Odd i gives 螺丝 and even i
            // gives 螺母, 300 of each.
            for (int i = 0; i < 600; ++i)
                addProduct(db, QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0')),
                           i % 2 ? QStringLiteral("螺丝") : QStringLiteral("螺母"));
            tx.commit();
        }
        PickList list(db, productSource());
        // An empty search ticks all 600 rows, not only the rows a lazily read list has fetched.
        list.tickMatching({}, true);
        QCOMPARE(list.tickedCount(), 600);
        // The blanks around the search are ignored; the 300 螺母 rows lose their tick, leaving the
        // 300 螺丝 rows.
        list.tickMatching(QStringLiteral(" 螺母 "), false);
        QCOMPARE(list.tickedCount(), 300);
        const QStringList ticked = keysOf(list.list(), "名称", true);
        QCOMPARE(QSet<QString>(ticked.begin(), ticked.end()), QSet<QString>{"螺丝"});
        // "P000" matches P0000 to P0009, ten rows. The five odd ones are 螺丝 and already ticked,
        // and the five even 螺母 ones gain a tick: 300 + 5 = 305.
        list.tickMatching(QStringLiteral("P000"), true);
        QCOMPARE(list.tickedCount(), 305);
        // The lower-case "p000" still counts those ten rows, so the search ignores case.
        QCOMPARE(list.count(QStringLiteral("p000")), 10);
        list.clearTicks();
        QCOMPARE(list.tickedCount(), 0);
    }

    // Two operators picking at once, each on a workstation of their own: neither sees, adds or
    // clears the other's ticks.
    void twoSessionsTickApart() {
        test::TempDatabase t;
        addProduct(t.db(), "A", "甲");
        addProduct(t.db(), "B", "乙");
        // A second connection stands for the other workstation; ticks made through it must stay
        // apart from those made through t.db().
        std::unique_ptr<Database> other = t.openAnother();
        PickList mine(t.db(), productSource());
        PickList theirs(*other, productSource());
        // The rk column of a listed row is the key that setTicked and isTicked take.
        const QString a = keysOf(mine.list("A"), "rk").value(0);
        mine.setTicked(a, true);
        theirs.tickMatching({}, true);
        QCOMPARE(keysOf(mine.list(), "商品编号", true), QStringList{"A"});
        QCOMPARE(keysOf(theirs.list(), "商品编号", true), QStringList({"A", "B"}));
        theirs.clearTicks();
        QVERIFY(mine.isTicked(a));
        QCOMPARE(mine.tickedCount(), 1);

        t->exec("INSERT INTO cust (客户名称) VALUES ('X')");
        // An order picker on the other connection ticks B and confirms into DD1. It adds one ddD
        // line, and the first session's single tick is still there.
        DocumentProductPicker order(*other, DocumentProductPicker::Document::Order);
        order.list().tickMatching("B", true);
        QCOMPARE(order.confirm("DD1").value(), 1);
        QCOMPARE(rows(t.db(), "SELECT 商品编号 FROM ddD"), QStringList{"B"});
        QCOMPARE(mine.tickedCount(), 1);
    }

    // The customer picker gives each ticked customer one price row for the product; a second
    // confirm adds nothing for a customer who has one, and says so.
    void pricePickerAddsOneRowPerPair() {
        test::TempDatabase t;
        Database& db = t.db();
        // Two customers share the name 甲 (K1 and K9) and one has no name (K0). The expected khdj
        // rows show that 甲 gets a single row under K1 and the nameless customer gets none.
        addCustomer(db, "乙", "K2");
        addCustomer(db, "甲", "K1");
        addCustomer(db, "甲", "K9");  // the same name twice: one customer to the prices
        addCustomer(db, "", "K0");
        PricePicker picker(db, Products::PriceList::Customer);
        // Confirming with nothing ticked is refused, and it names the missing choice.
        QCOMPARE(picker.confirm("P1").refusal().message, QStringLiteral("请先选择客户!"));
        picker.list().tickMatching({}, true);
        const auto first = picker.confirm("P1");
        // Four customers are ticked, but only two rows are added: one for 甲 and one for 乙.
        QCOMPARE(first.value().added, 2);
        QCOMPARE(first.value().existing, 0);
        QCOMPARE(PricePicker::confirmation(first.value()), QStringLiteral("资料已加入!"));
        // A successful confirm clears the ticks, so the next confirm starts from an empty choice.
        QCOMPARE(picker.list().tickedCount(), 0);
        // New price rows leave 客户价格 NULL, shown as the empty last cell.
        QCOMPARE(
            rows(db, "SELECT 商品编号, 客户编号, 客户名称, 客户价格 FROM khdj ORDER BY 客户编号"),
            QStringList({"P1|K1|甲|", "P1|K2|乙|"}));

        // "K" matches every customer code. Both names already have a row for P1, so the confirm
        // adds none, counts two existing, and the message adds that count after a \r.
        picker.list().tickMatching("K", true);
        const auto second = picker.confirm("P1");
        QCOMPARE(second.value().added, 0);
        QCOMPARE(second.value().existing, 2);
        QCOMPARE(PricePicker::confirmation(second.value()),
                 QStringLiteral("资料已加入!\r新加入0个，2个已有价格，没有重复加入。"));
        // Another product is another pair.
        picker.list().tickMatching("乙", true);
        QCOMPARE(picker.confirm("P2").value().added, 1);
        QCOMPARE(db.scalar("SELECT COUNT(*) FROM khdj").toInt(), 3);
    }

    void supplierPickerAddsSupplierPrices() {
        test::TempDatabase t;
        Database& db = t.db();
        // G2 already has a price row for P1, so ticking both suppliers adds only G1 and counts G2
        // as existing.
        db.exec("INSERT INTO gys (编号, 名称) VALUES ('G1', '钢厂'), ('G2', '铜厂')");
        db.exec("INSERT INTO gysdj (商品编号, 供应商编号, 供应商名称) VALUES ('P1', 'G2', '铜厂')");
        PricePicker picker(db, Products::PriceList::Supplier);
        picker.list().tickMatching({}, true);
        const auto r = picker.confirm("P1");
        QCOMPARE(r.value().added, 1);
        QCOMPARE(r.value().existing, 1);
        QCOMPARE(rows(db, "SELECT 供应商编号, 供应商名称 FROM gysdj ORDER BY 供应商编号"),
                 QStringList({"G1|钢厂", "G2|铜厂"}));
        // An empty product code is refused before any row is written.
        QCOMPARE(picker.confirm("").refusal().message, QStringLiteral("请先选择商品!"));
    }

    // The purchase picker: the document's supplier's products at its price, products no
    // supplier prices at cost; a product priced only by another supplier is not offered.
    void purchasePickerOffersTheSuppliersProducts() {
        test::TempDatabase t;
        Database& db = t.db();
        // A has no supplier price and costs 3, with pinyin ZJ. B is priced by 钢厂 at 3.5 against a
        // cost of 4. C is priced only by 铜厂.
        addProduct(db, "A", "自家", 3, "ZJ");
        addProduct(db, "B", "钢厂货", 4);
        addProduct(db, "C", "铜厂货", 5);
        db.exec(
            "INSERT INTO gysdj (商品编号, 供应商名称, 供应商价格, 备注) VALUES "
            "('B', '钢厂', 3.5, '含运费'), ('C', '铜厂', 4.5, NULL)");
        DocumentProductPicker picker(db, DocumentProductPicker::Document::Purchase, "钢厂");
        QSqlQuery q = picker.list().list();
        QStringList offered;
        while (q.next())
            offered << q.value("商品编号").toString() + ':' + q.value("进价").toString() + ':' +
                           q.value("供应商名称").toString();
        // For 钢厂 the list offers A at its cost with no supplier and B at 钢厂's price 3.5; C, priced
        // only by 铜厂, is left out.
        QCOMPARE(offered, QStringList({"A:3:", "B:3.5:钢厂"}));
        // The lower-case "zj" finds A through its pinyin code ZJ.
        QCOMPARE(keysOf(picker.list().list("zj"), "商品编号"), QStringList{"A"});

        QCOMPARE(picker.confirm("JH1").refusal().message, QStringLiteral("请先选择产品!"));
        picker.list().tickMatching({}, true);
        // The blanks around " JH1 " are trimmed before the lines are stored. B's 备注 comes from its
        // supplier price row (含运费), while A's stays empty even though the product's own 备注 is 备.
        QCOMPARE(picker.confirm(" JH1 ").value(), 2);
        QCOMPARE(
            rows(db, "SELECT 单据编号, 商品编号, 名称, 单位, 进价, 备注 FROM purD ORDER BY ID"),
            QStringList({"JH1|A|自家|个|3|", "JH1|B|钢厂货|个|3.5|含运费"}));
        QCOMPARE(picker.list().tickedCount(), 0);

        // Without a supplier only the unpriced products are offered.
        DocumentProductPicker none(db, DocumentProductPicker::Document::Purchase);
        // With no supplier named, B and C are both priced by some supplier, so only A is offered.
        QCOMPARE(keysOf(none.list().list(), "商品编号"), QStringList{"A"});
    }

    void orderPickerAddsOrderLines() {
        test::TempDatabase t;
        Database& db = t.db();
        addProduct(db, "A", "阀门", 6);
        addProduct(db, "B", "弯头", 2);
        // DD1 has an empty 状态 and can take lines; DD2 is 已审核.
        db.exec(
            "INSERT INTO ddM (单据编号, 客户名称, 状态) VALUES ('DD1', '甲', ''), "
            "('DD2', '甲', '已审核')");
        DocumentProductPicker picker(db, DocumentProductPicker::Document::Order);
        picker.list().tickMatching({}, true);
        QCOMPARE(picker.confirm("DD2").refusal().message,
                 QStringLiteral("订单已审核，不能再增加商品!"));
        // A refused confirm keeps both ticks, so the user can confirm again into another order.
        QCOMPARE(picker.list().tickedCount(), 2);
        QCOMPARE(picker.confirm("DD1").value(), 2);
        // Order lines copy 类别, 规格型号 and 进价 (6 and 2) but leave 售价 and 数量 empty, even though every
        // product's 售价 is 10.
        QCOMPARE(rows(db,
                      "SELECT 单据编号, 商品编号, 类别, 规格型号, 进价, 售价, 数量 FROM ddD "
                      "ORDER BY ID"),
                 QStringList({"DD1|A|高|7|6||", "DD1|B|高|7|2||"}));
        // An empty document number is refused.
        QCOMPARE(picker.confirm("").refusal().message, QStringLiteral("单据编号不能为空!"));
    }

    void pricesByName() {
        test::TempDatabase t;
        Database& db = t.db();
        addProduct(db, "P1", "阀门");
        addCustomer(db, "甲", "K1");
        const auto c = Products::PriceList::Customer;
        // An unknown customer name and an unknown product code are each refused with a message
        // that names them.
        QCOMPARE(PriceRows::set(db, c, "P1", "甲方", "5").refusal().message,
                 QStringLiteral("客户“甲方”不存在!"));
        QCOMPARE(PriceRows::set(db, c, "P9", "甲", "5").refusal().message,
                 QStringLiteral("商品编号“P9”不存在!"));
        // A price that is not a number is refused; the result tests false.
        QVERIFY(!PriceRows::set(db, c, "P1", "甲", "五元"));
        // value() is true when a new price row was added.
        QVERIFY(PriceRows::set(db, c, "P1", "甲", "5", "旺季").value());
        // The code and name are trimmed and "1,234.5" is read as 1234.5. value() is false because
        // the existing row is updated instead of a second one being added, and the 旺季 note set
        // before is kept.
        QVERIFY(!PriceRows::set(db, c, " P1 ", " 甲 ", "1,234.5").value());
        QCOMPARE(rows(db, "SELECT 客户编号, 客户名称, 客户价格, 备注 FROM khdj"),
                 QStringList{"K1|甲|1234.5|旺季"});
    }
};

QTEST_GUILESS_MAIN(TestPickers)
#include "tst_pickers.moc"
