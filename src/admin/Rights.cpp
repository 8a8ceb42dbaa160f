/*
 * Holds the single table of which user rights pass each gated action, and the refusal message for
 * each one. `allowedRights` gives the rights for an action and `allows` matches the session's
 * right against them exactly. `check` joins the two, returning done or a warning built from
 * `refusalText`. Four actions admit 管理 and 财务; every other action admits 管理 alone.
 */
#include "Rights.h"

namespace dd {

QStringList Rights::allowedRights(Action action) {
    switch (action) {
        case Action::OpenProductMaintenance:
        case Action::OpenReports:
        case Action::SetNotePaid:
        case Action::SetNotePosted:
            // These four actions are the only ones that also admit 财务.
            return {admin(), finance()};
        case Action::OpenInterfaceSettings:
        case Action::OpenSystemSettings:
        case Action::OpenCustomerMaintenance:
        case Action::OpenUserManagement:
        case Action::RestoreDatabase:
        case Action::SetNoteUnprinted:
        case Action::SetNotePrinted:
        case Action::SetNoteVoided:
        case Action::DeletePostedPurchase:
        case Action::DeleteAuditedOrder:
        case Action::WithdrawOrderAudit:
        case Action::SeeCostPrices:
            return {admin()};
    }
    // Reached only for a value outside the listed enumerators, such as a cast integer; it falls
    // back to 管理 alone.
    return {admin()};
}

QString Rights::refusalText(Action action, Where where) {
    // `where` changes the wording only for the five note-status actions.
    const bool batch = where == Where::Batch;
    switch (action) {
        case Action::OpenInterfaceSettings:
            return QStringLiteral("管理权限才能打开界面设置!");
        case Action::OpenSystemSettings:
            return QStringLiteral("管理权限用户才能打开系统设置!");
        case Action::OpenCustomerMaintenance:
            return QStringLiteral("管理权限用户才能打开客户资料!");
        case Action::OpenProductMaintenance:
            return QStringLiteral("管理权限才能打开产品资料！");
        case Action::OpenUserManagement:
            return QStringLiteral("管理权限用户才能打开用户管理!");
        case Action::OpenReports:
            return QStringLiteral("您没有权限使用此功能！");
        case Action::RestoreDatabase:
            return QStringLiteral("管理权限用户才能恢复数据!");
        case Action::SetNoteUnprinted:
            return batch ? QStringLiteral("管理权限用户才能将送货单改为未打印状态,!")
                         : QStringLiteral("管理权限才能将送货单改为未打印状态,!");
        case Action::SetNotePrinted:
            return batch ? QStringLiteral("管理权限用户才能将送货单改为已打印状态,!")
                         : QStringLiteral("管理权限才能将送货单改为已打印状态,!");
        case Action::SetNoteVoided:
            return batch ? QStringLiteral("管理权限用户才能将送货单改为已作废状态,!")
                         : QStringLiteral("管理权限才能将送货单改为已作废状态,!");
        case Action::SetNotePaid:
            return batch ? QStringLiteral("管理、财务权限用户才能将送货单改为已收款状态,!")
                         : QStringLiteral("管理或财务权限才能将送货单改为已收款状态,!");
        case Action::SetNotePosted:
            return batch ? QStringLiteral("管理、财务权限用户才能将送货单改为已过账状态,!")
                         : QStringLiteral("管理或财务权限才能将送货单改为已过账状态,!");
        case Action::DeletePostedPurchase:
            return QStringLiteral("订单已过账，要管理员才可以删除！");
        case Action::DeleteAuditedOrder:
            return QStringLiteral("订单已审核，要管理员才可以删除！");
        case Action::WithdrawOrderAudit:
            return QStringLiteral("要管理员才可以反审核！");
        case Action::SeeCostPrices:
            // Cost prices are hidden without a message, so the text is empty. `check` would still
            // return a warning carrying that empty text.
            return {};
    }
    return {};
}

bool Rights::allows(const Session& session, Action action) {
    // Rights are stored values compared exactly; an empty or unknown right passes no gate.
    return !session.right.isEmpty() && allowedRights(action).contains(session.right);
}

Result Rights::check(const Session& session, Action action, Where where) {
    if (allows(session, action)) return done();
    // Any failed gate becomes a warning refusal, with `where` choosing its wording.
    return Refusal::warning(refusalText(action, where));
}

}  // namespace dd
