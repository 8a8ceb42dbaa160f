#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "data/Refusal.h"

namespace dd {

class Database;

// A customer's working delivery list (cust_sp rows under the customer's name): line rules, edits,
// totals. Every edit of an amount-bearing column recomputes the line in the same transaction.
class WorkingList {
public:
    explicit WorkingList(Database& db) : m_db(db) {}

    // The list as the grid shows it; bind :kh (the customer name).
    static QString listSql();

    // Columns the grid edits, in the grid's order (which of them hold numbers: NoteLines).
    static QStringList editableColumns();

    // Writes one cell of a line and applies the rules of its column: the line rule of
    // LineRule (factor 类别) for the columns it reads, the tax-rate and tax-inclusive price rules.
    // Refused, with nothing written, for a number column given text that is not a number (or is
    // out of range, or makes the line's amount so), for text longer than its column or holding a
    // control character, and for a column the grid does not edit.
    std::optional<Refusal> setValue(qint64 id, const QString& column, const QVariant& value);

    // Recomputes one line's 税额 and 金额 from what is stored; returns the 金额.
    double recompute(qint64 id);
    // The same for every line of `customer` with an id above `lastId` (the lines a pick just
    // added), read in one pass and written in as few statements as the engine allows.
    void recomputeAfter(qint64 lastId, const QString& customer);

    // "增加": a line with only the customer's name and tree id (psid), so it follows a rename of
    // the customer and keeps the customer from being deleted; returns its id.
    qint64 addEmptyLine(const QString& customer, qint64 psid);
    void deleteLine(qint64 id);
    // "全部删除".
    int deleteAll(const QString& customer);

    // S: the sum of 金额 over the customer's list, at two places.
    double total(const QString& customer);
    // "人民币" followed by the capitals of the total.
    static QString capitalsText(double total);
    // "未收款": the total less "本单已收款" (the total when that is empty); refused when it is not
    // a number.
    static Outcome<double> owed(double total, const QString& paidText);

private:
    Database& m_db;
};

}  // namespace dd
