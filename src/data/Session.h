#pragma once

#include <QString>

namespace dd {

// Who is working. `user` is the stored user name (usertable.用户) of the logged-in user: it is
// written wherever the user is named (签回人员, the status log) and picks the user's own row.
// `typed` is the text of the login's ID box as the operator typed it (trimmed): it is written into
// notes as the operator (录入人员) and printed as the issuing clerk. `right` is "管理", "财务",
// "操作", or empty (passes no gate).
struct Session {
    QString user;
    QString right;
    QString typed = {};

    // The operator name: what was typed at login, or the user name where nothing was typed (a
    // session made by the program itself).
    QString operatorName() const { return typed.isEmpty() ? user : typed; }
};

}  // namespace dd
