#pragma once

#include <QString>
#include <QStringList>

#include "data/Database.h"
#include "data/Refusal.h"
#include "records/RecordSearch.h"

namespace dd {

// The filter boxes of "订单误期天数", as typed.
struct OverdueFilter {
    QString dateFrom;  // 日期 从
    QString dateTo;    // 到
    QString customer;  // 客户名称: compared with LIKE as typed, "%" and "_" being wildcards
};

// "订单误期天数": orders with their planned and actual completion dates and the days by which
// completion was late (negative when early, empty while either date is missing), newest first.
// A date condition on the order date applies only when both date boxes hold a day.
class OverdueOrders {
public:
    explicit OverdueOrders(Database& db) : m_db(db) {}

    static QString title() { return QStringLiteral("订单误期天数"); }
    // Grid columns in order, and the titles the grid and the export give them.
    static const QStringList& fields();
    static QString caption(const QString& field);

    // Refused when a filled date box does not hold a day.
    Outcome<ListStatement> statement(const OverdueFilter& filter) const;

    // The customer drop-down: the distinct customers of the delivery notes.
    QStringList customerChoices();

private:
    Database& m_db;
};

}  // namespace dd
