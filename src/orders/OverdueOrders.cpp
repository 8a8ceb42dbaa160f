/*
 * Builds the query behind the overdue-orders list and names its columns. statement() turns the
 * typed filter into a WHERE clause with bound parameters, keeps the ORDER BY apart and asks for
 * every row to be fetched. fields() and caption() give the grid and the export their columns and
 * titles. customerChoices() fills the customer box from the delivery notes.
 */
#include "OverdueOrders.h"

#include "reports/ReportFilter.h"

namespace dd {

const QStringList& OverdueOrders::fields() {
    static const QStringList f = {QStringLiteral("日期"),         QStringLiteral("单据编号"),
                                  QStringLiteral("客户名称"),     QStringLiteral("城市"),
                                  QStringLiteral("计划完成日期"), QStringLiteral("实际完成时间"),
                                  QStringLiteral("误期天数")};
    return f;
}

// Only two fields get a title of their own; every other field is its own caption.
QString OverdueOrders::caption(const QString& field) {
    if (field == QStringLiteral("单据编号")) return QStringLiteral("订单编号");
    if (field == QStringLiteral("实际完成时间")) return QStringLiteral("实际完成日期");
    return field;
}

Outcome<ListStatement> OverdueOrders::statement(const OverdueFilter& filter) const {
    const auto period = ReportPeriod::read(filter.dateFrom, filter.dateTo);
    // A filled box that does not hold a day stops here with the refusal, so no statement is built.
    if (!period) return period.refusal();
    const Dialect& d = m_db.dialect();
    ListStatement s;
    QStringList where;
    // The date condition needs both ends; with one box empty the order date is not limited at all.
    if (period->bounded()) {
        where << QStringLiteral("ddM.日期 >= :fd AND ddM.日期 <= :td");
        s.params.append({QStringLiteral("fd"), *period->from});
        s.params.append({QStringLiteral("td"), *period->to});
    }
    if (!filter.customer.isEmpty()) {
        where << d.likeParam(QStringLiteral("ddM.客户名称"), QStringLiteral("skh"));
        // The customer text is escaped in the typed-wildcard way and bound as a parameter, so only
        // "%" and "_" act as wildcards and quotes in the text cannot break the statement.
        s.params.append({QStringLiteral("skh"),
                         Dialect::escapeLike(filter.customer, Dialect::Wildcards::Typed)});
    }
    // The day count comes from the dialect's daysBetween, so the database in use builds the
    // expression; " WHERE " is appended only when at least one condition was collected.
    s.select = QStringLiteral(
                   "SELECT ddM.日期, ddM.单据编号, ddM.客户名称, ddM.仓库名称 AS 城市, "
                   "ddM.计划完成日期, ddM.实际完成时间, %1 AS 误期天数 FROM ddM")
                   .arg(d.daysBetween(QStringLiteral("ddM.计划完成日期"),
                                      QStringLiteral("ddM.实际完成时间"))) +
               (where.isEmpty() ? QString()
                                : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    // The ordering is kept apart from the select text so that run() can add it.
    s.orderBy = QStringLiteral("ddM.日期 DESC, ddM.单据编号 DESC");
    s.fetchAll = true;
    return s;
}

QStringList OverdueOrders::customerChoices() {
    QStringList out;
    // NULL customers are dropped, and the list comes back sorted and without duplicates.
    QSqlQuery q = m_db.forwardQuery(QStringLiteral(
        "SELECT DISTINCT 客户名称 FROM shd WHERE 客户名称 IS NOT NULL ORDER BY 客户名称"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

}  // namespace dd
