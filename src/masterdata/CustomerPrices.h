#pragma once

#include <QString>

namespace dd {

// Which price a customer pays for a product: the customer's own price (`khdj`, by the customer's
// name) where one is set, else the catalogue price. Of several price rows for one customer and
// product the last one entered counts; a row still waiting for its price (added by the customer
// picker, price not typed yet) does not.
class CustomerPrices {
public:
    // A LEFT JOIN that gives, for the products of `spAlias`, the columns cp.客户价格 and
    // cp.客户名称 of the customer bound to the parameter `param` (NULL where none applies).
    static QString join(const QString& spAlias = QStringLiteral("sp"),
                        const QString& param = QStringLiteral("kmc"));
    // The price the customer pays, as an expression over the join.
    static QString priceExpression(const QString& spAlias = QStringLiteral("sp"));
};

}  // namespace dd
