#pragma once

#include "data/AppContext.h"

namespace dd {

class DeskPage;

// The desk's two pickers, PickerDialog configured for the current customer of the desk, shown
// modally; after each "确定&T" the desk's list is read again, and closing returns to the quick
// entry.
class DeliveryPickerDialogs {
public:
    // "选择送货产品": the catalogue at the customer's prices.
    static void products(AppContext& ctx, DeskPage* desk);
    // "选择客户订单产品": the customer's open orders and their lines.
    static void orderLines(AppContext& ctx, DeskPage* desk);
    // Connects the desk's "选择产品资料&S", "选择订单产品&D", its list menu's "选择产品" and a
    // double click on its list to the pickers, and enables the two buttons.
    static void connectTo(AppContext& ctx, DeskPage* desk);
};

}  // namespace dd
