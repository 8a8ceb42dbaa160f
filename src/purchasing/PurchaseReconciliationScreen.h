#pragma once

#include "PurchaseReconciliation.h"
#include "reports/ReportScreen.h"

namespace dd {

// "进货对账报表": the purchase lines of a period, a supplier and a product name, with their
// documents, to check against the supplier's bill. Runs on "确定 &T" (or Enter in a box), exports
// as "进货对账表" and prints the reconciliation statement from the data folder's template.
class PurchaseReconciliationScreen : public ReportScreen {
    Q_OBJECT
public:
    explicit PurchaseReconciliationScreen(AppContext& ctx, QWidget* parent = nullptr);

    // The main window's label: one screen, kept for the run, shown without blocking the window.
    static void open(AppContext& ctx, QWidget* parent);

    PurchaseFilter filter() const;
    bool runReport();
    void exportReport();
    // "打印对账单&P": runs the query and shows the filled statement in the print preview.
    bool printStatement();
};

}  // namespace dd
