#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

class Database;

// The interface settings (the row of setlm): which product columns the delivery grids show and
// the new captions of product columns and header fields. An empty caption means the default.
// Only 管理 users may change them; the screens apply them where they show the fields.
class ScreenLabelSettings {
public:
    struct ProductColumn {
        QString column;  // the product column, e.g. 售价
        QString tick;    // the tick's caption on the settings screen ("单价")
        bool shown = true;
        QString caption;  // new caption, empty for the default
    };
    struct HeaderField {
        QString column;   // the setlm column, e.g. 收款方式
        QString label;    // the caption on the settings screen ("付款方式")
        QString caption;  // new caption, empty for the default
    };
    struct Values {
        QList<ProductColumn> products;
        QList<HeaderField> headers;
    };

    ScreenLabelSettings(Database& db, Session session);

    // The row as stored, in the order the settings screen lists the fields.
    Values read() const;
    // Writes the whole row in one statement. Captions are trimmed; one-line text of at most 20
    // characters; refused (nothing written) otherwise or for a user without 管理.
    Result save(const Values& values);

    static constexpr int kMaxCaption = 20;

private:
    Database& m_db;
    Session m_session;
};

}  // namespace dd
