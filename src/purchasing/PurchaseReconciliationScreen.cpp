/*
 * A ReportScreen subclass that lays out four filter boxes and four buttons for the purchase
 * reconciliation report. It hands the filter to PurchaseReconciliation for querying, export and
 * printing. The filter is read fresh from the boxes on every use, so runReport, printStatement and
 * the drop-down source all see what is typed now. printStatement runs the grid query before
 * preparing the print, so a bad filter is reported by the grid run and nothing is printed.
 */
#include "PurchaseReconciliationScreen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "report/Report.h"
#include "reports/ReportFilter.h"
#include "widgets/DataGrid.h"
#include "widgets/FilterBox.h"
#include "widgets/MessageBoxes.h"

namespace dd {

namespace {

// Keys of the filter boxes. They are used both to lay the boxes out and to read them back in
// filter() and in the value source.
const QString kFrom = QStringLiteral("日期从");
const QString kTo = QStringLiteral("日期到");
const QString kSupplier = QStringLiteral("供应商");
const QString kProduct = QStringLiteral("产品名称");

}  // namespace

PurchaseReconciliationScreen::PurchaseReconciliationScreen(AppContext& ctx, QWidget* parent)
    : ReportScreen(ctx, PurchaseReconciliation::title(), parent) {
    setObjectName(QStringLiteral("purchaseReconciliationScreen"));
    // Only the two list boxes ask for values. Any field other than the supplier box gets product
    // names.
    setValueSource([](Database& db, const QString& field) {
        PurchaseReconciliation r(db);
        return field == kSupplier ? r.supplierChoices() : r.productChoices();
    });
    auto* top = new QVBoxLayout(m_top);
    top->setContentsMargins(0, 0, 0, 0);
    auto* boxes = new QGridLayout;
    // The date boxes default to the thirty days before today up to today, taken from the context's
    // clock.
    const QDate today = ctx.clock.today();
    const int calendar = int(FilterBox::Kind::Calendar);
    const int list = int(FilterBox::Kind::List);
    // Enter in any box runs the report, just like the 确定 button.
    layFilters(boxes,
               {{kFrom, QStringLiteral("日期 从："), calendar, today.addDays(-30)},
                {kTo, QStringLiteral("到："), calendar, today},
                {kSupplier, QStringLiteral("供应商："), list},
                {kProduct, QStringLiteral("产品名称："), list}},
               [this] { runReport(); });
    top->addLayout(boxes);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton(QStringLiteral("确定 &T"), [this] { runReport(); }));
    buttons->addWidget(addButton(QStringLiteral("导出Excel"), [this] { exportReport(); }));
    buttons->addWidget(addButton(QStringLiteral("打印对账单&P"), [this] { printStatement(); }));
    buttons->addWidget(addButton(QStringLiteral("关闭 &X"), [this] { close(); }));
    buttons->addStretch(1);
    top->addLayout(buttons);
    m_grid->setColumns(PurchaseReconciliation::fields());
    resize(1280, 680);
}

void PurchaseReconciliationScreen::open(AppContext& ctx, QWidget* parent) {
    showModeless<PurchaseReconciliationScreen>(ctx, parent);
}

PurchaseFilter PurchaseReconciliationScreen::filter() const {
    PurchaseFilter f;
    f.dateFrom = filterBox(kFrom)->text();
    f.dateTo = filterBox(kTo)->text();
    f.supplier = filterBox(kSupplier)->text();
    f.product = filterBox(kProduct)->text();
    return f;
}

bool PurchaseReconciliationScreen::runReport() {
    const PurchaseFilter f = filter();
    // The period only decorates the title line here. A bad date still reaches statement below,
    // whose refusal is passed into run.
    const auto period = ReportPeriod::read(f.dateFrom, f.dateTo, kFrom);
    QString line = PurchaseReconciliation::title();
    if (period) line += QStringLiteral("  ") + period->text();
    if (!f.supplier.isEmpty()) line += QStringLiteral("  供应商: ") + f.supplier;
    if (!f.product.isEmpty()) line += QStringLiteral("  产品名称: ") + f.product;
    // Renames the 折扣 column heading to 折扣% and puts 合计： in the 单位 column of the footer. If run
    // fails, the widths are left untouched.
    if (!run(PurchaseReconciliation(m_ctx.db).statement(f), line, PurchaseReconciliation::fields(),
             {{QStringLiteral("折扣"), QStringLiteral("折扣%")}}, QStringLiteral("合计："),
             QStringLiteral("单位")))
        return false;
    // Sixteen columns in view at 1366 pixels.
    static const QList<std::pair<QString, int>> widths = {
        {QStringLiteral("日期"), 84},    {QStringLiteral("单据编号"), 104},
        {QStringLiteral("供应商"), 130}, {QStringLiteral("仓库名称"), 70},
        {QStringLiteral("工号"), 50},    {QStringLiteral("商品编号"), 84},
        {QStringLiteral("名称"), 120},   {QStringLiteral("规格型号"), 80},
        {QStringLiteral("单位"), 50},    {QStringLiteral("数量"), 64},
        {QStringLiteral("进价"), 64},    {QStringLiteral("折扣"), 50},
        {QStringLiteral("金额"), 84},    {QStringLiteral("类别"), 60},
        {QStringLiteral("产地"), 60},    {QStringLiteral("备注"), 90}};
    // The widths add up to 1244 pixels, which leaves 122 of the 1366 for the grid's frame and
    // scroll bar.
    setColumnWidths(widths);
    return true;
}

void PurchaseReconciliationScreen::exportReport() {
    exportShown(PurchaseReconciliation::exportTitle());
}

// Runs the grid query first; if that fails, nothing is prepared. guarded wraps the prepare call,
// and filled holds its outcome once guarded returns true.
bool PurchaseReconciliationScreen::printStatement() {
    if (!runReport()) return false;
    std::optional<Outcome<report::Report>> filled;
    if (!guarded(
            [&] { filled = PurchaseReconciliation(m_ctx.db).prepare(m_ctx.dataFolder, filter()); }))
        return false;
    // A refusal, such as a template file that cannot be read, is shown and no preview opens.
    if (!filled->ok()) {
        MessageBoxes::show(this, filled->refusal());
        return false;
    }
    preview(filled->value());
    return true;
}

}  // namespace dd
