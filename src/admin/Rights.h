#pragma once

#include <QString>
#include <QStringList>

#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

// Gated actions of the program. Anything not listed here is open to every logged-in user.
enum class Action {
    OpenInterfaceSettings,    // 界面设置&C
    OpenSystemSettings,       // 系统设置&S
    OpenCustomerMaintenance,  // 客户资料&U
    OpenProductMaintenance,   // 产品资料&Z
    OpenUserManagement,       // 用户管理&E
    OpenReports,              // the gated links of the 统计报表 tab
    RestoreDatabase,          // 数据恢复
    SetNoteUnprinted,         // note status 未打印
    SetNotePrinted,           // note status 已打印
    SetNoteVoided,            // note status 已作废
    SetNotePaid,              // note status 已收款
    SetNotePosted,            // note status 已过账
    DeletePostedPurchase,     // a purchase document in 已过账
    DeleteAuditedOrder,       // a customer order in 已审核
    WithdrawOrderAudit,       // 反审核
    SeeCostPrices,            // cost-price columns while 不显示单价 is on (hidden, no message)
};

// The one table of who may do what. Every gate of the program asks here.
class Rights {
public:
    // Where a note status change is asked: the status menu of one note or the batch screen;
    // the two word their refusals differently.
    enum class Where { Single, Batch };

    static QString admin() { return QStringLiteral("管理"); }
    static QString finance() { return QStringLiteral("财务"); }
    static QString operatorRight() { return QStringLiteral("操作"); }
    // The values a user's right may take, as offered on the user screen ("" passes no gate).
    static QStringList values() { return {admin(), finance(), operatorRight(), QString()}; }

    // Done when the session's right allows the action, else the refusal worded for the user
    // (caption "信息", warning icon).
    static Result check(const Session& session, Action action, Where where = Where::Single);
    static bool allows(const Session& session, Action action);
    // The rights that pass the gate of `action`.
    static QStringList allowedRights(Action action);
    static QString refusalText(Action action, Where where = Where::Single);
};

}  // namespace dd
