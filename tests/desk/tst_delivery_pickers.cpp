// Filling the working list from the catalogue at the customer's prices and from the customer's
// open orders; lines taken from an order carry the order and its line through issuing.
#include <QTest>

#include "TempDatabase.h"
#include "core/NumberGenerator.h"
#include "data/Clock.h"
#include "desk/DeliveryPickers.h"
#include "desk/IssueService.h"

using namespace dd;

namespace {

const QString kCustomer = QStringLiteral("甲公司");

struct Firm {
    test::TempDatabase t;
    qint64 psid = 0;
    Database& db() { return t.db(); }

    Firm() {
        psid = db().insert("INSERT INTO cust (客户名称, 客户编号) VALUES (:n, 'K1')",
                           {{"n", kCustomer}}, "psid");
        db().insert("INSERT INTO cust (客户名称, 客户编号) VALUES ('乙公司', 'K2')", {}, "psid");
        for (const auto& [code, name, price] :
             {std::tuple{"A", "螺丝", 10.0}, {"B", "螺母", 4.0}, {"C", "垫片", 1.5}})
            db().exec(
                "INSERT INTO sp (商品编号, 名称, 类别, 规格型号, 单位, 售价, 备注, 拼音码, "
                "库存) VALUES (:c, :n, '高', '2', '个', :p, '备', :py, 100)",
                {{"c", QString::fromUtf8(code)},
                 {"n", QString::fromUtf8(name)},
                 {"p", price},
                 {"py", QString::fromUtf8(code) + "PY"}});
    }

    QStringList working(const QString& columns) {
        QStringList l;
        QSqlQuery q = db().query(
            QStringLiteral("SELECT %1 FROM cust_sp WHERE 客户名称 = :kh ORDER BY id").arg(columns),
            {{"kh", kCustomer}});
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << (q.value(i).isNull() ? QString() : q.value(i).toString());
            l << cells.join('|');
        }
        return l;
    }

    // An order of the customer with lines (product, ordered, delivered); returns the line ids.
    QList<qint64> addOrder(const QString& number,
                           const QList<std::tuple<QString, double, double>>& lines,
                           const QString& status = {}, const QString& customer = kCustomer) {
        db().exec("INSERT INTO ddM (单据编号, 客户名称, 状态, 日期) VALUES (:n, :c, :s, :d)",
                  {{"n", number}, {"c", customer}, {"s", status}, {"d", QDate(2026, 12, 1)}});
        QList<qint64> ids;
        for (const auto& [code, ordered, delivered] : lines)
            ids << db().insert(
                "INSERT INTO ddD (单据编号, 商品编号, 名称, 类别, 规格型号, 合同货号, 产地, 单位, "
                "数量, 送货数量, 售价, 备注) VALUES (:n, :c, '品', '规', '3', '法兰', '红', '只', "
                ":q, :d, 2.5, '急')",
                {{"n", number}, {"c", code}, {"q", ordered}, {"d", delivered}}, "ID");
        return ids;
    }
};

QStringList column(QSqlQuery q, const QString& name) {
    QStringList l;
    while (q.next())
        l << q.value(name).toString();
    return l;
}

}  // namespace

