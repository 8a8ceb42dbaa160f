#pragma once

#include <QString>
#include <QStringList>

#include "data/Database.h"

namespace dd {

// The contains-search of the lists: a row matches when one of the columns contains the typed
// text, letter case ignored.
struct ListSearch {
    QString condition;  // "(c1 LIKE :s0) OR (c2 LIKE :s1) …", in brackets; "1 = 1" for no text
    Params params;

    // `prefix` names the parameters (so two searches can share a statement).
    static ListSearch contains(const Dialect& dialect, const QStringList& columns,
                               const QString& text, const QString& prefix = QStringLiteral("s"));
};

}  // namespace dd
