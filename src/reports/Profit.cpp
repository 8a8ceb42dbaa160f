/*
 * Builds the query behind the profit list. It has one row per delivered line, joined to one cost
 * price per product code, filtered by the period and by the text boxes, and ordered by customer,
 * note and line.
 */
#include "Profit.h"

namespace dd {

QStringList Profit::fields() {
    return {QStringLiteral("日期2"),    QStringLiteral("送货单号"), QStringLiteral("客户名称"),
            QStringLiteral("送货车牌"), QStringLiteral("业务员"),   QStringLiteral("状态"),
            QStringLiteral("商品编号"), QStringLiteral("名称"),     QStringLiteral("数量"),
            QStringLiteral("进价"),     QStringLiteral("售价"),     QStringLiteral("折扣"),
            QStringLiteral("利润")};
}

// The refusal for an unreadable date names the box 日期从.
Outcome<ListStatement> Profit::statement(const ReportFilter& filter) const {
    const auto period =
        ReportPeriod::read(filter.dateFrom, filter.dateTo, QStringLiteral("日期从"));
    if (!period) return period.refusal();
    ListStatement s;
    QStringList where;
    excludeVoided(where, s.params);
    if (period->bounded()) {
        where << QStringLiteral("shd.日期2 >= :frq AND shd.日期2 <= :trq");
        s.params.append({QStringLiteral("frq"), *period->from});
        s.params.append({QStringLiteral("trq"), *period->to});
    }
    const QString like = m_db.dialect().like();
    const std::pair<QString, QString> boxes[] = {{QStringLiteral("客户名称"), filter.customer},
                                                 {QStringLiteral("送货车牌"), filter.plate},
                                                 {QStringLiteral("状态"), filter.status},
                                                 {QStringLiteral("业务员"), filter.salesman}};
    // Parameters are numbered over filled boxes only. With just the customer and salesman boxes
    // filled, 客户名称 binds b0 and 业务员 binds b1.
    int n = 0;
    for (const auto& [column, text] : boxes) {
        if (text.isEmpty()) continue;
        const QString p = QStringLiteral("b%1").arg(n++);
        where << QStringLiteral("shd.%1 %2 :%3").arg(column, like, p);
        // The text is wrapped in % so the box matches any value containing it.
        s.params.append({p, QLatin1Char('%') + text + QLatin1Char('%')});
    }
    // One cost price per product code, so a code entered twice in the catalogue does not count
    // its lines twice (the higher cost: profit is never overstated).
    s.select =
        QStringLiteral(
            "SELECT shd.日期2, shd.送货单号, shd.客户名称, shd.送货车牌, shd.业务员, shd.状态, "
            "shdsp.商品编号, shdsp.名称, shdsp.数量, cost.进价, shdsp.售价, shdsp.折扣, "
            "shdsp.数量 * (shdsp.售价 * COALESCE(shdsp.折扣 / 100.0, 1) - cost.进价) AS 利润 "
            "FROM (shd LEFT JOIN shdsp ON shd.送货单号 = shdsp.送货单号) "
            "LEFT JOIN (SELECT 商品编号, MAX(进价) AS 进价 FROM sp GROUP BY 商品编号) cost "
            "ON shdsp.商品编号 = cost.商品编号 WHERE ") +
        where.join(QStringLiteral(" AND "));
    // Lines keep their entry order (sid) within a note.
    s.orderBy = QStringLiteral("shd.客户名称 NULLS FIRST, shd.送货单号, shdsp.sid");
    s.shownSums = {{QStringLiteral("数量"), 4}, {QStringLiteral("利润"), 2}};
    return s;
}

}  // namespace dd
