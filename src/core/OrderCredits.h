#pragma once

#include <QString>

#include "data/Database.h"

namespace dd {

// Deliveries credited to customer orders. A working line taken from an order carries the order
// line it came from (cust_sp.ddid = ddD.ID) and hands it to its note line (shdsp.ddid). A note
// line with a `ddid` has credited exactly its 数量 to that order line's 送货数量, and 剩余数量 is
// 数量 − 送货数量; lines without one (typed, scanned, copied) credit nothing. While the note is
// still "未打印" its credits follow it: deleting the note or one of its lines takes them back,
// editing a line's 数量 adjusts them. Every call runs inside the caller's transaction.
class OrderCredits {
public:
    explicit OrderCredits(Database& db) : m_db(db) {}

    // Credits every line of a note just stored.
    void creditNote(const QString& number);
    // Takes back the credits of a note about to be deleted.
    void reverseNote(const QString& number);
    // Takes back the credit of one line of a note (by its sid), about to be deleted.
    void reverseLine(const QString& number, qint64 sid);
    // A note line's 数量 changed by `delta`: its order line's delivered quantity follows.
    void adjustLine(qint64 sid, double delta);

    // The status a delivered order takes again when something is left to deliver after all (a
    // note deleted, a quantity lowered): "已审核" when it was audited (the audit stays in its 审核
    // column), none when it never was. An expression of ddM's columns; binds :back to "已审核".
    static QString reopenedStatus();

private:
    // Adds, per order line, `sign` × the 数量 of the note lines `lines` selects (a condition on
    // shdsp's own columns).
    void apply(const QString& lines, const Params& params, double sign);
    // The orders of the order lines `orderLines` selects (IDs of ddD): "送货完成" once every line
    // is delivered, reopenedStatus() again when a line has something left after all.
    void refreshOrders(const QString& orderLines, const Params& params);
    Database& m_db;
};

}  // namespace dd
