/*
 * Backs the two desk pickers with SQL. Each picker keeps the customer's name and psid and a
 * PickList built from a PickSource. confirm turns the ticked rows into cust_sp working lines in
 * one transaction: it notes the highest line id first, passes it to WorkingList::recomputeAfter,
 * then clears the ticks. OrderLinePicker also lists orders, switches its line filter with
 * setOrder, writes edited cells back to ddD and deletes ticked lines.
 */
#include "DeliveryPickers.h"

#include "core/Money.h"
#include "data/Database.h"
#include "desk/WorkingList.h"
#include "masterdata/CustomerPrices.h"
#include "masterdata/ListSearch.h"

namespace dd {

namespace {

Refusal noCustomer() {
    return Refusal::warning(QStringLiteral("请先选择客户!"));
}

// The catalogue joined to the customer's prices; :kmc binds the customer name that join uses, so
// every query on this source must bind it.
PickSource productSource(const QString& customer) {
    PickSource s;
    s.from =
        QStringLiteral("sp ") + CustomerPrices::join(QStringLiteral("sp"), QStringLiteral("kmc"));
    s.key = QStringLiteral("sp.spid");
    s.columns = {QStringLiteral("sp.商品编号 AS 商品编号"),
                 QStringLiteral("sp.名称 AS 名称"),
                 QStringLiteral("sp.类别 AS 类别"),
                 QStringLiteral("sp.规格型号 AS 规格型号"),
                 QStringLiteral("sp.单位 AS 单位"),
                 CustomerPrices::priceExpression() + QStringLiteral(" AS 售价"),
                 QStringLiteral("cp.客户名称 AS 客户名称"),
                 QStringLiteral("sp.备注 AS 备注")};
    s.params = {{QStringLiteral("kmc"), customer}};
    s.searchColumns = {QStringLiteral("sp.商品编号"), QStringLiteral("sp.名称"),
                       QStringLiteral("sp.拼音码")};
    s.orderBy = QStringLiteral("sp.商品编号, sp.spid");
    return s;
}

// Lines of one order, where 剩余数量 counts a missing quantity as 0: 数量 10 with 送货数量 NULL gives 10.
// :djno is bound empty until setOrder gives a number.
PickSource orderLineSource() {
    PickSource s;
    s.from = QStringLiteral("ddD");
    s.key = QStringLiteral("ddD.ID");
    for (const char* c : {"商品编号", "名称", "类别", "规格型号", "单位", "纸质", "合同货号",
                          "产地", "工作压力", "数量", "售价", "送货数量", "备注"})
        s.columns << QStringLiteral("ddD.%1 AS %1").arg(QString::fromUtf8(c));
    s.columns << QStringLiteral("COALESCE(ddD.数量, 0) - COALESCE(ddD.送货数量, 0) AS 剩余数量");
    s.where = QStringLiteral("ddD.单据编号 = :djno");
    s.params = {{QStringLiteral("djno"), QString()}};
    s.orderBy = QStringLiteral("ddD.ID");
    return s;
}

// Widths of the order line's text columns the picker writes.
int widthOf(const QString& column) {
    // 合同货号 may hold 100 characters; every other editable text column holds 50.
    return column == QStringLiteral("合同货号") ? 100 : 50;
}

// COALESCE gives 0 on an empty table. Read inside the transaction before the insert, this is the
// boundary handed to recomputeAfter.
qint64 lastLineId(Database& db) {
    return db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM cust_sp")).toLongLong();
}

}  // namespace

DeliveryProductPicker::DeliveryProductPicker(Database& db, const QString& customer, qint64 psid)
    : m_db(db),
      m_customer(customer),
      m_psid(psid),
      m_list(std::make_unique<PickList>(db, productSource(customer))) {}

Outcome<int> DeliveryProductPicker::confirm() {
    if (m_customer.isEmpty()) return noCustomer();
    if (m_list->tickedCount() == 0) return Refusal::warning(QStringLiteral("请先选择产品!"));
    // The source params are included because the INSERT's FROM clause repeats the price join,
    // which needs :kmc.
    Params params = m_list->tickedParams() + m_list->source().params;
    params.push_back({QStringLiteral("khmc"), m_customer});
    params.push_back({QStringLiteral("psid"), m_psid});
    Transaction tx(m_db);
    const qint64 last = lastLineId(m_db);
    // The SELECT reuses the picker's own FROM and tick condition and inserts in code, then spid,
    // order. sp.类别 lands in 产地 and sp.规格型号 in 类别.
    const int added = m_db.exec(
        QStringLiteral("INSERT INTO cust_sp (商品编号, 名称, 产地, 类别, 单位, 售价, 备注, "
                       "客户名称, psid) SELECT sp.商品编号, sp.名称, sp.类别, sp.规格型号, "
                       "sp.单位, %1, sp.备注, CAST(:khmc AS TEXT), CAST(:psid AS INTEGER) FROM %2 "
                       "WHERE %3 ORDER BY sp.商品编号, sp.spid")
            .arg(CustomerPrices::priceExpression(), m_list->source().from,
                 m_list->tickedCondition()),
        params);
    // This runs before the commit, so the new lines and their recomputed values are committed
    // together.
    WorkingList(m_db).recomputeAfter(last, m_customer);
    m_list->clearTicks();
    tx.commit();
    return added;
}

OrderLinePicker::OrderLinePicker(Database& db, const QString& customer, qint64 psid)
    : m_db(db),
      m_customer(customer),
      m_psid(psid),
      m_lines(std::make_unique<PickList>(db, orderLineSource())) {}

QSqlQuery OrderLinePicker::orders(const QString& search) {
    const ListSearch s =
        ListSearch::contains(m_db.dialect(), {QStringLiteral("ddM.单据编号")}, search.trimmed());
    // The search matches 单据编号 only. The EXISTS clause keeps orders with at least one line whose 数量
    // exceeds 送货数量; an order whose only line has 5 of 5 delivered is left out.
    Params params = s.params;
    params.push_back({QStringLiteral("kh"), m_customer});
    return m_db.query(
        QStringLiteral("SELECT ddM.日期, ddM.单据编号, ddM.客户名称, ddM.仓库名称, ddM.工号, "
                       "ddM.审核, ddM.状态 FROM ddM WHERE ddM.客户名称 = :kh AND %1 AND "
                       "EXISTS (SELECT 1 FROM ddD WHERE ddD.单据编号 = ddM.单据编号 AND "
                       "COALESCE(ddD.数量, 0) - COALESCE(ddD.送货数量, 0) > 0) "
                       "ORDER BY ddM.单据编号")
            .arg(s.condition),
        params);
}

void OrderLinePicker::setOrder(const QString& number) {
    m_order = number;
    m_lines->setFilter(QStringLiteral("ddD.单据编号 = :djno"), {{QStringLiteral("djno"), number}});
}

const QStringList& OrderLinePicker::editableColumns() {
    static const QStringList c = {"类别", "纸质", "合同货号", "产地", "工作压力", "售价"};
    return c;
}

Result OrderLinePicker::setValue(qint64 lineId, const QString& column, const QVariant& value) {
    // The column name is pasted into the UPDATE text, so only the listed columns get that far.
    if (!editableColumns().contains(column))
        return Refusal::warning(QStringLiteral("不能修改这一列!"));
    // A null value is written as a null string; any other value is written as trimmed text.
    QVariant v = value.isNull() ? QVariant(QMetaType(QMetaType::QString))
                                : QVariant(value.toString().trimmed());
    if (column == QStringLiteral("售价")) {
        // 售价 is parsed from the raw value and bound as a number; text that is not a number is
        // refused with a message naming 单价.
        const TypedNumber n = Money::parse(value);
        if (!n.valid) return Money::notANumber(value.toString().trimmed(), QStringLiteral("单价"));
        v = n.bindable();
    } else {
        const Result fits = ShortText::check(column, v.toString(), widthOf(column));
        if (!fits) return fits;
    }
    // An update that touches no row is refused as data changed by another user.
    if (m_db.exec(QStringLiteral("UPDATE ddD SET %1 = :v WHERE ID = :id").arg(column),
                  {{QStringLiteral("v"), v}, {QStringLiteral("id"), lineId}}) == 0)
        return Refusal::warning(QStringLiteral("资料已被其他用户修改，请重新读取"));
    return done();
}

Outcome<int> OrderLinePicker::confirm() {
    if (m_customer.isEmpty()) return noCustomer();
    if (m_order.isEmpty()) return Refusal::warning(QStringLiteral("请先选择订单!"));
    Params params = m_lines->tickedParams();
    params.push_back({QStringLiteral("khmc"), m_customer});
    params.push_back({QStringLiteral("psid"), m_psid});
    params.push_back({QStringLiteral("djno"), m_order});
    Transaction tx(m_db);
    const qint64 last = lastLineId(m_db);
    const int added = m_db.exec(
        QStringLiteral("INSERT INTO cust_sp (商品编号, 名称, 单位, 产地, 类别, 其它1, 其它2, 售价, "
                       "数量, 客户名称, 备注, 单据编号, ddid, psid) SELECT dd.商品编号, dd.名称, "
                       "dd.单位, dd.类别, dd.规格型号, dd.合同货号, dd.产地, dd.售价, dd.数量, "
                       "CAST(:khmc AS TEXT), dd.备注, dd.单据编号, dd.ID, CAST(:psid AS INTEGER) "
                       "FROM dd WHERE dd.数量 > 0 AND dd.单据编号 = :djno AND %1 ORDER BY dd.ID")
            .arg(m_lines->tickedCondition(QStringLiteral("dd.ID"))),
        params);
    // When no ticked line qualifies, the ticks are still cleared and the transaction committed
    // before the refusal, so the next confirm starts with no ticks.
    if (added == 0) {
        m_lines->clearTicks();
        tx.commit();
        return Refusal::warning(QStringLiteral("请先选择还有剩余数量的订单产品!"));
    }
    WorkingList(m_db).recomputeAfter(last, m_customer);
    m_lines->clearTicks();
    tx.commit();
    return added;
}

Result OrderLinePicker::canDeleteTicked() {
    if (m_order.isEmpty()) return Refusal::warning(QStringLiteral("请先选择订单!"));
    // A row for the current order with 状态 已审核 marks it as audited, and deletion is refused.
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM ddM WHERE 单据编号 = :djno AND 状态 = :st"),
                    {{QStringLiteral("djno"), m_order},
                     {QStringLiteral("st"), QStringLiteral("已审核")}})
            .isValid())
        return Refusal::warning(QStringLiteral("订单已审核，要管理员才可以删除！"));
    return done();
}

Outcome<int> OrderLinePicker::deleteTicked() {
    // Checked again here, so a caller that skips canDeleteTicked still cannot delete lines of an
    // audited order.
    const Result allowed = canDeleteTicked();
    if (!allowed) return allowed.refusal();
    Params params = m_lines->tickedParams();
    params.push_back({QStringLiteral("djno"), m_order});
    Transaction tx(m_db);
    // The DELETE is limited to the current order, so ticks left on another order's lines delete
    // nothing.
    const int removed = m_db.exec(QStringLiteral("DELETE FROM ddD WHERE 单据编号 = :djno AND %1")
                                      .arg(m_lines->tickedCondition(QStringLiteral("ddD.ID"))),
                                  params);
    m_lines->clearTicks();
    tx.commit();
    return removed;
}

}  // namespace dd
