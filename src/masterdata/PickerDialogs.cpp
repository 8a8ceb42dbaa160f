/*
 * Builds the modal picker dialogs over the pickers of Pickers.h. Each public function makes its
 * picker on the stack, fills a PickerDialog::Config with title, search label, columns and a
 * confirm callback, and runs the dialog with exec(). The dialog works on the picker's PickList,
 * and its "确定&T" calls back into the picker's confirm. The picker must outlive the dialog, which
 * holds because exec() returns before the function's locals are destroyed.
 */
#include "PickerDialogs.h"

#include "masterdata/PickerDialog.h"
#include "masterdata/Pickers.h"

namespace dd {

void PickerDialogs::prices(AppContext& ctx, QWidget* parent, Products::PriceList list,
                           const QString& productCode, const std::function<void()>& added) {
    PricePicker picker(ctx.db, list);
    const bool customers = list == Products::PriceList::Customer;
    PickerDialog::Config config;
    config.title = customers ? QStringLiteral("选择客户") : QStringLiteral("选择供应商");
    config.searchLabel = customers ? QStringLiteral("客户查询") : QStringLiteral("供应商查询");
    // Each Column is field, caption and width, and the field names must match the aliases the
    // picker's source selects. An empty caption shows the field name.
    if (customers)
        config.columns = {{QStringLiteral("客户编号"), {}, 120},
                          {QStringLiteral("客户名称"), {}, 360}};
    else
        config.columns = {{QStringLiteral("编号"), {}, 120}, {QStringLiteral("名称"), {}, 360}};
    // The lambda holds picker by reference, which stays valid because the dialog is modal and ends
    // before picker goes out of scope. A refusal is passed on unchanged; success becomes the
    // message with the added and existing counts.
    config.confirm = [&picker, productCode]() -> Outcome<QString> {
        const Outcome<PricePicker::Added> r = picker.confirm(productCode);
        if (!r) return r.refusal();
        return PricePicker::confirmation(r.value());
    };
    config.added = added;
    PickerDialog dialog(ctx, picker.list(), std::move(config), parent);
    dialog.exec();
}

namespace {

// Shared by the purchase and order pickers, which differ only in the picker's document kind and
// the column list. Any refusal from confirm, such as an empty number, no ticks or a closed
// document, reaches the dialog as is.
void documentProducts(AppContext& ctx, QWidget* parent, DocumentProductPicker& picker,
                      QList<PickerDialog::Column> columns, const QString& number,
                      const std::function<void()>& added) {
    PickerDialog::Config config;
    config.title = QStringLiteral("选择产品");
    config.searchLabel = QStringLiteral("查找");
    config.columns = std::move(columns);
    config.confirm = [&picker, number]() -> Outcome<QString> {
        const Outcome<int> r = picker.confirm(number);
        if (!r) return r.refusal();
        return DocumentProductPicker::confirmation();
    };
    config.added = added;
    PickerDialog dialog(ctx, picker.list(), std::move(config), parent);
    dialog.exec();
}

}  // namespace

void PickerDialogs::purchaseProducts(AppContext& ctx, QWidget* parent, const QString& supplier,
                                     const QString& documentNumber,
                                     const std::function<void()>& added) {
    DocumentProductPicker picker(ctx.db, DocumentProductPicker::Document::Purchase, supplier);
    // The 进价 field is shown under the caption 单价. For purchases it carries the supplier's price
    // where one exists.
    documentProducts(ctx, parent, picker,
                     {{QStringLiteral("商品编号"), {}, 110},
                      {QStringLiteral("名称"), {}, 180},
                      {QStringLiteral("规格型号"), {}, 90},
                      {QStringLiteral("单位"), {}, 50},
                      {QStringLiteral("进价"), QStringLiteral("单价"), 70},
                      {QStringLiteral("供应商名称"), {}, 120},
                      {QStringLiteral("备注"), {}, 100}},
                     documentNumber, added);
}

void PickerDialogs::orderProducts(AppContext& ctx, QWidget* parent, const QString& orderNumber,
                                  const std::function<void()>& added) {
    DocumentProductPicker picker(ctx.db, DocumentProductPicker::Document::Order);
    // Two fields are shown under other captions, 类别 as 高度 and 规格型号 as 柱数. The field names still
    // match orderSource's aliases.
    documentProducts(ctx, parent, picker,
                     {{QStringLiteral("商品编号"), {}, 110},
                      {QStringLiteral("名称"), {}, 170},
                      {QStringLiteral("类别"), QStringLiteral("高度"), 60},
                      {QStringLiteral("规格型号"), QStringLiteral("柱数"), 60},
                      {QStringLiteral("颜色"), {}, 60},
                      {QStringLiteral("单位"), {}, 50},
                      {QStringLiteral("进价"), QStringLiteral("单价"), 70},
                      {QStringLiteral("备注"), {}, 100}},
                     orderNumber, added);
}

}  // namespace dd
