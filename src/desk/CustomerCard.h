#pragma once

#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include "data/Refusal.h"

namespace dd {

class Database;

// The current customer's card and the note-header fields kept on the customer row: loaded when a
// customer is selected, each field written back when the operator leaves it.
class CustomerCard {
public:
    explicit CustomerCard(Database& db) : m_db(db) {}

    // The cust row (an empty record when the customer no longer exists).
    QSqlRecord load(qint64 psid);

    // Columns the card and header may write (客户名称 is changed only by renaming).
    static QStringList writableColumns();

    // Writes one field. Text is stored as typed; 是否打印单价 takes a bool; 已收金额 and 欠款金额
    // take a number or an empty text (empty). Refused for a text that is not a number there, or
    // for a column the card does not own.
    Result write(qint64 psid, const QString& column, const QVariant& value);

private:
    Database& m_db;
};

}  // namespace dd
