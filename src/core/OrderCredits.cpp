/*
 * Credits note deliveries to customer orders. The three note-level calls pass apply() a condition
 * on shdsp columns and a sign. apply() adds that sign times the summed 数量 of the chosen note lines
 * to each order line in ddD, recomputes 剩余数量, and then lets refreshOrders() set the ddM status of
 * the orders concerned. adjustLine() moves one order line by a known delta instead. The reversing
 * calls read the shdsp rows, so they must run before those rows are deleted.
 */
#include "OrderCredits.h"

namespace dd {

void OrderCredits::apply(const QString& lines, const Params& params, double sign) {
    // The order lines the note lines deliver against; the sum reads only the chosen lines.
    const QString touched =
        QStringLiteral("SELECT ddid FROM shdsp WHERE ddid IS NOT NULL AND ") + lines;
    m_db.exec(QStringLiteral("UPDATE ddD SET 送货数量 = COALESCE(送货数量, 0) + :sign * "
                             "(SELECT COALESCE(SUM(COALESCE(s.数量, 0)), 0) FROM shdsp s "
                             "WHERE s.ddid = ddD.ID AND ") +
                  lines + QStringLiteral(") WHERE ID IN (") + touched + QLatin1Char(')'),
              params + Params{{QStringLiteral("sign"), sign}});
    // 剩余数量 is recomputed from the two columns rather than shifted by the same amount.
    m_db.exec(QStringLiteral("UPDATE ddD SET 剩余数量 = COALESCE(数量, 0) - COALESCE(送货数量, 0) "
                             "WHERE ID IN (") +
                  touched + QLatin1Char(')'),
              params);
    refreshOrders(touched, params);
}

void OrderCredits::refreshOrders(const QString& orderLines, const Params& params) {
    const QString orders =
        QStringLiteral("SELECT 单据编号 FROM ddD WHERE ID IN (%1)").arg(orderLines);
    const QString remaining = QStringLiteral(
        "EXISTS (SELECT 1 FROM ddD r WHERE r.单据编号 = ddM.单据编号 AND "
        "COALESCE(r.数量, 0) - COALESCE(r.送货数量, 0) > 0)");
    const Params status = params + Params{{QStringLiteral("done"), QStringLiteral("送货完成")},
                                          {QStringLiteral("back"), QStringLiteral("已审核")}};
    // An order becomes done only if it has a line with a positive 数量 and nothing is left on any
    // line. An order whose lines all have 数量 0 keeps its status.
    m_db.exec(QStringLiteral("UPDATE ddM SET 状态 = :done WHERE 单据编号 IN (%1) AND "
                             "COALESCE(状态, '') <> :done AND EXISTS (SELECT 1 FROM ddD q WHERE "
                             "q.单据编号 = ddM.单据编号 AND COALESCE(q.数量, 0) > 0) AND NOT %2")
                  .arg(orders, remaining),
              status);
    // Only orders now marked done with something left are reopened. The CASE gives NULL when 审核 is
    // not 已审核.
    m_db.exec(QStringLiteral("UPDATE ddM SET 状态 = %3 WHERE 单据编号 IN (%1) AND 状态 = :done "
                             "AND %2")
                  .arg(orders, remaining, reopenedStatus()),
              status);
}

QString OrderCredits::reopenedStatus() {
    return QStringLiteral("CASE WHEN 审核 = :back THEN :back END");
}

void OrderCredits::creditNote(const QString& number) {
    apply(QStringLiteral("送货单号 = :n"), {{QStringLiteral("n"), number}}, 1);
}

void OrderCredits::reverseNote(const QString& number) {
    apply(QStringLiteral("送货单号 = :n"), {{QStringLiteral("n"), number}}, -1);
}

void OrderCredits::reverseLine(const QString& number, qint64 sid) {
    apply(QStringLiteral("送货单号 = :n AND sid = :sid"),
          {{QStringLiteral("n"), number}, {QStringLiteral("sid"), sid}}, -1);
}

void OrderCredits::adjustLine(qint64 sid, double delta) {
    if (delta == 0) return;
    const QVariant order = m_db.scalar(QStringLiteral("SELECT ddid FROM shdsp WHERE sid = :sid"),
                                       {{QStringLiteral("sid"), sid}});
    // A missing note line, or one without a ddid, credits nothing.
    if (!order.isValid() || order.isNull()) return;
    const Params p = {{QStringLiteral("id"), order}, {QStringLiteral("d"), delta}};
    m_db.exec(QStringLiteral("UPDATE ddD SET 送货数量 = COALESCE(送货数量, 0) + :d WHERE ID = :id"),
              p);
    m_db.exec(QStringLiteral("UPDATE ddD SET 剩余数量 = COALESCE(数量, 0) - COALESCE(送货数量, 0) "
                             "WHERE ID = :id"),
              {p[0]});
    // Passing ":id" as the order-line selection makes the queries read "ID IN (:id)", and only :id
    // is bound.
    refreshOrders(QStringLiteral(":id"), {p[0]});
}

}  // namespace dd
