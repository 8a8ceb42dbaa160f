#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace dd {

// One pending change of an editable list: the row's key (empty for a row appended since the list
// was read) and the values typed into it, by column.
struct ListChange {
    QString key;
    QVariantMap values;
};

}  // namespace dd
