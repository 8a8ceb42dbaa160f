#pragma once

#include "ReportFilter.h"
#include "ReportScreen.h"

namespace dd {

// "利润统计": the profit of every delivered line for the filter boxes, with the sums of quantity
// and profit. Runs on "确定 &T" (or Enter in a box); exports as "利润统计".
class ProfitScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit ProfitScreen(AppContext& ctx, QWidget* parent = nullptr);

    ReportFilter filter() const;
    bool runReport();
    void exportReport();
};

// "客户账款统计": per customer the amounts delivered, received and owed, with their sums.
class BalancesScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit BalancesScreen(AppContext& ctx, QWidget* parent = nullptr);

    ReportFilter filter() const;
    bool runReport();
    void exportReport();
};

// "库存报警查询": the products below their minimum ("低于下限&D") or above their maximum
// ("高于上限&C"); nothing is listed before one of them is pressed.
class StockAlarmScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit StockAlarmScreen(AppContext& ctx, QWidget* parent = nullptr);

    // The report name of the list shown ("低于库存下限产品"), empty before any.
    QString reportName() const { return m_name; }
    void showBelow();
    void showAbove();
    void exportReport();

private:
    void showKind(int kind);
    QString m_name;
};

}  // namespace dd
