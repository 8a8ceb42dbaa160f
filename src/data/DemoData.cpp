/*
 * Fills an empty database with one fixed sample firm, all inside a single transaction that commits
 * only after the last insert. It overwrites the settings row, inserts a product for every material
 * and product pair, and builds a customer tree of region nodes with five customers under each. It
 * then adds discounted customer prices for every second customer, and basic-data values under the
 * kinds already in zllb. The generator has a fixed seed and the inserts always run in the same
 * order, so each run yields the same codes, prices and stock.
 */
#include "DemoData.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

#include "Clock.h"
#include "Database.h"

namespace dd {

namespace {

// A display text and its pinyin code; product names and pinyin codes are both made by joining a
// material's field with a product's field.
struct Word {
    const char* text;
    const char* pinyin;
};

// 8 materials × 25 products give 200 products, numbered 1..200 with the material as the outer
// loop.
const Word kMaterials[] = {{"不锈钢", "BXG"}, {"镀锌", "DX"}, {"黄铜", "HT"}, {"铝合金", "LHJ"},
                           {"尼龙", "NL"},    {"碳钢", "TG"}, {"PVC", "PVC"}, {"铸铁", "ZT"}};
const Word kProducts[] = {
    {"螺丝", "LS"}, {"螺母", "LM"},       {"垫片", "DP"}, {"轴承", "ZC"}, {"钢管", "GG"},
    {"阀门", "FM"}, {"弯头", "WT"},       {"三通", "ST"}, {"法兰", "FL"}, {"合页", "HY"},
    {"拉手", "LS"}, {"膨胀螺栓", "PZLS"}, {"铆钉", "MD"}, {"卡箍", "KG"}, {"直接", "ZJ"},
    {"球阀", "QF"}, {"水龙头", "SLT"},    {"软管", "RG"}, {"角码", "JM"}, {"滑轮", "HL"},
    {"链条", "LT"}, {"挂钩", "GG"},       {"吊环", "DH"}, {"扎带", "ZD"}, {"密封圈", "MFQ"}};
const char* const kSpecs[] = {"M6×20", "M8×30", "M10×40", "DN15", "DN20", "DN25", "Φ32",
                              "4分",   "6分",   "1寸",    "小号", "中号", "大号", "50mm"};
const char* const kUnits[] = {"个", "件", "套", "箱", "米", "包"};

// A region node and exactly five customers; the fixed array size makes the inner customer loop run
// five times per group.
struct Group {
    const char* name;
    const char* customers[5];
};
const Group kGroups[] = {
    {"华东客户",
     {"上海宏达五金有限公司", "苏州新华建材商行", "杭州恒通管业", "南京金鼎机电", "宁波永盛贸易"}},
    {"华南客户",
     {"广州联众装饰工程", "深圳鹏程机械设备", "东莞华美家具厂", "佛山顺德五金城",
      "厦门海湾建筑公司"}},
    {"华北客户",
     {"北京京建物资公司", "天津滨海水暖", "石家庄正大建材", "济南泉城五金", "青岛海港设备"}},
    {"零散客户", {"张师傅(散客)", "李记装修队", "王氏水电", "陈老板工地", "刘姐小卖部"}},
};

}  // namespace

// The UPDATE below has no WHERE, so it rewrites every settings row; it expects the row that
// Schema::seed inserts to be there already.
void DemoData::fillSmall(Database& db, const Clock& clock) {
    // A fixed seed, so each run draws the same sequence of random values.
    QRandomGenerator rng(20261212);
    // Any statement that throws leaves commit() unreached, so none of the sample data is
    // committed.
    Transaction tx(db);

    db.exec(QStringLiteral("UPDATE 销货单位 SET 中文名称 = :n, 中文简称 = :s, 公司地址 = :a, "
                           "公司电话 = :t, 公司传真 = :f, 联系人 = :c, 手机 = :m, 开单人 = :k, "
                           "送货人 = :d, 送货单备注 = :r, 已填公司资料 = :done"),
            {{"n", QStringLiteral("上海鑫达五金机电有限公司")},
             {"s", QStringLiteral("鑫达五金")},
             {"a", QStringLiteral("上海市闵行区七莘路1888号")},
             {"t", QStringLiteral("021-64881234")},
             {"f", QStringLiteral("021-64881235")},
             {"c", QStringLiteral("周经理")},
             {"m", QStringLiteral("13901234567")},
             {"k", QStringLiteral("小李")},
             {"d", QStringLiteral("老王")},
             {"r", QStringLiteral("货物请当面点清, 如有质量问题请于三日内联系。")},
             {"done", true}});

    // Products.
    QSqlQuery insertProduct(db.handle());
    // Prepared once and rebound for each product; 折扣 100, 库存下限 10, 库存上限 1000 and the empty 五笔码 and
    // 备注 are the same for every row.
    insertProduct.prepare(QStringLiteral(
        "INSERT INTO sp (编号, 商品编号, 名称, 规格型号, 类别, 产地, 单位, 单位数量, 进价, 售价, "
        "折扣, 库存, 库存下限, 库存上限, 拼音码, 五笔码, 备注) VALUES (:no, :code, :name, :model, "
        ":cat, :origin, :unit, :per, :cost, :price, 100, :stock, 10, 1000, :py, '', '')"));
    // Product codes in insertion order; the customer-price loop picks from them by index.
    QStringList codes;
    int n = 0;
    for (const Word& m : kMaterials) {
        for (const Word& p : kProducts) {
            ++n;
            // Alternate plain codes and EAN-13 barcodes, as firms using scanners have both.
            const QString code =
                n % 2 ? QStringLiteral("P%1").arg(n, 4, 10, QLatin1Char('0'))
                      : QStringLiteral("69%1").arg(1000000000 + n * 37, 11, 10, QLatin1Char('0'));
            // Odd n gives "P" plus four digits, e.g. n = 1 → "P0001"; even n gives 13 digits, e.g.
            // n = 2 → 1000000000 + 74, padded to 11 → "6901000000074".
            codes << code;
            // A bounded(5000) result of 0..4999 gives a cost of 0.50..50.49 in whole cents.
            const double cost = 0.5 + rng.bounded(5000) / 100.0;
            // A markup of 1.20..1.59 times cost, rounded to cents; cost 10.00 with bounded(40) =
            // 25 gives 10 × 1.45 = 14.50.
            const double price = std::round(cost * (1.2 + rng.bounded(40) / 100.0) * 100) / 100;
            insertProduct.bindValue(":no", n);
            insertProduct.bindValue(":code", code);
            insertProduct.bindValue(":name", QString::fromUtf8(m.text) + QString::fromUtf8(p.text));
            insertProduct.bindValue(":model",
                                    QString::fromUtf8(kSpecs[rng.bounded(int(std::size(kSpecs)))]));
            // 类别 is the line's numeric factor (e.g. a height); ordinary goods leave it empty.
            insertProduct.bindValue(":cat", QString());
            // n divisible by 3 (every third product) gets 广东, all others 浙江.
            insertProduct.bindValue(":origin",
                                    n % 3 ? QStringLiteral("浙江") : QStringLiteral("广东"));
            insertProduct.bindValue(":unit",
                                    QString::fromUtf8(kUnits[rng.bounded(int(std::size(kUnits)))]));
            // Gives 1, 7, 13 or 19 pieces per unit.
            insertProduct.bindValue(":per", 1 + rng.bounded(4) * 6);
            insertProduct.bindValue(":cost", cost);
            insertProduct.bindValue(":price", price);
            // Starting stock is 50..549.
            insertProduct.bindValue(":stock", 50 + rng.bounded(500));
            // Pinyin codes are not unique: 螺丝 and 拉手 both give "LS", so each material has two
            // products with the same code.
            insertProduct.bindValue(":py",
                                    QString::fromUtf8(m.pinyin) + QString::fromUtf8(p.pinyin));
            // Throws with the driver's text; the products already inserted stay uncommitted with
            // the rest.
            if (!insertProduct.exec()) throw DbError(insertProduct.lastError().text());
        }
    }

    // Customer tree: a group node per region with its customers below.
    int custNo = 0;
    // Customer names in custNo order, so index c holds the customer whose code is K(c + 1).
    QStringList customers;
    for (const Group& g : kGroups) {
        // The region row has FatherId 0; the value db.insert returns for the psid column becomes
        // the FatherId of its five customers.
        const qint64 groupId =
            db.insert(QStringLiteral("INSERT INTO cust (FatherId, 客户名称) VALUES (0, :n)"),
                      {{"n", QString::fromUtf8(g.name)}}, QStringLiteral("psid"));
        for (const char* c : g.customers) {
            ++custNo;
            const QString name = QString::fromUtf8(c);
            customers << name;
            // custNo runs across all groups, 1..20 → K001..K020; for custNo 1 the phone is
            // "021-51004321" (21 and 1004321) and the mobile "13801234567" (800000000 + 1234567).
            db.exec(
                QStringLiteral("INSERT INTO cust (FatherId, 客户名称, 客户编号, 送货地址, "
                               "联系电话, 手机, 联系人, "
                               "收款方式, 业务员) VALUES (:f, :n, :code, :addr, :tel, :mob, :who, "
                               ":pay, :sales)"),
                {{"f", groupId},
                 {"n", name},
                 {"code", QStringLiteral("K%1").arg(custNo, 3, 10, QLatin1Char('0'))},
                 {"addr", QStringLiteral("%1路%2号")
                              .arg(QString::fromUtf8(g.name).left(2))
                              .arg(100 + custNo * 7)},
                 {"tel", QStringLiteral("0%1-5%2").arg(20 + custNo).arg(1000000 + custNo * 4321)},
                 {"mob", QStringLiteral("13%1").arg(800000000 + custNo * 1234567LL)},
                 {"who", QStringLiteral("联系人%1").arg(custNo)},
                 {"pay", custNo % 2 ? QStringLiteral("月结") : QStringLiteral("现金")},
                 {"sales", custNo % 3 ? QStringLiteral("张伟") : QStringLiteral("李娜")}});
        }
    }

    // Some customer prices: a few products cheaper for the first customers of each group.
    for (int c = 0; c < customers.size(); c += 2) {
        // c = 0, 2, …, 18 covers ten customers, each getting five prices.
        for (int k = 0; k < 5; ++k) {
            // The index wraps over the 200 codes; c = 0 takes indices 0, 11, 22, 33, 44, and c =
            // 2, k = 1 takes 25.
            const QString code = codes.at((c * 7 + k * 11) % codes.size());
            // The sale price is read back from sp because the random prices drawn above are not
            // kept.
            const double price =
                db.scalar(QStringLiteral("SELECT 售价 FROM sp WHERE 商品编号 = :c"), {{"c", code}})
                    .toDouble();
            // Customer price is 92% of the sale price rounded to cents, e.g. 14.50 → 13.34; the
            // code K(c + 1) matches that customer's own number.
            db.exec(
                QStringLiteral("INSERT INTO khdj (商品编号, 客户编号, 客户名称, 客户价格, 备注) "
                               "VALUES (:p, :k, :n, :v, '')"),
                {{"p", code},
                 {"k", QStringLiteral("K%1").arg(c + 1, 3, 10, QLatin1Char('0'))},
                 {"n", customers.at(c)},
                 {"v", std::round(price * 0.92 * 100) / 100}});
        }
    }

    // Each kind must already exist in zllb by name; these are the first twelve of
    // Schema::basicDataKinds.
    const std::pair<const char*, QStringList> entries[] = {
        {"送货车牌", {"沪A12345", "沪B67890", "苏E55123"}},
        {"开票方式", {"增值税专用发票", "普通发票", "不开票"}},
        {"发货方式", {"送货上门", "物流托运", "客户自提"}},
        {"付款方式", {"现金", "转账", "月结", "支票"}},
        {"业务员", {"张伟", "李娜", "王强"}},
        {"单位", {"个", "件", "套", "箱", "米", "包", "公斤"}},
        {"型号", {"标准型", "加厚型", "轻型"}},
        {"规格", {"国标", "非标"}},
        {"颜色", {"银色", "黑色", "白色", "金色"}},
        {"连接方式", {"螺纹", "焊接", "法兰", "卡压"}},
        {"仓库", {"总仓", "二号仓"}},
        {"城市", {"上海", "苏州", "广州", "北京"}},
    };
    for (const auto& [kind, values] : entries) {
        // zid is looked up by the kind's text rather than assumed from its position in the list.
        const QVariant zid = db.scalar(QStringLiteral("SELECT zid FROM zllb WHERE 资料类别 = :k"),
                                       {{"k", QString::fromUtf8(kind)}});
        for (const QString& v : values)
            db.exec(QStringLiteral("INSERT INTO zlmc (ZID, 名称) VALUES (:z, :n)"),
                    {{"z", zid}, {"n", v}});
    }
    // The clock parameter takes no part in this fill.
    Q_UNUSED(clock);
    tx.commit();
}

}  // namespace dd
