#pragma once

#include <QSqlRecord>
#include <QString>
#include <QStringList>

#include "IssueRequest.h"
#include "core/NoteView.h"
#include "data/Clock.h"
#include "data/Refusal.h"

namespace dd {

class Database;

// Turns a customer's working list into a stored delivery note, for the desk's three buttons.
//
// Every write of one note (stock, order progress, header, lines and the clearing of the working
// list) commits together or not at all. The number is confirmed under the lock of the counter
// row, so two workstations never store the same number. The direct print and print later also
// confirm the number and advance the counter in that one transaction; the preview print reserves
// its number (confirmed and counter advanced) in a short transaction before the chooser opens, so
// no lock is held while the operator works in it, and a note that then fails to store leaves a
// gap in the numbers but nothing half-written.
//
// Order progress is credited on every path, once, when the note is issued: a note that is
// printed later still delivers the goods its lines took from the orders. Each line credits the
// order line it was taken from (OrderCredits); deleting or correcting the unprinted note in the
// records takes the credit back or adjusts it.
class IssueService {
public:
    explicit IssueService(Database& db, const Clock& clock = Clock::system())
        : m_db(db), m_clock(clock) {}
    IssueService(Database& db, const Clock&& clock) = delete;  // keeps a reference to the clock

    static QString noQuantityMessage() { return QStringLiteral("送货数量不能为零!"); }
    static QString savedMessage() { return QStringLiteral("送货单已经保存!"); }
    // The header columns of shd that come from the card and the note header.
    static QStringList headerColumns();

    Outcome<IssuedNote> issue(const IssueRequest& request);

    // The note handed to a print step, as the print templates see it (desk mode).
    static NoteView printView(const NoteData& note);

    // The stock a line takes: 数量 on the direct path; on the preview path plus the loose pieces
    // in whole units (StockMovements::quantityOf); nothing when printed later, whose stock is
    // taken at the note's first print from the records (StockMovements::takeForFirstPrint).
    static double stockQuantity(IssuePath path, const QSqlRecord& line);

private:
    Database& m_db;
    const Clock& m_clock;
};

}  // namespace dd
