/*
 * Opens the report screens, reusing the direct child of each screen type under the parent. The
 * statistics screen runs modally through exec(); the others go through ReportScreen::showModeless.
 */
#include "ReportLaunchers.h"

#include <QWidget>

#include "ProfitScreen.h"
#include "StatisticsScreen.h"

namespace dd {

namespace {

template <typename Screen>
Screen* screenOf(AppContext& ctx, QWidget* parent) {
    // Only direct children count, so a screen of this type deeper in the parent's tree is not
    // reused.
    auto* s = parent->findChild<Screen*>(QString(), Qt::FindDirectChildrenOnly);
    return s ? s : new Screen(ctx, parent);
}

}  // namespace

void ReportLaunchers::openStatistics(AppContext& ctx, QWidget* parent, const QString& reportType) {
    StatisticsScreen* s = screenOf<StatisticsScreen>(ctx, parent);
    s->chooseReport(reportType);
    s->setWindowState(s->windowState() | Qt::WindowMaximized);
    s->exec();
}

void ReportLaunchers::openProfit(AppContext& ctx, QWidget* parent) {
    ReportScreen::showModeless<ProfitScreen>(ctx, parent);
}

void ReportLaunchers::openBalances(AppContext& ctx, QWidget* parent) {
    ReportScreen::showModeless<BalancesScreen>(ctx, parent);
}

void ReportLaunchers::openStockAlarm(AppContext& ctx, QWidget* parent) {
    ReportScreen::showModeless<StockAlarmScreen>(ctx, parent);
}

}  // namespace dd
