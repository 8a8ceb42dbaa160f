#pragma once

#include <QStringList>

#include "ReportFilter.h"
#include "data/Database.h"
#include "records/RecordSearch.h"

namespace dd {

// "利润统计": the gross profit of every delivered line against the product's cost price,
// 数量 × (售价 × 折扣 / 100 − 进价), a line without 折扣 at its full price. A line whose product is
// not in the catalogue (or has no cost price) has no profit and adds nothing to the sum. Voided
// notes are left out.
class Profit {
public:
    explicit Profit(Database& db) : m_db(db) {}

    static QString title() { return QStringLiteral("利润统计"); }
    // Grid columns in order.
    static QStringList fields();
    static QString hint() {
        return QStringLiteral(
            "不选择条件则查询所有出货利润，查询条件可以按要求增减，不要的查询条件清空即可。");
    }

    // The lines for the date, customer, plate, status and salesman boxes; each text box finds
    // the notes whose value contains its text. Refused when a filled date box holds no day.
    Outcome<ListStatement> statement(const ReportFilter& filter) const;

private:
    Database& m_db;
};

}  // namespace dd
