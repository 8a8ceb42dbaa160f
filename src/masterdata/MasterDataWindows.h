#pragma once

#include "data/AppContext.h"

class QWidget;

namespace dd {

class MasterListWindow;

// The customer and supplier windows: MasterListWindow configured for each list. The caller shows
// them (the customer window modeless, the supplier window modal) and checks the right to open them.
class MasterDataWindows {
public:
    // "客户资料": every customer, with import and export; deleting applies the tree's checks.
    static MasterListWindow* customers(AppContext& ctx, QWidget* parent);
    // "供应商资料".
    static MasterListWindow* suppliers(AppContext& ctx, QWidget* parent);
};

}  // namespace dd
