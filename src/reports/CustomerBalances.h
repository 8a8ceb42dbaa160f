#pragma once

#include <QStringList>

#include "ReportFilter.h"
#include "data/Database.h"
#include "records/RecordSearch.h"

namespace dd {

// "客户账款统计": per customer, the amounts delivered (总金额), received (已收金额) and owed
// (欠款金额) over the notes, voided notes left out. Empty values add nothing (a paid note has no
// owed amount).
class CustomerBalances {
public:
    explicit CustomerBalances(Database& db) : m_db(db) {}

    static QString title() { return QStringLiteral("客户账款统计"); }
    static QString exportTitle() { return QStringLiteral("客户账款统计表"); }
    static QStringList fields() {
        return {QStringLiteral("客户名称"), QStringLiteral("总金额"), QStringLiteral("已收金额"),
                QStringLiteral("欠款金额")};
    }

    // The sums for the date and customer boxes; the customer box's text is bound as typed ("%"
    // matches any name, part of a name matches nothing). Refused when a filled date box holds no
    // day.
    Outcome<ListStatement> statement(const ReportFilter& filter) const;

private:
    Database& m_db;
};

}  // namespace dd
