/*
 * Opens the desk's two modal pickers. Each function checks that the desk has a customer and builds
 * a picker for it on the stack. It fills a PickerDialog::Config whose callbacks reach the picker
 * by reference, runs the dialog, then returns focus to the quick entry box. Those references hold
 * because exec blocks until the dialog closes, and the picker is declared before the dialog in the
 * same scope. connectTo wires the desk's buttons and its request signal to these functions.
 */
#include "DeliveryPickerDialogs.h"

#include <QLineEdit>
#include <QPushButton>

#include "desk/DeliveryPickers.h"
#include "desk/DeskPage.h"
#include "masterdata/BasicLists.h"
#include "masterdata/PickerDialog.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

namespace dd {

namespace {

// A customer counts as chosen when the desk shows a name; otherwise the desk gets a warning and
// the caller returns without opening a picker.
bool hasCustomer(DeskPage* desk) {
    if (!desk->customerName().isEmpty()) return true;
    MessageBoxes::warning(desk, QStringLiteral("请先选择客户!"));
    return false;
}

void backToQuickEntry(DeskPage* desk) {
    desk->quickEntryBox()->setFocus();
}

}  // namespace

void DeliveryPickerDialogs::products(AppContext& ctx, DeskPage* desk) {
    if (!hasCustomer(desk)) return;
    DeliveryProductPicker picker(ctx.db, desk->customerName(), desk->customerPsid());
    PickerDialog::Config config;
    config.title = QStringLiteral("选择送货产品");
    config.searchLabel = QStringLiteral("查找");
    config.columns = {{QStringLiteral("商品编号"), {}, 110},
                      {QStringLiteral("名称"), {}, 180},
                      {QStringLiteral("类别"), QStringLiteral("高度"), 60},
                      {QStringLiteral("规格型号"), QStringLiteral("柱数"), 70},
                      {QStringLiteral("单位"), {}, 50},
                      {QStringLiteral("售价"), QStringLiteral("单价"), 70},
                      {QStringLiteral("客户名称"), {}, 120},
                      {QStringLiteral("备注"), {}, 100}};
    // Turns the picker's line count into the confirmation text; a refusal, such as nothing ticked,
    // is passed on unchanged.
    config.confirm = [&picker]() -> Outcome<QString> {
        const Outcome<int> r = picker.confirm();
        if (!r) return r.refusal();
        return DeliveryProductPicker::confirmation();
    };
    // Called by the dialog after a confirm has added lines, so the desk's list shows them.
    config.added = [desk] { desk->reloadList(); };
    PickerDialog dialog(ctx, picker.list(), std::move(config), desk);
    dialog.exec();
    backToQuickEntry(desk);
}

void DeliveryPickerDialogs::orderLines(AppContext& ctx, DeskPage* desk) {
    if (!hasCustomer(desk)) return;
    OrderLinePicker picker(ctx.db, desk->customerName(), desk->customerPsid());
    PickerDialog::Config config;
    config.title = QStringLiteral("选择客户订单产品");
    config.searchLabel = QStringLiteral("订单号、客户名称查找：");
    config.columns = {{QStringLiteral("商品编号"), {}, 100},
                      {QStringLiteral("名称"), {}, 140},
                      {QStringLiteral("类别"), QStringLiteral("规格"), 60},
                      {QStringLiteral("规格型号"), QStringLiteral("型号"), 60},
                      {QStringLiteral("单位"), {}, 45},
                      {QStringLiteral("纸质"), QStringLiteral("口径"), 60},
                      {QStringLiteral("合同货号"), QStringLiteral("连接方式"), 70},
                      {QStringLiteral("产地"), QStringLiteral("颜色"), 60},
                      {QStringLiteral("工作压力"), {}, 60},
                      {QStringLiteral("数量"), QStringLiteral("订单数量"), 65},
                      {QStringLiteral("售价"), QStringLiteral("单价"), 65},
                      {QStringLiteral("送货数量"), {}, 65},
                      {QStringLiteral("剩余数量"), {}, 65},
                      {QStringLiteral("备注"), {}, 90}};
    config.editable = OrderLinePicker::editableColumns();
    // The grid's row key is text, so it is turned back into the order line's ID; setValue refuses
    // any column not in editableColumns.
    config.writer = [&picker](const QString& key, const QString& field, const QVariant& value) {
        return picker.setValue(key.toLongLong(), field, value);
    };
    config.confirm = [&picker]() -> Outcome<QString> {
        const Outcome<int> r = picker.confirm();
        if (!r) return r.refusal();
        return OrderLinePicker::confirmation();
    };
    config.added = [desk] { desk->reloadList(); };
    PickerDialog::Master master;
    master.columns = {{QStringLiteral("日期"), {}, 90},
                      {QStringLiteral("单据编号"), QStringLiteral("订单编号"), 120},
                      {QStringLiteral("客户名称"), {}, 180},
                      {QStringLiteral("仓库名称"), {}, 90},
                      {QStringLiteral("工号"), QStringLiteral("操作员"), 70},
                      {QStringLiteral("审核"), {}, 60},
                      {QStringLiteral("状态"), {}, 70}};
    master.keyField = QStringLiteral("单据编号");
    // The master grid lists the customer's orders that still have something to deliver; choosing
    // one by its 单据编号 refilters the lines grid through setOrder.
    master.list = [&picker](const QString& search) { return picker.orders(search); };
    master.select = [&picker](const QString& number) { picker.setOrder(number); };
    config.master = std::move(master);

    PickerDialog dialog(ctx, picker.lines(), std::move(config), desk);
    const BasicLists lists(ctx.db);
    // Each pair names a grid column and the basic list that supplies its choices; for example, the
    // 纸质 column offers the 口径 list.
    for (const auto& [column, kind] :
         {std::pair{"单位", "单位"}, std::pair{"纸质", "口径"}, std::pair{"合同货号", "连接方式"},
          std::pair{"产地", "颜色"}, std::pair{"工作压力", "工作压力"}})
        dialog.grid()->setPickList(QString::fromUtf8(column),
                                   lists.pickList(QString::fromUtf8(kind)));
    // The audit check runs before the question, so an audited order is refused without asking;
    // deleteTicked repeats the same check before deleting.
    dialog.addButton(QStringLiteral("&D删除所选产品"), [&picker, &dialog] {
        const Result allowed = picker.canDeleteTicked();
        if (!allowed) {
            MessageBoxes::show(&dialog, allowed.refusal());
            return;
        }
        if (!MessageBoxes::ask(&dialog, OrderLinePicker::deleteQuestion())) return;
        const Outcome<int> removed = picker.deleteTicked();
        if (!removed) MessageBoxes::show(&dialog, removed.refusal());
    });
    dialog.exec();
    backToQuickEntry(desk);
}

void DeliveryPickerDialogs::connectTo(AppContext& ctx, DeskPage* desk) {
    // ctx is captured by reference and must outlive desk; with desk as the context object, the
    // connections end when desk is destroyed.
    QObject::connect(desk->pickProductsButton(), &QPushButton::clicked, desk,
                     [&ctx, desk] { products(ctx, desk); });
    QObject::connect(desk->pickOrdersButton(), &QPushButton::clicked, desk,
                     [&ctx, desk] { orderLines(ctx, desk); });
    QObject::connect(desk, &DeskPage::productPickerRequested, desk,
                     [&ctx, desk] { products(ctx, desk); });
    // The buttons are enabled only once their handlers are connected.
    desk->pickProductsButton()->setEnabled(true);
    desk->pickOrdersButton()->setEnabled(true);
}

}  // namespace dd
