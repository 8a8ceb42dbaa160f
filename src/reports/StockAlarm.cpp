/*
 * Builds the stock alarm report on table sp. statement() selects the fields() columns where stock
 * is below the minimum or above the maximum, sorted by category, with empty categories first, and
 * then by product number. It fetches every row at once.
 */
#include "StockAlarm.h"

#include "admin/Rights.h"
#include "data/Settings.h"

namespace dd {

QString StockAlarm::reportName(Kind kind) {
    return kind == Kind::BelowMinimum ? QStringLiteral("低于库存下限产品")
                                      : QStringLiteral("高于库存上限产品");
}

QStringList StockAlarm::fields() {
    return {QStringLiteral("商品编号"), QStringLiteral("名称"),     QStringLiteral("单位"),
            QStringLiteral("库存"),     QStringLiteral("库存下限"), QStringLiteral("库存上限"),
            QStringLiteral("售价"),     QStringLiteral("进价"),     QStringLiteral("折扣"),
            QStringLiteral("规格型号"), QStringLiteral("类别"),     QStringLiteral("产地")};
}

ListStatement StockAlarm::statement(Kind kind) const {
    ListStatement s;
    s.select = QStringLiteral("SELECT ") + fields().join(QStringLiteral(", ")) +
               QStringLiteral(" FROM sp WHERE ") +
               (kind == Kind::BelowMinimum ? QStringLiteral("库存 < 库存下限")
                                           : QStringLiteral("库存 > 库存上限"));
    s.orderBy = QStringLiteral("类别 NULLS FIRST, 商品编号");
    s.fetchAll = true;
    return s;
}

bool StockAlarm::showsCostPrice(const Session& session) const {
    // The cost price is shown when the 不显示单价 flag is off, or when it is on and the session is
    // allowed SeeCostPrices.
    return !Settings(m_db).flag(QStringLiteral("不显示单价")) ||
           Rights::allows(session, Action::SeeCostPrices);
}

}  // namespace dd
