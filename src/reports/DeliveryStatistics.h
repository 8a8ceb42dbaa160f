#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "ReportFilter.h"
#include "data/Database.h"
#include "records/RecordSearch.h"

namespace dd {

// The eight summary reports of the statistics screen ("送货统计报表"): delivered quantities and
// amounts of the notes summed by customer, vehicle plate, salesman, month or product, optionally
// split by month. Every group value comes out in the column 客户名称; the month is the text
// "2026-01" (year and month, so two Januaries stay apart). Voided notes are left out; the date
// boxes limit every report when both are filled.
class DeliveryStatistics {
public:
    enum class Kind {
        CustomerMonth,
        Customer,
        PlateMonth,
        Plate,
        SalesmanMonth,
        Salesman,
        Month,
        Product
    };

    explicit DeliveryStatistics(Database& db) : m_db(db) {}

    // In the order of the report menu.
    static QList<Kind> kinds();
    // "送货统计报表(客户、月份)": the report type, title of the chart and of the export.
    static QString title(Kind kind);
    static std::optional<Kind> fromTitle(const QString& title);
    // The command line's names: customer, customer-month, plate, plate-month, salesman,
    // salesman-month, month, product.
    static QString cliName(Kind kind);
    static std::optional<Kind> fromCliName(const QString& name);
    static bool monthly(Kind kind);
    // The caption of the group column 客户名称 ("客户名称", "送货车牌", "业务员", "产品名称"),
    // empty for the month report, which has no group column.
    static QString groupCaption(Kind kind);
    // The columns the report's rows carry, in grid order.
    static QStringList fields(Kind kind);

    // The report's statement for the filter boxes: the dates and the one box the report takes
    // (customer, plate, salesman or product), the box's text bound as typed ("%" matches any
    // text; part of a name matches nothing). Refused when a filled date box holds no day.
    Outcome<ListStatement> statement(Kind kind, const ReportFilter& filter) const;

    // The title line of the screen and the chart: the report type, the period and the box the
    // report was limited by ("送货统计报表(客户)  2026-01-01 至 2026-01-31  客户名称: 甲%").
    static QString titleLine(Kind kind, const ReportFilter& filter);

private:
    Database& m_db;
};

}  // namespace dd
