#pragma once

#include <QString>
#include <functional>

#include "data/AppContext.h"
#include "masterdata/Products.h"

class QWidget;

namespace dd {

// The selection dialogs of master data and documents, each a PickerDialog configured for its use
// and shown modally. `added` runs after each "确定&T" that added rows (the caller reloads its
// list); the dialogs stay open until "关闭&X" or Esc.
class PickerDialogs {
public:
    // "选择客户" / "选择供应商": price rows for the product, from the catalogue's price tabs.
    static void prices(AppContext& ctx, QWidget* parent, Products::PriceList list,
                       const QString& productCode, const std::function<void()>& added = {});
    // "选择产品" of a purchase document: the supplier's priced products and the unpriced ones.
    static void purchaseProducts(AppContext& ctx, QWidget* parent, const QString& supplier,
                                 const QString& documentNumber,
                                 const std::function<void()>& added = {});
    // "选择产品" of a customer order.
    static void orderProducts(AppContext& ctx, QWidget* parent, const QString& orderNumber,
                              const std::function<void()>& added = {});
};

}  // namespace dd
