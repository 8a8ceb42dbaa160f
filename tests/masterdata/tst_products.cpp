// The product catalogue: search, saving, prices, the delivery and purchase picks, import/export.
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "TempDatabase.h"
#include "data/SpreadsheetImport.h"
#include "data/SpreadsheetReader.h"
#include "masterdata/Products.h"
#include "masterdata/ProductsTransfer.h"

using namespace dd;

namespace {

QString fixture(const QString& name) {
    return QStringLiteral(DD_FIXTURES "/spreadsheets/") + name;
}

// Every product gets 类别 五金, 规格型号 M3, 单位 盒, 产地 温州, 进价 7 and 折扣 90. With no unitQty a null of type
// double is bound, so 单位数量 is stored as NULL.
void addProduct(Database& db, const QString& code, const QString& name, QVariant price,
                QVariant unitQty = {}, const QString& pinyin = {}) {
    db.exec(
        "INSERT INTO sp (商品编号, 名称, 售价, 单位数量, 拼音码, 类别, 规格型号, 单位, 产地, 进价, "
        "折扣) "
        "VALUES (:c, :n, :p, :q, :py, '五金', 'M3', '盒', '温州', 7, 90)",
        {{"c", code},
         {"n", name},
         {"p", price},
         {"q", unitQty.isValid() ? unitQty : QVariant(QMetaType(QMetaType::Double))},
         {"py", pinyin}});
}

QStringList codes(QSqlQuery q) {
    QStringList l;
    while (q.next())
        l << q.value("商品编号").toString();
    return l;
}

// Appends the table name straight into the SQL; it is only called with fixed table names.
int count(Database& db, const QString& table) {
    return db.scalar("SELECT COUNT(*) FROM " + table).toInt();
}

}  // namespace

