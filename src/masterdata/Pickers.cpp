/*
 * Builds the row sources of the selection lists and writes the ticked rows to the database. Each
 * PickSource names a table or subquery, a key column, aliased display columns, search columns, an
 * ordering and bound parameters. PricePicker and DocumentProductPicker each own a PickList over
 * one of these sources. Their confirm turns the list's tickedCondition and tickedParams into one
 * INSERT ... SELECT inside a Transaction, then clears the ticks before committing. PriceRows::set
 * updates or inserts a single price row outside any list.
 */
#include "Pickers.h"

#include "core/Money.h"
#include "core/PurchaseStatus.h"
#include "data/Database.h"

namespace dd {

namespace {

PickSource customerSource() {
    PickSource s;
    s.from = QStringLiteral("cust");
    s.key = QStringLiteral("cust.psid");
    s.columns = {QStringLiteral("cust.客户编号 AS 客户编号"),
                 QStringLiteral("cust.客户名称 AS 客户名称")};
    s.searchColumns = {QStringLiteral("cust.客户编号"), QStringLiteral("cust.客户名称")};
    // The key follows the code in the ordering so that rows sharing a code keep a fixed order.
    s.orderBy = QStringLiteral("cust.客户编号, cust.psid");
    return s;
}

PickSource supplierSource() {
    PickSource s;
    s.from = QStringLiteral("gys");
    s.key = QStringLiteral("gys.gysid");
    s.columns = {QStringLiteral("gys.编号 AS 编号"), QStringLiteral("gys.名称 AS 名称")};
    s.searchColumns = {QStringLiteral("gys.编号"), QStringLiteral("gys.名称")};
    s.orderBy = QStringLiteral("gys.编号, gys.gysid");
    return s;
}

// The purchase picker's rows: products no supplier prices (at the cost price) and the document's
// supplier's price rows (at that price), keyed apart.
PickSource purchaseSource(const QString& supplier) {
    // Both branches give pk as text, so the keys cannot collide: spid 5 becomes "5" and gysdjid 5
    // becomes "g5". The first branch keeps only products that no row of gysdj names a non-empty
    // supplier for. The second keeps the price rows of :gysmc. 拼音码 is selected only to be
    // searched, not shown.
    PickSource s;
    s.from = QStringLiteral(
        "(SELECT CAST(sp.spid AS TEXT) AS pk, sp.商品编号 AS 商品编号, sp.名称 AS 名称, "
        "sp.规格型号 AS 规格型号, sp.单位 AS 单位, sp.进价 AS 进价, "
        "CAST(NULL AS TEXT) AS 供应商名称, CAST(NULL AS TEXT) AS 备注, sp.拼音码 AS 拼音码 FROM sp "
        "WHERE NOT EXISTS (SELECT 1 FROM gysdj g WHERE g.商品编号 = sp.商品编号 AND "
        "g.供应商名称 IS NOT NULL AND g.供应商名称 <> '') "
        "UNION ALL "
        "SELECT 'g' || CAST(g.gysdjid AS TEXT), sp.商品编号, sp.名称, sp.规格型号, sp.单位, "
        "g.供应商价格, g.供应商名称, g.备注, sp.拼音码 FROM sp INNER JOIN gysdj g ON "
        "g.商品编号 = sp.商品编号 WHERE g.供应商名称 = :gysmc) xzjhcp");
    s.key = QStringLiteral("xzjhcp.pk");
    // Each column is aliased to its own name, as in "xzjhcp.名称 AS 名称", so the dialog's
    // Column.field values find them.
    for (const char* c : {"商品编号", "名称", "规格型号", "单位", "进价", "供应商名称", "备注"})
        s.columns << QStringLiteral("xzjhcp.%1 AS %1").arg(QString::fromUtf8(c));
    s.params = {{QStringLiteral("gysmc"), supplier}};
    s.searchColumns = {QStringLiteral("xzjhcp.商品编号"), QStringLiteral("xzjhcp.名称"),
                       QStringLiteral("xzjhcp.拼音码")};
    s.orderBy = QStringLiteral("xzjhcp.商品编号, xzjhcp.pk");
    return s;
}

PickSource orderSource() {
    PickSource s;
    s.from = QStringLiteral("sp");
    s.key = QStringLiteral("sp.spid");
    for (const char* c : {"商品编号", "名称", "类别", "规格型号", "颜色", "单位", "进价", "备注"})
        s.columns << QStringLiteral("sp.%1 AS %1").arg(QString::fromUtf8(c));
    s.searchColumns = {QStringLiteral("sp.商品编号"), QStringLiteral("sp.名称"),
                       QStringLiteral("sp.拼音码")};
    s.orderBy = QStringLiteral("sp.商品编号, sp.spid");
    return s;
}

}  // namespace

// The price list chosen here decides the source, customers from cust or suppliers from gys, for
// the picker's whole life.
PricePicker::PricePicker(Database& db, Products::PriceList list)
    : m_db(db),
      m_priceList(list),
      m_list(std::make_unique<PickList>(
          db, list == Products::PriceList::Customer ? customerSource() : supplierSource())) {}

Outcome<PricePicker::Added> PricePicker::confirm(const QString& productCode) {
    const bool customers = m_priceList == Products::PriceList::Customer;
    // A missing product is refused before the ticks are looked at, so the ticks survive that
    // refusal.
    if (productCode.isEmpty()) return Refusal::warning(QStringLiteral("请先选择商品!"));
    if (m_list->tickedCount() == 0)
        return Refusal::warning(customers ? QStringLiteral("请先选择客户!")
                                          : QStringLiteral("请先选择供应商!"));
    const QString table = customers ? QStringLiteral("cust") : QStringLiteral("gys");
    const QString code = customers ? QStringLiteral("客户编号") : QStringLiteral("编号");
    const QString name = customers ? QStringLiteral("客户名称") : QStringLiteral("名称");
    const QString priceTable = Products::tableOf(m_priceList);
    const QString priceCode = customers ? QStringLiteral("客户编号") : QStringLiteral("供应商编号");
    const QString priceName = customers ? QStringLiteral("客户名称") : QStringLiteral("供应商名称");
    // A customer without a name can never be priced; several ticked customers of one name are
    // one customer to the price list.
    const QString ticked = QStringLiteral("%1 AND %2.%3 IS NOT NULL AND %2.%3 <> ''")
                               .arg(m_list->tickedCondition(), table, name);
    // The product code is bound twice, once for each place it appears in the INSERT.
    Params params = m_list->tickedParams();
    params.push_back({QStringLiteral("spno"), productCode});
    params.push_back({QStringLiteral("spno2"), productCode});

    Transaction tx(m_db);
    // Counts distinct names, not ticked rows, because the insert makes at most one row per name.
    const int names = m_db.scalar(QStringLiteral("SELECT COUNT(DISTINCT %1.%2) FROM %1 WHERE %3")
                                      .arg(table, name, ticked),
                                  m_list->tickedParams())
                          .toInt();
    // Grouping by name gives one row per name, carrying the smallest code among the ticked rows of
    // that name. NOT EXISTS skips names that already have a row for the product.
    const int added = m_db.exec(
        QStringLiteral("INSERT INTO %1 (商品编号, %2, %3) SELECT CAST(:spno AS TEXT), "
                       "MIN(%4.%5), %4.%6 FROM %4 WHERE %7 AND NOT EXISTS (SELECT 1 FROM %1 p "
                       "WHERE p.商品编号 = :spno2 AND p.%3 = %4.%6) GROUP BY %4.%6 "
                       "ORDER BY MIN(%4.%5)")
            .arg(priceTable, priceCode, priceName, table, code, name, ticked),
        params);
    m_list->clearTicks();
    tx.commit();
    // For example, ticks on customers named A, A and B, where B is already priced, give names 2
    // and added 1, so existing is 1.
    return Added{added, names - added};
}

QString PricePicker::confirmation(const Added& a) {
    QString text = QStringLiteral("资料已加入!");
    // The counts are added only when something was skipped. "\r" starts a second line in the
    // message.
    if (a.existing > 0)
        text += QStringLiteral("\r新加入%1个，%2个已有价格，没有重复加入。")
                    .arg(a.added)
                    .arg(a.existing);
    return text;
}

Outcome<bool> PriceRows::set(Database& db, Products::PriceList list, const QString& productCode,
                             const QString& party, const QString& price, const QString& note) {
    const bool customers = list == Products::PriceList::Customer;
    const QString code = productCode.trimmed();
    const QString name = party.trimmed();
    // An unparsable or empty price is refused before any lookup, with a message naming the
    // customer or supplier price field.
    const TypedNumber number = Money::parse(price);
    if (!number.valid || number.isEmpty())
        return Money::notANumber(
            price, customers ? QStringLiteral("客户单价") : QStringLiteral("供应商单价"));
    if (!db.scalar(QStringLiteral("SELECT 1 FROM sp WHERE 商品编号 = :bh"), {{"bh", code}})
             .isValid())
        return Refusal::warning(QStringLiteral("商品编号“%1”不存在!").arg(code));
    // When several parties share the name, the first row in the given order supplies the code
    // stored in a new row.
    const QVariant partyCode = db.scalar(
        customers ? QStringLiteral("SELECT 客户编号 FROM cust WHERE 客户名称 = :mc ORDER BY psid")
                  : QStringLiteral("SELECT 编号 FROM gys WHERE 名称 = :mc ORDER BY 编号, gysid"),
        {{"mc", name}});
    if (!partyCode.isValid())
        return Refusal::warning(customers ? QStringLiteral("客户“%1”不存在!").arg(name)
                                          : QStringLiteral("供应商“%1”不存在!").arg(name));
    const QString table = Products::tableOf(list);
    const QString key = customers ? QStringLiteral("khdjid") : QStringLiteral("gysdjid");
    const QString nameColumn =
        customers ? QStringLiteral("客户名称") : QStringLiteral("供应商名称");
    const QString codeColumn =
        customers ? QStringLiteral("客户编号") : QStringLiteral("供应商编号");
    const QString priceColumn =
        customers ? QStringLiteral("客户价格") : QStringLiteral("供应商价格");
    Transaction tx(db);
    // MAX over no rows gives a valid but null value, which is why both isValid and isNull are
    // checked below. When one pair has several rows, the highest key is the one updated.
    const QVariant row =
        db.scalar(QStringLiteral("SELECT MAX(%1) FROM %2 WHERE 商品编号 = :bh AND %3 = :mc")
                      .arg(key, table, nameColumn),
                  {{"bh", code}, {"mc", name}});
    // An empty note becomes a typed null. On update, COALESCE then keeps the old memo; on insert,
    // 备注 is stored as NULL.
    const QVariant memo = note.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(note);
    Params params{{"bh", code}, {"mc", name}, {"jg", number.bindable()}, {"bz", memo}};
    bool added = false;
    if (row.isValid() && !row.isNull()) {
        // The memo stays unless a new one is given.
        db.exec(QStringLiteral("UPDATE %1 SET %2 = :jg, 备注 = COALESCE(:bz, 备注) WHERE %3 = :rk")
                    .arg(table, priceColumn, key),
                {{"jg", number.bindable()}, {"bz", memo}, {"rk", row}});
    } else {
        // The party code is bound only for the insert. The update identifies its row by :rk alone.
        params.push_back({"bm", partyCode});
        db.exec(QStringLiteral("INSERT INTO %1 (商品编号, %2, %3, %4, 备注) VALUES (:bh, :bm, :mc, "
                               ":jg, :bz)")
                    .arg(table, codeColumn, nameColumn, priceColumn),
                params);
        added = true;
    }
    tx.commit();
    return added;
}

// supplier is read only for purchases, where it fills purchaseSource's :gysmc.
DocumentProductPicker::DocumentProductPicker(Database& db, Document document,
                                             const QString& supplier)
    : m_db(db),
      m_document(document),
      m_list(std::make_unique<PickList>(
          db, document == Document::Purchase ? purchaseSource(supplier) : orderSource())) {}

Outcome<int> DocumentProductPicker::confirm(const QString& documentNumber) {
    // The number is trimmed before the empty check, so a number of spaces only is refused.
    const QString number = documentNumber.trimmed();
    if (number.isEmpty()) return Refusal::warning(QStringLiteral("单据编号不能为空!"));
    if (m_list->tickedCount() == 0) return Refusal::warning(QStringLiteral("请先选择产品!"));
    Params params = m_list->tickedParams();
    params.push_back({QStringLiteral("djbh"), number});
    Transaction tx(m_db);
    int added = 0;
    if (m_document == Document::Purchase) {
        // A booked purchase takes no more products (as its quick entry refuses them).
        const QVariant status =
            m_db.scalar(QStringLiteral("SELECT 状态 FROM purM WHERE 单据编号 = :djbh") +
                            m_db.dialect().forUpdate(),
                        {{QStringLiteral("djbh"), number}});
        if (PurchaseStatus::isClosed(status.toString()))
            return Refusal::warning(PurchaseStatus::noMoreProducts());
        // Selects from the picker's own union subquery, so the parameters must combine the ticked
        // keys, :djbh and the source's :gysmc. 供应商名称 is shown in the list but not written to purD.
        added =
            m_db.exec(QStringLiteral(
                          "INSERT INTO purD (商品编号, 名称, 规格型号, 单位, 进价, 备注, 单据编号) "
                          "SELECT xzjhcp.商品编号, xzjhcp.名称, xzjhcp.规格型号, xzjhcp.单位, "
                          "xzjhcp.进价, xzjhcp.备注, CAST(:djbh AS TEXT) FROM %1 WHERE %2 "
                          "ORDER BY xzjhcp.商品编号, xzjhcp.pk")
                          .arg(m_list->source().from, m_list->tickedCondition()),
                      params + m_list->source().params);
    } else {
        // An audited order takes no more products (as its quick entry refuses them).
        if (m_db.scalar(QStringLiteral("SELECT 1 FROM ddM WHERE 单据编号 = :djbh AND 状态 = :st"),
                        {{QStringLiteral("djbh"), number},
                         {QStringLiteral("st"), QStringLiteral("已审核")}})
                .isValid())
            return Refusal::warning(QStringLiteral("订单已审核，不能再增加商品!"));
        // Orders select straight from sp, so the ticked condition on sp.spid and :djbh are the
        // only bindings. The ORDER BY sets the order in which the lines are appended.
        added = m_db.exec(
            QStringLiteral("INSERT INTO ddD (商品编号, 名称, 类别, 规格型号, 单位, 进价, 备注, "
                           "单据编号) SELECT sp.商品编号, sp.名称, sp.类别, sp.规格型号, sp.单位, "
                           "sp.进价, sp.备注, CAST(:djbh AS TEXT) FROM sp WHERE %1 "
                           "ORDER BY sp.商品编号, sp.spid")
                .arg(m_list->tickedCondition()),
            params);
    }
    // Ticks are cleared only after a successful insert. Each refusal above returns before this
    // point and leaves them set.
    m_list->clearTicks();
    tx.commit();
    return added;
}

}  // namespace dd