class TestDeliveryPickers : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // The catalogue at the customer's prices: a customer price row replaces the catalogue price
    // and names the customer; the last row entered counts; a row waiting for its price does not.
    void productPickerShowsTheCustomersPrices() {
        Firm f;
        DeliveryProductPicker none(f.db(), kCustomer, f.psid);
        QSqlQuery q = none.list().list();
        QStringList shown;
        while (q.next())
            shown << q.value("商品编号").toString() + ':' + q.value("售价").toString() + ':' +
                         q.value("客户名称").toString();
        QCOMPARE(shown, QStringList({"A:10:", "B:4:", "C:1.5:"}));

        f.db().exec(
            "INSERT INTO khdj (商品编号, 客户名称, 客户价格) VALUES ('A', :k, 9), "
            "('A', :k2, 8.5), ('B', :k3, NULL), ('C', '乙公司', 1)",
            {{"k", kCustomer}, {"k2", kCustomer}, {"k3", kCustomer}});
        DeliveryProductPicker priced(f.db(), kCustomer, f.psid);
        q = priced.list().list();
        shown.clear();
        while (q.next())
            shown << q.value("商品编号").toString() + ':' + q.value("售价").toString() + ':' +
                         q.value("客户名称").toString();
        QCOMPARE(shown, QStringList({"A:8.5:甲公司", "B:4:", "C:1.5:"}));
        QCOMPARE(column(priced.list().list("bpy"), "商品编号"), QStringList{"B"});
    }

    // Confirming twice adds the products twice (a list may hold a product twice); the product's
    // 类别 and 规格型号 land in the line's 产地 and 类别; the lines belong to the customer's node.
    void productPickerAddsLinesEveryTime() {
        Firm f;
        f.db().exec("INSERT INTO khdj (商品编号, 客户名称, 客户价格) VALUES ('A', :k, 9)",
                    {{"k", kCustomer}});
        DeliveryProductPicker picker(f.db(), kCustomer, f.psid);
        QCOMPARE(picker.confirm().refusal().message, QStringLiteral("请先选择产品!"));
        for (int round = 0; round < 2; ++round) {
            picker.list().tickMatching("A", true);
            picker.list().tickMatching("C", true);
            QCOMPARE(picker.confirm().value(), 2);
            QCOMPARE(picker.list().tickedCount(), 0);
        }
        const QString psid = QString::number(f.psid);
        const QString a = "A|螺丝|高|2|个|9|备||" + psid + "|0";
        const QString c = "C|垫片|高|2|个|1.5|备||" + psid + "|0";
        QCOMPARE(f.working("商品编号, 名称, 产地, 类别, 单位, 售价, 备注, 数量, psid, 金额"),
                 QStringList({a, c, a, c}));
        DeliveryProductPicker nobody(f.db(), QString(), 0);
        nobody.list().tickMatching({}, true);
        QCOMPARE(nobody.confirm().refusal().message, QStringLiteral("请先选择客户!"));
    }

    // Only orders with something left to deliver are offered; a customer whose orders are all
    // delivered sees none.
    void orderListShowsOpenOrders() {
        Firm f;
        f.addOrder("DD3", {{"A", 5, 5}, {"B", 2, 2}});
        f.addOrder("DD2", {{"A", 5, 5}, {"B", 2, 1}});
        f.addOrder("DD1", {{"C", 4, 0}});
        f.addOrder("DD9", {{"C", 4, 0}}, {}, "乙公司");
        OrderLinePicker picker(f.db(), kCustomer, f.psid);
        QCOMPARE(column(picker.orders(), "单据编号"), QStringList({"DD1", "DD2"}));
        QCOMPARE(column(picker.orders(" 2 "), "单据编号"), QStringList{"DD2"});

        f.db().exec("UPDATE ddD SET 送货数量 = 数量");
        QVERIFY(column(picker.orders(), "单据编号").isEmpty());
    }

    // Lines taken from an order carry its number and the order line; the quantity is what is
    // left, the amount follows the line rule, and issuing the note credits exactly that line.
    void orderLinesCarryTheirOrderThroughIssuing() {
        Firm f;
        const QList<qint64> ids = f.addOrder("DD1", {{"A", 10, 4}, {"A", 6, 0}, {"B", 3, 3}});
        const QList<qint64> other = f.addOrder("DD2", {{"C", 2, 0}});
        OrderLinePicker picker(f.db(), kCustomer, f.psid);
        picker.setOrder("DD2");
        picker.lines().setTicked(QString::number(other[0]), true);
        picker.setOrder("DD1");
        QCOMPARE(column(picker.lines().list(), "剩余数量"), QStringList({"6", "6", "0"}));
        for (const qint64 id : ids)
            picker.lines().setTicked(QString::number(id), true);
        QVERIFY(picker.setValue(ids[0], "售价", "3.5"));
        QCOMPARE(picker.setValue(ids[0], "售价", "三块").refusal().message.isEmpty(), false);
        QVERIFY(!picker.setValue(ids[0], "数量", "1"));

        QCOMPARE(picker.confirm().value(), 2);
        // The ticks of the other order are cleared, its line not added.
        QCOMPARE(picker.lines().tickedCount(), 0);
        const QString p = QString::number(f.psid);
        QCOMPARE(
            f.working("商品编号, 单据编号, ddid, 数量, 售价, 产地, 类别, 其它1, 其它2, 备注, "
                      "金额, psid"),
            QStringList({"A|DD1|" + QString::number(ids[0]) + "|6|3.5|规|3|法兰|红|急|63|" + p,
                         "A|DD1|" + QString::number(ids[1]) + "|6|2.5|规|3|法兰|红|急|45|" + p}));

        FixedClock clock{QDateTime(QDate(2026, 12, 12), QTime(9, 0))};
        IssueRequest r;
        r.path = IssuePath::Later;
        r.customer = kCustomer;
        r.shownNumber = NumberGenerator(f.db(), clock).generateDelivery();
        r.operatorName = "Admin";
        f.db().exec("UPDATE cust_sp SET 数量 = 2 WHERE ddid = :id", {{"id", ids[1]}});
        QVERIFY(IssueService(f.db(), clock).issue(r));
        QCOMPARE(column(f.db().query("SELECT COALESCE(送货数量, 0) AS s FROM ddD WHERE 单据编号 = "
                                     "'DD1' ORDER BY ID"),
                        "s"),
                 QStringList({"10", "2", "3"}));
    }

    // Every line of a pick larger than one statement writes gets its amount (规格型号 3 ×
    // 数量 × 2.5), and the lines already on the list keep theirs.
    void aLargePickComputesEveryLine() {
        Firm f;
        f.db().exec(
            "INSERT INTO cust_sp (客户名称, psid, 商品编号, 数量, 金额) VALUES (:k, :p, "
            "'X', 1, 99)",
            {{"k", kCustomer}, {"p", f.psid}});
        f.db().exec("INSERT INTO ddM (单据编号, 客户名称, 日期) VALUES ('DD9', :c, :d)",
                    {{"c", kCustomer}, {"d", QDate(2026, 12, 1)}});
        QList<QVariantList> rows;
        for (int i = 0; i < 2503; ++i)
            rows.append({"DD9", "A", "3", double(i % 3 + 1), 2.5});
        f.db().insertRows("ddD", {"单据编号", "商品编号", "规格型号", "数量", "售价"}, rows);
        OrderLinePicker picker(f.db(), kCustomer, f.psid);
        picker.setOrder("DD9");
        picker.lines().tickMatching({}, true);
        QCOMPARE(picker.confirm().value(), 2503);
        QCOMPARE(f.db()
                     .scalar("SELECT COUNT(*) FROM cust_sp WHERE 客户名称 = :k AND 单据编号 = "
                             "'DD9' AND ABS(金额 - 7.5 * 数量) < 0.001",
                             {{"k", kCustomer}})
                     .toInt(),
                 2503);
        QCOMPARE(f.working("商品编号, 金额").first(), QStringLiteral("X|99"));
    }

    void orderLinesDeletedOnlyFromOpenOrders() {
        Firm f;
        const QList<qint64> open = f.addOrder("DD1", {{"A", 1, 0}, {"B", 1, 0}});
        const QList<qint64> audited = f.addOrder("DD2", {{"A", 1, 0}}, "已审核");
        OrderLinePicker picker(f.db(), kCustomer, f.psid);
        picker.setOrder("DD2");
        picker.lines().setTicked(QString::number(audited[0]), true);
        QCOMPARE(picker.deleteTicked().refusal().message,
                 QStringLiteral("订单已审核，要管理员才可以删除！"));
        picker.setOrder("DD1");
        picker.lines().setTicked(QString::number(open[1]), true);
        QCOMPARE(picker.deleteTicked().value(), 1);
        QCOMPARE(column(f.db().query("SELECT 商品编号 FROM ddD ORDER BY ID"), "商品编号"),
                 QStringList({"A", "A"}));
        QCOMPARE(picker.confirm().refusal().message,
                 QStringLiteral("请先选择还有剩余数量的订单产品!"));
    }
};

QTEST_GUILESS_MAIN(TestDeliveryPickers)
#include "tst_delivery_pickers.moc"
