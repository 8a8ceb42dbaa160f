/*
 * Builds SQL text for the customer price lookup: join() supplies the cp columns that
 * priceExpression() reads, so a query using the expression must include the join.
 */
#include "CustomerPrices.h"

namespace dd {

QString CustomerPrices::join(const QString& spAlias, const QString& param) {
    // Of the rows that have a price, NOT EXISTS keeps only the one with the highest khdjid: rows 5
    // at 10, 7 at 12 and 9 with NULL give 12.
    return QStringLiteral(
               "LEFT JOIN (SELECT k.商品编号 AS 商品编号, k.客户价格 AS 客户价格, "
               "k.客户名称 AS 客户名称 FROM khdj k WHERE k.客户名称 = :%2 AND k.客户价格 IS NOT "
               "NULL AND NOT EXISTS (SELECT 1 FROM khdj k2 WHERE k2.客户名称 = k.客户名称 AND "
               "k2.商品编号 = k.商品编号 AND k2.客户价格 IS NOT NULL AND k2.khdjid > k.khdjid)) "
               "cp ON cp.商品编号 = %1.商品编号")
        .arg(spAlias, param);
}

QString CustomerPrices::priceExpression(const QString& spAlias) {
    return QStringLiteral("CASE WHEN cp.客户价格 IS NULL THEN %1.售价 ELSE cp.客户价格 END")
        .arg(spAlias);
}

}  // namespace dd
