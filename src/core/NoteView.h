#pragma once

#include <QList>
#include <QSqlRecord>
#include <QString>

namespace dd {

// Where a note being printed comes from: the desk while it is issued, or a stored note.
enum class NoteSource { Desk, Record };

// One delivery note as the print templates see it, from the desk while it is issued or from a
// stored note (NoteStore::view).
struct NoteView {
    NoteSource source = NoteSource::Desk;
    // Desk mode: the customer's cust row (the card with the note header typed on the desk);
    // record mode: the shd row.
    QSqlRecord header;
    // The lines in print order: working-list rows with a quantity, or the note's shdsp rows.
    QList<QSqlRecord> lines;
    QString customer;      // the note's customer (desk mode: the working list's owner)
    QString number;        // the number the note is issued or stored under
    QString numberField;   // desk mode: the note-number field as shown
    QString noteDate;      // the note-date text
    QString capitalsText;  // "人民币…"
    double total = 0;
};

}  // namespace dd
