// Stock movements of documents, on the engine under test.
#include <QSqlField>
#include <QTest>

#include "TempDatabase.h"
#include "core/StockMovements.h"

using namespace dd;

namespace {

QSqlRecord line(const QVariant& quantity, const QVariant& loose, const QVariant& perUnit) {
    QSqlRecord r;
    for (const char* c : {"数量", "散数", "单位数量"})
        r.append(QSqlField(QString::fromUtf8(c), QMetaType(QMetaType::Double)));
    r.setValue("数量", quantity);
    r.setValue("散数", loose);
    r.setValue("单位数量", perUnit);
    return r;
}

double stock(Database& db, const QString& code) {
    return db.scalar("SELECT 库存 FROM sp WHERE 商品编号 = :c", {{"c", code}}).toDouble();
}

}  // namespace

class TestStock : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    // 数量 2 with 散数 6 of 单位数量 12 takes 2.5 when loose pieces count, 2 when they do not.
    void quantityOfALine_data() {
        QTest::addColumn<QVariant>("loose");
        QTest::addColumn<QVariant>("perUnit");
        QTest::addColumn<double>("withLoose");
        QTest::newRow("half a pack") << QVariant(6.0) << QVariant(12.0) << 2.5;
        QTest::newRow("a third, as money") << QVariant(1.0) << QVariant(3.0) << 2.33;
        QTest::newRow("no unit count") << QVariant(6.0) << QVariant() << 2.0;
        QTest::newRow("unit count 0") << QVariant(6.0) << QVariant(0.0) << 2.0;
        QTest::newRow("no loose pieces") << QVariant() << QVariant(12.0) << 2.0;
    }
    void quantityOfALine() {
        QFETCH(QVariant, loose);
        QFETCH(QVariant, perUnit);
        QFETCH(double, withLoose);
        const QSqlRecord l = line(2.0, loose, perUnit);
        QCOMPARE(StockMovements::quantityOf(l, true), withLoose);
        QCOMPARE(StockMovements::quantityOf(l, false), 2.0);
    }

    // Taking and putting move exactly the quantities given; a product without stock starts at 0,
    // a line without code moves nothing, a code not in the catalogue changes nothing.
    void takeAndPut() {
        test::TempDatabase t;
        t->exec("INSERT INTO sp (商品编号, 库存) VALUES ('B', 10)");
        t->exec("INSERT INTO sp (商品编号, 库存) VALUES ('A', NULL)");
        StockMovements stock_(t.db());
        stock_.take({{"B", 2.5}, {"A", 1}, {QString(), 99}, {"无此商品", 5}, {"B", -1}});
        QCOMPARE(stock(t.db(), "B"), 8.5);
        QCOMPARE(stock(t.db(), "A"), -1.0);
        stock_.put({{"A", 4}});
        QCOMPARE(stock(t.db(), "A"), 3.0);
        QCOMPARE(t->scalar("SELECT COUNT(*) FROM sp").toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestStock)
#include "tst_stock.moc"
