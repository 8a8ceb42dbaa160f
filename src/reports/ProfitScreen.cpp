/*
 * Three report screens built on ReportScreen. Each constructor puts its filter boxes and buttons
 * into m_top and sets the grid's columns, so headings show before any run. The profit and balance
 * screens read their boxes into a ReportFilter, build the statement and pass it to run() with a
 * title line. The stock alarm screen has no boxes: each of its two buttons runs one alarm kind and
 * remembers the kind's report name, which export then uses.
 */
#include "ProfitScreen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "CustomerBalances.h"
#include "Profit.h"
#include "StockAlarm.h"
#include "widgets/DataGrid.h"
#include "widgets/FilterBox.h"

namespace dd {

// ---- ProfitScreen --------------------------------------------------------------------------

ProfitScreen::ProfitScreen(AppContext& ctx, QWidget* parent)
    : ReportScreen(ctx, Profit::title(), parent) {
    setObjectName(QStringLiteral("profitScreen"));
    auto* top = new QVBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    auto* boxes = new QGridLayout;
    // The period boxes start at the thirty days up to today.
    const QDate today = ctx.clock.today();
    const int calendar = int(FilterBox::Kind::Calendar);
    const int list = int(FilterBox::Kind::List);
    // Each entry gives the box name, its label, its kind and, for calendars, a starting day. Enter
    // in any box reruns the report.
    layFilters(
        boxes,
        {{QStringLiteral("日期从"), QStringLiteral("日期从："), calendar, today.addDays(-30)},
         {QStringLiteral("日期到"), QStringLiteral("到："), calendar, today},
         {QStringLiteral("客户名称"), QStringLiteral("客户："), list},
         {QStringLiteral("送货车牌"), QStringLiteral("车牌："), list},
         {QStringLiteral("状态"), QStringLiteral("状态："), list},
         {QStringLiteral("业务员"), QStringLiteral("业务员："), list}},
        [this] { runReport(); });
    top->addLayout(boxes);
    auto* hint = new QLabel(Profit::hint(), m_top);
    hint->setStyleSheet(QStringLiteral("color: #0000c0;"));
    top->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton(QStringLiteral("确定 &T"), [this] { runReport(); }));
    buttons->addWidget(addButton(QStringLiteral("导出 &Excel"), [this] { exportReport(); }));
    buttons->addWidget(addButton(QStringLiteral("关闭 &X"), [this] { close(); }));
    buttons->addStretch(1);
    top->addLayout(buttons);
    m_grid->setColumns(Profit::fields());
    resize(1200, 680);
}

// The names looked up here must be the ones laid out in the constructor.
ReportFilter ProfitScreen::filter() const {
    ReportFilter f;
    f.dateFrom = filterBox(QStringLiteral("日期从"))->text();
    f.dateTo = filterBox(QStringLiteral("日期到"))->text();
    f.customer = filterBox(QStringLiteral("客户名称"))->text();
    f.plate = filterBox(QStringLiteral("送货车牌"))->text();
    f.status = filterBox(QStringLiteral("状态"))->text();
    f.salesman = filterBox(QStringLiteral("业务员"))->text();
    return f;
}

bool ProfitScreen::runReport() {
    const ReportFilter f = filter();
    // The period is read again only for the title line. An unreadable date leaves the period text
    // empty, while the statement's own refusal goes to run().
    const auto period = ReportPeriod::read(f.dateFrom, f.dateTo, QStringLiteral("日期从"));
    const QString line =
        Profit::title() + QStringLiteral("  ") + (period ? period->text() : QString());
    // The grid shows 日期2 as 日期 and 折扣 as 折扣%. When run() fails, the widths below are left
    // untouched.
    if (!run(Profit(m_ctx.db).statement(f), line, Profit::fields(),
             {{QStringLiteral("日期2"), QStringLiteral("日期")},
              {QStringLiteral("折扣"), QStringLiteral("折扣%")}},
             QStringLiteral("合计:"), QStringLiteral("名称")))
        return false;
    // Thirteen columns on one screen, the profit and its sum in view at 1366 pixels.
    static const QList<std::pair<QString, int>> widths = {
        {QStringLiteral("日期2"), 86},     {QStringLiteral("送货单号"), 100},
        {QStringLiteral("客户名称"), 170}, {QStringLiteral("送货车牌"), 80},
        {QStringLiteral("业务员"), 64},    {QStringLiteral("状态"), 64},
        {QStringLiteral("商品编号"), 90},  {QStringLiteral("名称"), 150},
        {QStringLiteral("数量"), 70},      {QStringLiteral("进价"), 70},
        {QStringLiteral("售价"), 70},      {QStringLiteral("折扣"), 56},
        {QStringLiteral("利润"), 100}};
    // Widths are set only after a successful run.
    setColumnWidths(widths);
    return true;
}

void ProfitScreen::exportReport() {
    exportShown(Profit::title());
}

