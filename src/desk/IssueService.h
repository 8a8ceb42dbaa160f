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
//
// Locks are taken in one order by every issue: the counter row, the customer's working list (its
// rows in id order), stock rows (in product-code order), order lines. Two workstations issuing
// for the same customer therefore queue and never deadlock. A conflict that remains (another
// kind of work holding a row) rolls the transaction back; it is run once more and, failing
// again, refused with conflictMessage(). Lines handed in by the request (the command line) are
// issued as given: the working list is neither read nor changed.
class IssueService {
public:
    explicit IssueService(Database& db, const Clock& clock = Clock::system())
        : m_db(db), m_clock(clock) {}
    IssueService(Database& db, const Clock&& clock) = delete;  // keeps a reference to the clock

    static QString noQuantityMessage() { return QStringLiteral("送货数量不能为零!"); }
    static QString savedMessage() { return QStringLiteral("送货单已经保存!"); }
    // The refusal when another workstation's work kept standing in the way.
    static QString conflictMessage();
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
    // What one issue has worked out before its first write.
    struct Issue {
        const IssueRequest* request = nullptr;
        QSqlRecord settings;  // the switches of the settings row, read once
        QVariant paid, owed;  // 已收金额, 欠款金额 as stored
        QString formatName;   // direct path: the format and its template
        QByteArray templateBytes;
    };
    // The lines of a note and what the clearing of the working list needs.
    struct Lines {
        QList<QSqlRecord> issued;  // the lines with a quantity, in list order
        // Their values of the note's line columns (NoteLines::issuedColumns()): checked, then
        // stored.
        QList<QVariantList> values;
        double total = 0;   // S, at two places
        qint64 lastId = 0;  // the working list's highest id when it was locked
        // Rows (1-based, in list order) with an amount but no quantity: they count in S but
        // would not be on the note.
        QList<int> amountWithoutQuantity;
    };

    Outcome<IssuedNote> issuePreview(Issue& is);
    Outcome<IssuedNote> issueAtOnce(Issue& is);
    // Runs one transaction of issuing; a conflict with another workstation runs it once more when
    // this is the outermost transaction and `repeatable` (when given) still holds.
    template <typename Step>
    auto retried(const Step& step, const bool* repeatable = nullptr) -> decltype(step());

    // Locks the customer's working list and reads the lines to issue (or takes those handed in).
    Lines lockLines(const IssueRequest& r);
    void lockList(const QString& customer);
    // Refused when there is no line with a quantity, the total is out of range or a line holds
    // text its note column cannot.
    static Result checkLines(const Lines& lines);
    NoteData noteData(const Issue& is, const QString& number, const Lines& lines);
    // Stock, header, lines and order progress: the part of issuing that is the same on every
    // path. Runs inside the caller's transaction.
    void store(const Issue& is, const NoteData& note, const Lines& lines);
    void appendUnknownProducts(const Issue& is, bool printed);
    void clearList(const Issue& is, const Lines& lines);

    Database& m_db;
    const Clock& m_clock;
};

}  // namespace dd
