/*
 * Builds the grouped SQL for the per-customer balance list. Voided notes are excluded, and the
 * optional date range and customer pattern add bound conditions. Three money columns are summed
 * per customer, and their totals are shown with two decimals.
 */
#include "CustomerBalances.h"

namespace dd {

Outcome<ListStatement> CustomerBalances::statement(const ReportFilter& filter) const {
    const auto period =
        ReportPeriod::read(filter.dateFrom, filter.dateTo, QStringLiteral("日期从"));
    // A date box that holds no day refuses the statement before any SQL is built.
    if (!period) return period.refusal();
    ListStatement s;
    QStringList where;
    excludeVoided(where, s.params);
    if (period->bounded()) {
        where << QStringLiteral("shd.日期2 >= :fd AND shd.日期2 <= :td");
        s.params.append({QStringLiteral("fd"), *period->from});
        s.params.append({QStringLiteral("td"), *period->to});
    }
    if (!filter.customer.isEmpty()) {
        where << QStringLiteral("shd.客户名称 %1 :skh").arg(m_db.dialect().like());
        s.params.append({QStringLiteral("skh"), filter.customer});
    }
    // Amounts are kept at whole cents: summed as cents, the sums are exact on both engines.
    s.select = QStringLiteral(
                   "SELECT shd.客户名称, SUM(ROUND(shd.总金额 * 100)) / 100.0 AS 总金额, "
                   "SUM(ROUND(shd.已收金额 * 100)) / 100.0 AS 已收金额, "
                   "SUM(ROUND(shd.欠款金额 * 100)) / 100.0 AS 欠款金额 FROM shd WHERE ") +
               where.join(QStringLiteral(" AND ")) + QStringLiteral(" GROUP BY shd.客户名称");
    // Rows with a NULL customer name sort ahead of every named customer.
    s.orderBy = QStringLiteral("shd.客户名称 NULLS FIRST");
    s.shownSums = {{QStringLiteral("总金额"), 2},
                   {QStringLiteral("已收金额"), 2},
                   {QStringLiteral("欠款金额"), 2}};
    // Every grouped row is fetched at once.
    s.fetchAll = true;
    return s;
}

}  // namespace dd
