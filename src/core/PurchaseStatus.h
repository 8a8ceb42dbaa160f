#pragma once

#include <QString>

namespace dd {

// The status words of a purchase document (purM.状态): empty while open, "已更新" once its
// quantities are booked into stock. "已过账" is an older word for the same state that documents
// from earlier installations may carry. A document in either state is closed: its header and lines
// stay as booked, corrections are made with a new document.
struct PurchaseStatus {
    static QString posted() { return QStringLiteral("已更新"); }
    static QString postedEarlier() { return QStringLiteral("已过账"); }
    static bool isClosed(const QString& status) {
        const QString s = status.trimmed();
        return s == posted() || s == postedEarlier();
    }
    // The refusals of a closed document.
    static QString noMoreProducts() { return QStringLiteral("进货单已经过账，不能再增加商品!"); }
    static QString noLineDeletion() { return QStringLiteral("进货货品已经过账,不能删除!"); }
    static QString noChanges() { return QStringLiteral("进货单已经过账，不能再修改!"); }
};

}  // namespace dd