// ---- BalancesScreen ------------------------------------------------------------------------

BalancesScreen::BalancesScreen(AppContext& ctx, QWidget* parent)
    : ReportScreen(ctx, CustomerBalances::title(), parent) {
    setObjectName(QStringLiteral("balancesScreen"));
    auto* top = new QVBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    auto* boxes = new QGridLayout;
    const QDate today = ctx.clock.today();
    layFilters(
        boxes,
        {{QStringLiteral("日期从"), QStringLiteral("日期从"), int(FilterBox::Kind::Calendar),
          today.addDays(-30)},
         {QStringLiteral("日期到"), QStringLiteral("到"), int(FilterBox::Kind::Calendar), today},
         {QStringLiteral("客户名称"), QStringLiteral("客户"), int(FilterBox::Kind::List)}},
        [this] { runReport(); });
    top->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton(QStringLiteral("确定 &T"), [this] { runReport(); }));
    buttons->addWidget(addButton(QStringLiteral("导出 &Excel"), [this] { exportReport(); }));
    buttons->addWidget(addButton(QStringLiteral("关闭 &X"), [this] { close(); }));
    buttons->addStretch(1);
    top->addLayout(buttons);
    m_grid->setColumns(CustomerBalances::fields());
    resize(900, 640);
}

// Only the date and customer boxes are read; the other filter fields stay at their defaults.
ReportFilter BalancesScreen::filter() const {
    ReportFilter f;
    f.dateFrom = filterBox(QStringLiteral("日期从"))->text();
    f.dateTo = filterBox(QStringLiteral("日期到"))->text();
    f.customer = filterBox(QStringLiteral("客户名称"))->text();
    return f;
}

bool BalancesScreen::runReport() {
    const ReportFilter f = filter();
    const auto period = ReportPeriod::read(f.dateFrom, f.dateTo, QStringLiteral("日期从"));
    const QString line =
        CustomerBalances::title() + QStringLiteral("  ") + (period ? period->text() : QString());
    // No caption renames for this report.
    return run(CustomerBalances(m_ctx.db).statement(f), line, CustomerBalances::fields(), {},
               QStringLiteral("合计"), QStringLiteral("客户名称"));
}

void BalancesScreen::exportReport() {
    // The export uses a title of its own, not the screen title.
    exportShown(CustomerBalances::exportTitle());
}

// ---- StockAlarmScreen ----------------------------------------------------------------------

StockAlarmScreen::StockAlarmScreen(AppContext& ctx, QWidget* parent)
    : ReportScreen(ctx, StockAlarm::title(), parent) {
    setObjectName(QStringLiteral("stockAlarmScreen"));
    // The buttons sit directly in m_top, since this screen has no filter boxes.
    auto* buttons = new QHBoxLayout(m_top);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(addButton(QStringLiteral("低于下限&D"), [this] { showBelow(); }));
    buttons->addWidget(addButton(QStringLiteral("高于上限&C"), [this] { showAbove(); }));
    buttons->addWidget(addButton(QStringLiteral("导出&Excel "), [this] { exportReport(); }));
    buttons->addWidget(addButton(QStringLiteral("关闭 &X"), [this] { close(); }));
    buttons->addStretch(1);
    m_grid->setColumns(StockAlarm::fields());
    resize(1100, 640);
}

void StockAlarmScreen::showBelow() {
    showKind(int(StockAlarm::Kind::BelowMinimum));
}

void StockAlarmScreen::showAbove() {
    showKind(int(StockAlarm::Kind::AboveMaximum));
}

// The int is cast back to StockAlarm::Kind. If guarded() reports a failure, the list and m_name
// stay as they were.
void StockAlarmScreen::showKind(int kind) {
    const auto k = StockAlarm::Kind(kind);
    StockAlarm alarm(m_ctx.db);
    bool costShown = true;
    if (!guarded([&] { costShown = alarm.showsCostPrice(m_ctx.session); })) return;
    // The name is set before run(), so it already names the new kind even if run() then fails.
    m_name = StockAlarm::reportName(k);
    if (!run(alarm.statement(k), m_name, StockAlarm::fields(),
             {{QStringLiteral("折扣"), QStringLiteral("折扣(%)")}}, QString(), QString()))
        return;
    // Only the limit column of the kind asked for is shown, and 进价 is hidden when the session is
    // not shown cost prices.
    setFieldVisible(QStringLiteral("库存下限"), k == StockAlarm::Kind::BelowMinimum);
    setFieldVisible(QStringLiteral("库存上限"), k == StockAlarm::Kind::AboveMaximum);
    setFieldVisible(QStringLiteral("进价"), costShown);
}

void StockAlarmScreen::exportReport() {
    // Nothing is exported before either button has been pressed.
    if (m_name.isEmpty()) return;
    exportShown(m_name);
}

}  // namespace dd
