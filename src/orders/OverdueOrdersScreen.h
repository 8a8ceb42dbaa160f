#pragma once

#include "OverdueOrders.h"
#include "reports/ReportScreen.h"

namespace dd {

// "订单误期天数": orders with their planned and actual completion dates and the days they were
// late, newest first. Runs on every showing and on "确定&T" (or Enter in a box); the date boxes
// start empty, so the first showing lists every order. Exports as "订单误期天数".
class OverdueOrdersScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit OverdueOrdersScreen(AppContext& ctx, QWidget* parent = nullptr);

    // The main window's label: one screen, kept for the run, shown without blocking the window.
    static void open(AppContext& ctx, QWidget* parent);

    OverdueFilter filter() const;
    bool runReport();
    void exportReport();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace dd
