// Printing an order: the customer order and the production notice with their datasets, the
// production mark (also without a template), and packing labels, one per unit ordered.
#include <QTemporaryDir>
#include <QTest>

#include "../report/ReportTestUtil.h"
#include "Seed.h"
#include "TempDatabase.h"
#include "data/Clock.h"
#include "data/Settings.h"
#include "orders/OrderPrint.h"
#include "orders/Orders.h"

using namespace dd;
using dd::test::SeedProduct;
using dd::test::TempDatabase;

namespace {

const Session kClerk{QStringLiteral("小王"), QStringLiteral("操作")};

}  // namespace

class TestOrderPrint : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempDatabase> m_t;
    FixedClock m_clock{QDateTime(QDate(2026, 12, 12), QTime(10, 30))};
    QTemporaryDir m_dir;
    QString m_order;
    Database& db() { return m_t->db(); }
    QString scheduled() {
        return db().scalar("SELECT 排产 FROM ddM WHERE 单据编号 = :n", {{"n", m_order}}).toString();
    }

private Q_SLOTS:
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    void init() {
        m_t = std::make_unique<TempDatabase>();
        test::addProducts(db(), {SeedProduct("A", "阀门", 12.5), SeedProduct("B", "法兰", 3),
                                 SeedProduct("C", "弯头", 1)});
        test::addCustomer(db(), QStringLiteral("甲"));
        db().exec("UPDATE cust SET 送货地址 = '宁波北仑' WHERE 客户名称 = '甲'");
        Orders o(db(), kClerk, m_clock);
        m_order = *o.create(QStringLiteral("甲"));
        for (const auto& [code, q] : {std::pair{"A", "5"}, {"B", "2"}, {"C", "1"}})
            QVERIFY(o.addProductLine(m_order, code, q).ok());
    }
    void cleanup() { m_t.reset(); }

    // A line of 数量 5 gives 5 labels; every label carries its line and the order's barcode text.
    void packingLabelsOnePerUnit() {
        OrderPrint print(db(), kClerk);
        const QList<QVariantMap> labels = print.labels(m_order);
        QCOMPARE(labels.size(), 8);
        QCOMPARE(labels.first().value("条码").toString(), m_order + QStringLiteral(" A"));
        QCOMPARE(labels.first().value("送货地址").toString(), QStringLiteral("宁波北仑"));
        QCOMPARE(labels.at(5).value("名称").toString(), QStringLiteral("法兰"));
        const QString pdf = m_dir.filePath("labels.pdf");
        QVERIFY(print.toPdf(m_order, QStringLiteral("箱单"), pdf).ok());
        const QStringList pages = test::pdfPages(pdf);
        QCOMPARE(pages.size(), 8);
        QCOMPARE(pages.filter(QStringLiteral("阀门")).size(), 5);
        QCOMPARE(pages.filter(QStringLiteral("弯头")).size(), 1);
        QVERIFY(!scheduled().contains(Orders::scheduledMark()));

        // A fraction of a unit takes a label; nothing ordered, nothing to print; a customer's own
        // layout the registry lacks is refused.
        db().exec("UPDATE ddD SET 数量 = 1.5 WHERE 商品编号 = 'C'");
        QCOMPARE(print.labels(m_order).size(), 9);
        db().exec("UPDATE ddD SET 数量 = 0");
        QVERIFY(!print.prepare(m_order, QStringLiteral("箱单")).ok());
        QVERIFY(!print.toPdf(m_order, QStringLiteral("Ulmar箱单"), pdf).ok());
        QVERIFY(!print.toPdf(m_order, QStringLiteral("送货单"), pdf).ok());
    }

    void orderAndProductionNotice() {
        Settings(db()).set(QStringLiteral("开单人"), QStringLiteral("陈开单"));
        OrderPrint print(db(), kClerk);
        const QString order = m_dir.filePath("order.pdf");
        QVERIFY(print.toPdf(m_order, OrderPrint::orderFormat(), order).ok());
        const QString text = test::pdfText(order);
        QVERIFY2(text.contains(m_order) && text.contains(QStringLiteral("法兰")), qPrintable(text));
        QVERIFY(scheduled().isEmpty());

        const QString notice = m_dir.filePath("notice.pdf");
        QVERIFY(print.toPdf(m_order, OrderPrint::productionFormat(), notice).ok());
        QVERIFY(test::pdfText(notice).contains(QStringLiteral("陈开单")));
        QCOMPARE(scheduled(), Orders::scheduledMark());
        Settings(db()).set(QStringLiteral("打印用户名"), true);
        QVERIFY(print.toPdf(m_order, OrderPrint::productionFormat(), notice).ok());
        QVERIFY(test::pdfText(notice).contains(QStringLiteral("小王")));

        // Without a template the notice prints nothing, and the order is marked all the same.
        db().exec("UPDATE ddM SET 排产 = NULL");
        db().exec("DELETE FROM bbmc WHERE 报表名称 = '生产通知单'");
        QVERIFY(!print.toPdf(m_order, OrderPrint::productionFormat(), notice).ok());
        QCOMPARE(scheduled(), Orders::scheduledMark());
    }
};

QTEST_MAIN(TestOrderPrint)
#include "tst_order_print.moc"