class TestProducts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { DD_REQUIRE_ENGINE(); }

    void looseUnitPrice_data() {
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QVariant>("unitQuantity");
        QTest::addColumn<QVariant>("expected");  // invalid: none
        // 10 / 3 = 3.333… rounds to 3.33. 0.25 / 2 = 0.125 rounds to 0.12 and 0.75 / 2 = 0.375
        // rounds to 0.38: on an exact half the second decimal goes to the even digit.
        QTest::newRow("10 / 3") << QVariant(10.0) << QVariant(3.0) << QVariant(3.33);
        QTest::newRow("half to even, down") << QVariant(0.25) << QVariant(2.0) << QVariant(0.12);
        QTest::newRow("half to even, up") << QVariant(0.75) << QVariant(2.0) << QVariant(0.38);
        // An empty or zero unit quantity gives no price at all, not a division by zero.
        QTest::newRow("empty quantity") << QVariant(10.0) << QVariant() << QVariant();
        QTest::newRow("zero quantity") << QVariant(10.0) << QVariant(0.0) << QVariant();
    }
    void looseUnitPrice() {
        QFETCH(QVariant, price);
        QFETCH(QVariant, unitQuantity);
        QFETCH(QVariant, expected);
        const auto v = Products::looseUnitPrice(price, unitQuantity);
        // A value must come back exactly when the row expects one, and then it must equal the
        // expected number.
        QCOMPARE(v.has_value(), expected.isValid());
        if (v) QCOMPARE(*v, expected.toDouble());
    }

    void searchNarrowsOnEveryColumn() {
        test::TempDatabase tdb;
        Database& db = tdb.db();
        // The search looks at names ("螺"), pinyin codes in any case ("ls"), codes ("B2") and text
        // with an apostrophe ("O'B").
        addProduct(db, "A100", "螺丝", 1, {}, "LS");
        addProduct(db, "B200", "螺母", 2, {}, "LM");
        addProduct(db, "C300", "O'Brien 胶水", 3, {}, "JS");
        Products p(db);
        QCOMPARE(codes(p.list()), QStringList({"A100", "B200", "C300"}));
        QCOMPARE(codes(p.list("螺")), QStringList({"A100", "B200"}));
        QCOMPARE(codes(p.list("ls")), QStringList({"A100"}));  // search codes ignore case
        QCOMPARE(codes(p.list("O'B")), QStringList({"C300"}));
        QCOMPARE(codes(p.list("B2")), QStringList({"B200"}));
        QVERIFY(codes(p.list("不存在")).isEmpty());
    }

    void saveWritesAllOrNothing() {
        test::TempDatabase tdb;
        Database& db = tdb.db();
        addProduct(db, "A100", "螺丝", 1);
        Products p(db);
        const QString key = p.productByCode("A100").value("rk").toString();

        // One good change and one refused: nothing is written.
        auto r = p.save(
            {{key, {{"名称", "新名称"}}}, {QString(), {{"商品编号", "N1"}, {"售价", "十元"}}}});
        QVERIFY(!r.ok());
        QVERIFY(r.refusal().message.contains("售价"));
        QCOMPARE(p.productByCode("A100").value("名称").toString(), QStringLiteral("螺丝"));
        QCOMPARE(count(db, "sp"), 1);

        // A new row that reuses an existing code is refused with a message naming the code.
        r = p.save({{QString(), {{"商品编号", "A100"}, {"名称", "重复"}}}});
        QVERIFY(!r.ok());
        QCOMPARE(r.refusal().message, QStringLiteral("商品编号“A100”已存在!"));
        QCOMPARE(count(db, "sp"), 1);

        // Quotes in a name are stored as typed, "12.5" becomes a number and an empty 进价 becomes
        // NULL. The third row, with an empty code and no name, is not stored: sp ends with A100
        // and N1 only.
        r = p.save(
            {{key, {{"名称", "O'Neil \"螺丝\""}, {"售价", "12.5"}, {"进价", ""}}},
             {QString(), {{"商品编号", "N1"}, {"售价", 3}}},
             {QString(), {{"商品编号", ""}, {"名称", QVariant()}}}});  // appended, left empty
        QVERIFY(r.ok());
        const QVariantMap a = p.productByCode("A100");
        QCOMPARE(a.value("名称").toString(), QStringLiteral("O'Neil \"螺丝\""));
        QCOMPARE(a.value("售价").toDouble(), 12.5);
        QVERIFY(a.value("进价").isNull());
        QCOMPARE(count(db, "sp"), 2);
    }

    void deletingProductsKeepsPrices() {
        test::TempDatabase tdb;
        Database& db = tdb.db();
        addProduct(db, "A100", "螺丝", 1);
        addProduct(db, "B200", "螺母", 2);
        Products p(db);
        // Each price list gets one row for A100. Deleting the products does not touch khdj or
        // gysdj, and removeAll returns 1, for B200, the only product left.
        p.addPrice(Products::PriceList::Customer, "A100", {{"客户名称", "甲"}});
        p.addPrice(Products::PriceList::Supplier, "A100", {{"供应商名称", "乙"}});
        p.remove(p.productByCode("A100").value("rk").toString());
        QCOMPARE(codes(p.list()), QStringList({"B200"}));
        QCOMPARE(p.removeAll(), 1);
        QCOMPARE(count(db, "sp"), 0);
        QCOMPARE(count(db, "khdj"), 1);
        QCOMPARE(count(db, "gysdj"), 1);
    }

    void priceRows_data() {
        // The enum is passed as an int column and cast back below.
        QTest::addColumn<int>("list");
        QTest::newRow("customer") << int(Products::PriceList::Customer);
        QTest::newRow("supplier") << int(Products::PriceList::Supplier);
    }
    void priceRows() {
        QFETCH(int, list);
        const auto pl = Products::PriceList(list);
        test::TempDatabase tdb;
        Products p(tdb.db());
        // priceColumns gives the list's code, name and price column names at positions 0, 1 and 2.
        const QString code = Products::priceColumns(pl).at(0),
                      name = Products::priceColumns(pl).at(1),
                      price = Products::priceColumns(pl).at(2);
        // A100 gets rows for K2, K1 and K1 again, and B200 gets one K1 row. prices() returns
        // A100's three rows ordered by code: K1, K1, K2.
        p.addPrice(pl, "A100", {{code, "K2"}, {name, "O'Neil"}});
        p.addPrice(pl, "A100", {{code, "K1"}, {name, "甲"}});
        p.addPrice(pl, "A100",
                   {{code, "K1"}, {name, "甲"}});  // listed twice: both rows stay editable
        p.addPrice(pl, "B200", {{code, "K1"}, {name, "甲"}});

        QSqlQuery q = p.prices(pl, "A100");
        QStringList keys, order;
        while (q.next()) {
            keys << q.value("rk").toString();
            order << q.value(code).toString();
        }
        QCOMPARE(order, QStringList({"K1", "K1", "K2"}));
        // The first K1 row takes 8.8. A price that is not a number is refused, and so is a change
        // to 商品编号, which updatePrice will not edit.
        QVERIFY(p.updatePrice(pl, keys.at(0), price, "8.8").ok());
        QVERIFY(!p.updatePrice(pl, keys.at(1), price, "abc").ok());
        QVERIFY(!p.updatePrice(pl, keys.at(1), "商品编号", "X").ok());
        q = p.prices(pl, "A100");
        QStringList values;  // the two K1 rows tie in the order: compare as a set
        while (q.next())
            if (q.value(code).toString() == "K1")
                values << (q.value(price).isNull() ? QString()
                                                   : QString::number(q.value(price).toDouble()));
        values.sort();
        QCOMPARE(values, QStringList({"", "8.8"}));

        // keys.at(2) is the K2 row; removing it leaves two. removeAllPrices then removes A100's
        // two rows and leaves B200's row, so the table holds 1.
        p.removePrice(pl, keys.at(2));
        QCOMPARE(codes(p.prices(pl, "A100")).size(), 2);
        QCOMPARE(p.removeAllPrices(pl, "A100"), 2);  // only this product's rows
        QCOMPARE(count(tdb.db(), Products::tableOf(pl)), 1);
    }

    // Rows are addressed by a key of their own: an edit by another workstation in between
    // (which moves PostgreSQL's physical row id) does not make a save write nothing; a row
    // deleted in between refuses the save instead of reporting it done.
    void savesReachTheirRowAfterAnotherWorkstation() {
        test::TempDatabase tdb;
        addProduct(tdb.db(), "A100", "螺丝", 1);
        Products mine(tdb.db());
        const QString key = mine.productByCode("A100").value("rk").toString();
        mine.addPrice(Products::PriceList::Customer, "A100", {{"客户名称", "甲"}});
        mine.addPrice(Products::PriceList::Supplier, "A100", {{"供应商名称", "乙"}});
        QSqlQuery q = mine.prices(Products::PriceList::Customer, "A100");
        QVERIFY(q.next());
        const QString customerKey = q.value("rk").toString();
        q = mine.prices(Products::PriceList::Supplier, "A100");
        QVERIFY(q.next());
        const QString supplierKey = q.value("rk").toString();
        // Ends the open result set before the other connection starts writing the same tables.
        q.finish();

        auto other = tdb.openAnother();
        // The other workstation changes 售价 and the notes. mine's save of 名称 leaves 售价 at 2, so a
        // save writes only the columns it was given.
        other->exec("UPDATE sp SET 售价 = 2");
        other->exec("UPDATE khdj SET 备注 = '改过'");
        other->exec("UPDATE gysdj SET 备注 = '改过'");
        QVERIFY(mine.save({{key, {{"名称", "新名称"}}}}).ok());
        QCOMPARE(tdb->scalar("SELECT 名称 FROM sp").toString(), QStringLiteral("新名称"));
        QCOMPARE(tdb->scalar("SELECT 售价 FROM sp").toDouble(), 2.0);
        QVERIFY(mine.updatePrice(Products::PriceList::Customer, customerKey, "客户价格", "9").ok());
        QCOMPARE(tdb->scalar("SELECT 客户价格 FROM khdj").toDouble(), 9.0);
        QVERIFY(
            mine.updatePrice(Products::PriceList::Supplier, supplierKey, "供应商价格", "8").ok());
        QCOMPARE(tdb->scalar("SELECT 供应商价格 FROM gysdj").toDouble(), 8.0);

        // Once the rows are gone, the save is refused with a message to reload and does not create
        // the row again; the price update for the deleted khdj row is refused too.
        other->exec("DELETE FROM sp");
        other->exec("DELETE FROM khdj");
        const auto refused = mine.save({{key, {{"名称", "再改"}}}});
        QVERIFY(!refused.ok());
        QCOMPARE(refused.refusal().message, QStringLiteral("资料已被其他用户修改，请重新读取"));
        QCOMPARE(count(tdb.db(), "sp"), 0);
        QVERIFY(
            !mine.updatePrice(Products::PriceList::Customer, customerKey, "客户价格", "1").ok());
    }

    void deliveryPick() {
        test::TempDatabase tdb;
        Database& db = tdb.db();
        // A100 costs 10 in boxes of 3; B200 has no 单位数量.
        addProduct(db, "A100", "螺丝", 10, 3);
        addProduct(db, "B200", "螺母", 2);
        Products p(db);
        const QString a = p.productByCode("A100").value("rk").toString();
        const QString b = p.productByCode("B200").value("rk").toString();
        const QString customer = "O'Neil 贸易";

        QVERIFY(!p.isOnDeliveryList(customer, "A100"));
        // A delivery pick without a customer name is refused.
        QVERIFY(!p.pickForDelivery(QString(), 1, a).ok());
        // 7 is stored as the line's psid. The line copies the product's name, spec and price, and
        // 散数单价 is 10 / 3 = 3.33.
        auto id = p.pickForDelivery(customer, 7, a);
        QVERIFY(id.ok());
        // The delivery list check is per customer name: another customer with the same product
        // does not count.
        QVERIFY(p.isOnDeliveryList(customer, "A100"));
        QVERIFY(!p.isOnDeliveryList("别的客户", "A100"));
        QSqlQuery line = db.query("SELECT * FROM cust_sp WHERE id = :id", {{"id", id.value()}});
        QVERIFY(line.next());
        QCOMPARE(line.value("psid").toInt(), 7);
        QCOMPARE(line.value("客户名称").toString(), customer);
        QCOMPARE(line.value("名称").toString(), QStringLiteral("螺丝"));
        QCOMPARE(line.value("规格型号").toString(), QStringLiteral("M3"));
        QCOMPARE(line.value("售价").toDouble(), 10.0);
        QCOMPARE(line.value("单位数量").toDouble(), 3.0);
        QCOMPARE(line.value("散数单价").toDouble(), 3.33);

        // Without 单位数量 the loose-piece columns stay empty.
        id = p.pickForDelivery(customer, 7, b);
        line = db.query("SELECT * FROM cust_sp WHERE id = :id", {{"id", id.value()}});
        QVERIFY(line.next());
        QVERIFY(line.value("单位数量").isNull());
        QVERIFY(line.value("散数单价").isNull());

        // The customer's own price wins; a price row not yet filled in does not.
        p.addPrice(Products::PriceList::Customer, "A100",
                   {{"客户名称", customer}, {"客户价格", 9}});
        p.addPrice(Products::PriceList::Customer, "A100", {{"客户名称", customer}});
        p.addPrice(Products::PriceList::Customer, "A100",
                   {{"客户名称", "别的客户"}, {"客户价格", 1}});
        id = p.pickForDelivery(customer, 7, a);
        line = db.query("SELECT * FROM cust_sp WHERE id = :id", {{"id", id.value()}});
        QVERIFY(line.next());
        QCOMPARE(line.value("售价").toDouble(), 9.0);
        QCOMPARE(line.value("散数单价").toDouble(), 3.0);
    }

    void purchaseLine() {
        test::TempDatabase tdb;
        addProduct(tdb.db(), "A100", "螺丝", 10);
        Products p(tdb.db());
        // The purchase line holds eight fields taken from the product, with its cost, discount and
        // origin but no selling price.
        const QVariantMap line = p.purchaseLine(p.productByCode("A100").value("rk").toString());
        QCOMPARE(line.keys().size(), 8);
        QCOMPARE(line.value("进价").toDouble(), 7.0);
        QCOMPARE(line.value("折扣").toDouble(), 90.0);
        QCOMPARE(line.value("产地").toString(), QStringLiteral("温州"));
        QVERIFY(!line.contains("售价"));
    }

    void picture() {
        test::TempDatabase tdb;
        addProduct(tdb.db(), "A100", "螺丝", 10);
        Products p(tdb.db());
        const QString key = p.productByCode("A100").value("rk").toString();
        QTemporaryDir dir;
        // A file named .jpg that holds text is refused.
        const QString bad = dir.filePath("not-a-picture.jpg");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("text");
        f.close();
        QVERIFY(!Products::loadPicture(bad).ok());

        // A small BMP is accepted, its bytes are stored through save(), and picture() returns the
        // same bytes.
        QImage img(4, 4, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString good = dir.filePath("p.bmp");
        QVERIFY(img.save(good));
        const auto bytes = Products::loadPicture(good);
        QVERIFY(bytes.ok());
        QVERIFY(p.save({{key, {{"商品图标", bytes.value()}}}}).ok());
        const QString key2 = p.productByCode("A100").value("rk").toString();
        QCOMPARE(key2, key);  // a row keeps its key when it is updated
        QCOMPARE(p.picture(key2), bytes.value());
        // Saving a NULL picture clears it, and picture() then returns empty bytes.
        QVERIFY(p.save({{key2, {{"商品图标", QVariant()}}}}).ok());
        QVERIFY(p.picture(p.productByCode("A100").value("rk").toString()).isEmpty());
    }

    void importEveryFormat_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << "products.xlsx";
        QTest::newRow("xls") << "products.xls";
        QTest::newRow("csv") << "products.csv";
    }
    void importEveryFormat() {
        QFETCH(QString, file);
        test::TempDatabase tdb;
        Database& db = tdb.db();
        addProduct(db, "P003", "已有", 1);  // existing codes are skipped, never updated
        QList<int> progress;
        // The callback gets the number of rows handled so far. It ends at 3, the data rows in the
        // file, while only 2 are stored because P003 exists.
        const auto r = ProductsTransfer(db).importFile(fixture(file),
                                                       [&](int done, int) { progress << done; });
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.refusal().message));
        QCOMPARE(r.value(), 2);
        QCOMPARE(progress.last(), 3);
        Products p(db);
        QCOMPARE(codes(p.list()), QStringList({"P001", "P002", "P003"}));
        // The imported values show 折扣 95, 含税单价 13.56, 库存上限 1000 and 五笔码 XT read from P001's row.
        const QVariantMap p1 = p.productByCode("P001");
        QCOMPARE(p1.value("名称").toString(), QStringLiteral("螺丝 M3"));
        QCOMPARE(p1.value("折扣").toDouble(), 95.0);
        QCOMPARE(p1.value("含税单价").toDouble(), 13.56);
        QCOMPARE(p1.value("库存上限").toDouble(), 1000.0);
        QCOMPARE(p1.value("五笔码").toString(), QStringLiteral("XT"));
        const QVariantMap p2 = p.productByCode("P002");
        QCOMPARE(p2.value("名称").toString(), QStringLiteral("垫片 \"大\""));
        // An empty 折扣 cell is stored as NULL, not 0.
        QVERIFY(p2.value("折扣").isNull());
        QCOMPARE(p2.value("单位数量").toDouble(), 3.0);
        QCOMPARE(p.productByCode("P003").value("名称").toString(), QStringLiteral("已有"));

        // Again: every code exists, nothing is added, and that is still a success.
        const auto again = ProductsTransfer(db).importFile(fixture(file));
        QVERIFY(again.ok());
        QCOMPARE(again.value(), 0);
    }

    void faultyFilesStoreNothing_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("place");
        // Each row names the text the refusal must contain; every refusal must also start with the
        // common invalid-file text, carry the caption 错误提示 and the error icon, and leave sp empty.
        QTest::newRow("missing column") << "products-missing-column.xlsx"
                                        << "缺少“折扣(%)”列";
        QTest::newRow("not a number") << "products-bad-number.csv"
                                      << "第3行“售价”列";
        QTest::newRow("empty code") << "products-empty-code.csv"
                                    << "第3行“商品编号”列：商品编号不能为空!";
        QTest::newRow("no file") << "no-such-file.xlsx"
                                 << "文件不存在";
    }
    void faultyFilesStoreNothing() {
        QFETCH(QString, file);
        QFETCH(QString, place);
        test::TempDatabase tdb;
        const auto r = ProductsTransfer(tdb.db()).importFile(fixture(file));
        QVERIFY(!r.ok());
        QCOMPARE(r.refusal().caption, QStringLiteral("错误提示"));
        QCOMPARE(r.refusal().icon, Refusal::Icon::Error);
        QVERIFY(r.refusal().message.startsWith(SpreadsheetImport::invalidFileText()));
        QVERIFY2(r.refusal().message.contains(place), qPrintable(r.refusal().message));
        QCOMPARE(count(tdb.db(), "sp"), 0);
    }

    // Cells one engine would store and the other refuse, or that break every later note, are
    // refused when imported, naming the row and column; nothing is stored.
    void hostileCellsAreRefused_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("message");
        // The bad values are inf, nan, 1e15 (out of range), a code of 60 characters against a
        // limit of 50, a name of 20000 characters against 100, and a name with a NUL inside.
        QTest::newRow("infinite price") << "售价"
                                        << "inf"
                                        << "第2行“售价”列";
        QTest::newRow("not a number stock") << "库存"
                                            << "nan"
                                            << "第2行“库存”列";
        QTest::newRow("price of 10^15") << "售价"
                                        << "1e15"
                                        << "超出范围";
        QTest::newRow("long code") << "商品编号" << QString(60, u'C') << "商品编号不能超过50个字符";
        QTest::newRow("huge name") << "名称" << QString(20000, u'名') << "名称不能超过100个字符";
        QTest::newRow("NUL in a name") << "名称" << QStringLiteral("螺") + QChar(0) + "丝"
                                       << "第2行“名称”列";
    }
    void hostileCellsAreRefused() {
        QFETCH(QString, column);
        QFETCH(QString, cell);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.filePath("hostile.csv");
        QMap<QString, QString> row = {{"商品编号", "H1"}, {"名称", "螺丝"}, {"售价", "2"}};
        row.insert(column, cell);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QStringList columns = ProductsTransfer::importColumns();
        // The header follows importColumns() in its order; columns the map lacks get empty cells.
        // The cells are joined without quoting, and none of the test values contains a comma.
        f.write(columns.join(u',').toUtf8() + "\n");
        QStringList cells;
        for (const QString& c : columns)
            cells << row.value(c);
        f.write(cells.join(u',').toUtf8() + "\n");
        f.close();
        test::TempDatabase tdb;
        const auto r = ProductsTransfer(tdb.db()).importFile(file);
        QVERIFY(!r.ok());
        // Only the first 300 characters of the message are printed, since the huge name can make
        // it very long.
        QVERIFY2(r.refusal().message.contains(message), qPrintable(r.refusal().message.left(300)));
        QCOMPARE(count(tdb.db(), "sp"), 0);
    }

    void customerImportSkipsKnownNames() {
        test::TempDatabase tdb;
        Database& db = tdb.db();
        // 东方机械 already exists with 旧地址. The import adds the file's two other customers and leaves
        // that address as it was.
        db.exec("INSERT INTO cust (客户名称, 送货地址) VALUES ('东方机械', '旧地址')");
        const auto r = CustomersTransfer(db).importFile(fixture("customers.csv"));
        QVERIFY2(r.ok(), qPrintable(r.ok() ? QString() : r.refusal().message));
        QCOMPARE(r.value(), 2);
        QCOMPARE(db.scalar("SELECT 送货地址 FROM cust WHERE 客户名称 = '东方机械'").toString(),
                 QStringLiteral("旧地址"));
        // The address that contains a comma is read whole from the CSV.
        QCOMPARE(db.scalar("SELECT 送货地址 FROM cust WHERE 客户编号 = 'K001'").toString(),
                 QStringLiteral("广州市天河区, 88号"));
        // O'Neil 贸易 is stored with FatherId 0.
        QCOMPARE(db.scalar("SELECT FatherId FROM cust WHERE 客户名称 = :n", {{"n", "O'Neil 贸易"}})
                     .toInt(),
                 0);
    }

    // What export writes, import reads back unchanged.
    void exportRoundTrip() {
        test::TempDatabase source;
        // The source database is filled by importing, so it holds 3 products and 3 customers; each
        // export returns that count.
        QVERIFY(ProductsTransfer(source.db()).importFile(fixture("products.csv")).ok());
        QVERIFY(CustomersTransfer(source.db()).importFile(fixture("customers.csv")).ok());
        QTemporaryDir dir;
        QCOMPARE(ProductsTransfer(source.db()).exportFile(dir.filePath("p.xlsx")), 3);
        QCOMPARE(CustomersTransfer(source.db()).exportFile(dir.filePath("c.xlsx")), 3);

        test::TempDatabase target;
        QCOMPARE(ProductsTransfer(target.db()).importFile(dir.filePath("p.xlsx")).value(), 3);
        QCOMPARE(CustomersTransfer(target.db()).importFile(dir.filePath("c.xlsx")).value(), 3);
        const QString cols =
            "商品编号, 名称, 类别, 规格型号, 单位, 单位数量, 折扣, 进价, 售价, 含税单价, 库存, "
            "拼音码";
        QSqlQuery a = source.db().query("SELECT " + cols + " FROM sp ORDER BY 商品编号");
        QSqlQuery b = target.db().query("SELECT " + cols + " FROM sp ORDER BY 商品编号");
        // The target's products are compared with the source's, column by column as strings, in
        // code order; 12 is the number of names in cols.
        while (a.next()) {
            QVERIFY(b.next());
            for (int i = 0; i < 12; ++i)
                QCOMPARE(b.value(i).toString(), a.value(i).toString());
        }
        // The customer note with \r\n inside comes back unchanged after export and import.
        QCOMPARE(target.db().scalar("SELECT 备注 FROM cust WHERE 客户编号 = 'K001'").toString(),
                 QStringLiteral("老客户\r\n月结"));
    }

    void commandLine() {
        test::TempDatabase tdb;
        QTemporaryDir dir;
        // Runs the command line on the temporary database and returns the exit code with stdout;
        // stderr is copied out only when err is given.
        auto run = [&](const QStringList& args, QString* err = nullptr) {
            const test::CliRun r = test::runCli(QStringList{"--database", tdb.url()} + args);
            if (err) *err = r.err;
            return std::pair{r.code, r.out};
        };
        // A successful import prints the number of rows read, here 3.
        QCOMPARE(run({"import", "products", fixture("products.xlsx")}),
                 (std::pair{0, QStringLiteral("已导入 3 行")}));
        QString err;
        // A missing column ends with exit code 2, and stderr names the column.
        QCOMPARE(run({"import", "products", fixture("products-missing-column.xlsx")}, &err).first,
                 2);
        QVERIFY2(err.contains("缺少“折扣(%)”列"), qPrintable(err));
        QCOMPARE(run({"import", "customers", fixture("customers.csv")}).second,
                 QStringLiteral("已导入 3 行"));
        const QString file = dir.filePath("p.xlsx");
        QCOMPARE(run({"export", "products", file}).first, 0);
        // The exported file holds the 3 imported products, as read back by SpreadsheetReader.
        QCOMPARE(SpreadsheetReader::read(file).rows.size(), 3);
        // The same kind of import succeeded above without --user; with --user nobody it is refused
        // with exit code 2.
        QCOMPARE(run({"--user", "nobody", "import", "products", fixture("products.csv")}).first, 2);
    }
};

QTEST_GUILESS_MAIN(TestProducts)
#include "tst_products.moc"
