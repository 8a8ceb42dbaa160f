#pragma once

#include <QString>

namespace dd {

// Who is working: the name typed at login (written into notes as the operator) and the user's
// right ("管理", "财务", "操作", or empty: passes no gate).
struct Session {
    QString user;
    QString right;
};

}  // namespace dd
