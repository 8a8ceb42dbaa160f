#pragma once

#include <QString>

#include "data/AppContext.h"

class QWidget;

namespace dd {

// Opening the report screens from the main window's "统计报表" tab. Each screen is made once, as
// a child of `parent`, and kept for the run.
class ReportLaunchers {
public:
    // Chooses the report (a summary report's title, or "送货对账单"), runs it and shows the
    // statistics screen modally, maximised.
    static void openStatistics(AppContext& ctx, QWidget* parent, const QString& reportType);
    // The modeless screens.
    static void openProfit(AppContext& ctx, QWidget* parent);
    static void openBalances(AppContext& ctx, QWidget* parent);
    static void openStockAlarm(AppContext& ctx, QWidget* parent);
};

}  // namespace dd
