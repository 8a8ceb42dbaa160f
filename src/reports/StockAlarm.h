#pragma once

#include <QStringList>

#include "data/Database.h"
#include "data/Session.h"
#include "records/RecordSearch.h"

namespace dd {

// "库存报警查询": the products whose stock is below their minimum or above their maximum. A
// product without a stock or without the limit is never listed.
class StockAlarm {
public:
    enum class Kind { BelowMinimum, AboveMaximum };

    explicit StockAlarm(Database& db) : m_db(db) {}

    static QString title() { return QStringLiteral("库存报警查询"); }
    // "低于库存下限产品" / "高于库存上限产品": the report name, title of the export.
    static QString reportName(Kind kind);
    // Grid columns in order (the screen shows the limit the list is about and hides the other).
    static QStringList fields();

    ListStatement statement(Kind kind) const;

    // The cost price is shown unless the setting 不显示单价 hides it from this user (as in the
    // product catalogue).
    bool showsCostPrice(const Session& session) const;

private:
    Database& m_db;
};

}  // namespace dd
