#pragma once

#include <QString>
#include <QStringList>

namespace dd {

// The columns of delivery lines, in one place. A working line (cust_sp, keyed by its `id`) and an
// issued line (shdsp, keyed by `sid`) share the columns of sharedColumns(); they differ in:
//   - cust_sp has `psid` (its customer's tree node) and `单据编号` (the order it was taken from);
//   - shdsp has `送货单号` (its note) and keeps the working line's `id` as a plain number (not
//     unique: two notes of one list carry the same ids);
//   - both have `ddid`, the order line (ddD.ID) the line delivers against, or nothing;
//   - the line rule's factor is 类别 on the working list and 规格型号 on a stored note.
class NoteLines {
public:
    // Columns both tables have under the same name (the line values themselves).
    static const QStringList& sharedColumns();
    // Line columns holding numbers; the others hold text.
    static const QStringList& numberColumns();
    static bool isNumberColumn(const QString& column) { return numberColumns().contains(column); }

    // Issuing: what a working line hands to its issued line, column for column. `条码` stays on
    // the working list (the note never printed it); `ddid` goes along so the note can take its
    // order credit back.
    static const QStringList& issuedColumns();
    // Copying a note: what the copy's lines take from the source's, their `id` included. Not
    // `ddid`: a copy delivers against no order (it moves no stock and credits nothing), so
    // deleting it must not take back a credit it never made.
    static const QStringList& copiedColumns();

    static QString deskFactorColumn() { return QStringLiteral("类别"); }
    static QString noteFactorColumn() { return QStringLiteral("规格型号"); }
    // Columns whose change recomputes the amounts by the line rule.
    static const QStringList& deskRecomputeColumns();
    static const QStringList& noteRecomputeColumns();
};

}  // namespace dd
