/*
 * Window of the overdue-orders report, built on ReportScreen. The constructor lays out the two
 * date boxes, the customer box, three buttons and the grid columns. runReport() reads the boxes
 * into an OverdueFilter, builds the title line and the changed captions, and hands the statement
 * of OverdueOrders to run() before setting the column widths. The customer drop-down is fed
 * through setValueSource, and exportReport() saves what the grid shows under the report's title.
 */
#include "OverdueOrdersScreen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "reports/ReportFilter.h"
#include "widgets/DataGrid.h"
#include "widgets/FilterBox.h"

namespace dd {

namespace {

const QString kFrom = QStringLiteral("日期从");
const QString kTo = QStringLiteral("日期到");
const QString kCustomer = QStringLiteral("客户名称");

}  // namespace

OverdueOrdersScreen::OverdueOrdersScreen(AppContext& ctx, QWidget* parent)
    : ReportScreen(ctx, OverdueOrders::title(), parent) {
    setObjectName(QStringLiteral("overdueOrdersScreen"));
    // The drop-down source ignores its text argument and builds a new OverdueOrders on the given
    // database for each call.
    setValueSource(
        [](Database& db, const QString&) { return OverdueOrders(db).customerChoices(); });
    auto* top = new QVBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    auto* boxes = new QGridLayout;
    const QDate today = ctx.clock.today();
    const int calendar = int(FilterBox::Kind::Calendar);
    const int list = int(FilterBox::Kind::List);
    // The from box starts thirty days before the clock's today and the to box at today; Enter in
    // any box reruns the report.
    layFilters(boxes,
               {{kFrom, QStringLiteral("日期 从："), calendar, today.addDays(-30)},
                {kTo, QStringLiteral("到："), calendar, today},
                {kCustomer, QStringLiteral("客户名称："), list}},
               [this] { runReport(); });
    top->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    // The "&" marks the keyboard mnemonic, so Alt+T runs, Alt+E exports and Alt+X closes.
    buttons->addWidget(addButton(QStringLiteral("确定&T"), [this] { runReport(); }));
    buttons->addWidget(addButton(QStringLiteral("导出&EXCEL"), [this] { exportReport(); }));
    buttons->addWidget(addButton(QStringLiteral("关闭&X"), [this] { close(); }));
    buttons->addStretch(1);
    top->addLayout(buttons);
    m_grid->setColumns(OverdueOrders::fields());
    resize(1000, 640);
}

void OverdueOrdersScreen::open(AppContext& ctx, QWidget* parent) {
    showModeless<OverdueOrdersScreen>(ctx, parent);
}

void OverdueOrdersScreen::showEvent(QShowEvent* event) {
    ReportScreen::showEvent(event);
    // Every showing lists the orders as they are now.
    runReport();
}

OverdueFilter OverdueOrdersScreen::filter() const {
    OverdueFilter f;
    f.dateFrom = filterBox(kFrom)->text();
    f.dateTo = filterBox(kTo)->text();
    f.customer = filterBox(kCustomer)->text();
    return f;
}

bool OverdueOrdersScreen::runReport() {
    const OverdueFilter f = filter();
    // Used only for the title line: a refused period leaves the dates off the line, while the
    // refusal itself comes back through statement() inside run().
    const auto period = ReportPeriod::read(f.dateFrom, f.dateTo, kFrom);
    QString line = OverdueOrders::title();
    if (period) line += QStringLiteral("  ") + period->text();
    if (!f.customer.isEmpty()) line += QStringLiteral("  客户名称: ") + f.customer;
    // Only fields whose caption differs are passed, so the map holds 单据编号 → 订单编号 and 实际完成时间 →
    // 实际完成日期.
    QHash<QString, QString> captions;
    for (const QString& field : OverdueOrders::fields())
        if (OverdueOrders::caption(field) != field)
            captions.insert(field, OverdueOrders::caption(field));
    // When run() returns false the method returns before the widths are set, so the grid keeps the
    // widths it had.
    if (!run(OverdueOrders(m_ctx.db).statement(f), line, OverdueOrders::fields(), captions,
             QStringLiteral("合计："), QStringLiteral("日期")))
        return false;
    // Widths are matched by field name and are set again after each successful run.
    static const QList<std::pair<QString, int>> widths = {
        {QStringLiteral("日期"), 100},         {QStringLiteral("单据编号"), 130},
        {QStringLiteral("客户名称"), 200},     {QStringLiteral("城市"), 90},
        {QStringLiteral("计划完成日期"), 110}, {QStringLiteral("实际完成时间"), 110},
        {QStringLiteral("误期天数"), 80}};
    setColumnWidths(widths);
    return true;
}

void OverdueOrdersScreen::exportReport() {
    exportShown(OverdueOrders::title());
}

}  // namespace dd
