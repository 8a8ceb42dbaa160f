#pragma once

#include <QSqlRecord>
#include <QString>
#include <optional>

#include "data/Refusal.h"

namespace dd {

class Database;

// What one quick entry (a typed or scanned text) did to the customer's working list.
struct QuickEntryResult {
    enum class Kind {
        Added,          // a catalogue product became a new line with quantity 1
        Raised,         // the product's line went up by one
        AddedUnknown,   // no product matched: a line with only the code
        RaisedUnknown,  // no product matched, the code's line went up by one
        OpenPicker      // several products match: the catalogue's delivery pick opens on `filter`
    };
    Kind kind = Kind::Added;
    qint64 lineId = 0;  // the line added or raised (the first, when several carry the code)
    QString code;       // the product code written
    QString filter;     // for OpenPicker: the text typed
};

// The quick-entry box of the desk: finds the text among product codes, names, pinyin and wubi
// codes at the customer's own prices and adds or raises the matching line.
//
// One query joining sp with the customer's khdj rows yields the same matches and prices as a
// scratch copy of the catalogue with the customer's prices applied; a text equal to a product code
// adds that product even when other codes contain it, so a scanner never opens the picker.
class QuickEntry {
public:
    explicit QuickEntry(Database& db) : m_db(db) {}

    // `customerPsid` is the tree node's psid written into new lines; `customer` the name.
    // Refused when no customer is selected.
    Outcome<QuickEntryResult> enter(const QString& text, const QString& customer,
                                    qint64 customerPsid);

    // A line for a note issued from lines handed in (the command line) rather than from the
    // working list: the product with exactly this code as the quick entry would add it (at the
    // customer's price, with its loose-piece price), with `quantity`, the price `price` when that
    // is not empty, and 税额 and 金额 by the line rule. Nothing is read from or written to the
    // working list. Refused for a code not in the catalogue, a quantity or price that is not a
    // number, and a line whose amount is out of range.
    Outcome<QSqlRecord> line(const QString& code, const QString& customer, const QString& quantity,
                             const QString& price = {});

private:
    Database& m_db;
};

}  // namespace dd
