#pragma once

#include <QString>

#include "NoteBinding.h"
#include "core/NoteView.h"
#include "data/Refusal.h"

namespace dd {

class Database;

// Printing a stored note from the records (the records tab, the command line). The first print
// of a note still "未打印" takes its lines' stock and marks it "已打印", once, however many
// workstations print it at once. The note is read under its row's lock, whole: a note deleted
// meanwhile is reported missing, never printed with half its lines.
class RecordPrint {
public:
    explicit RecordPrint(Database& db) : m_db(db) {}

    // The records tab: the note as the chooser prints it. The first print's stock and status
    // change come first, when the chooser opens, before anything is printed.
    Outcome<NoteView> open(const QString& number);

    // A PDF of a stored note in a format (empty: the default format); returns the format's name.
    // One transaction: the note read under its row's lock, the template loaded (a template that
    // cannot be read is refused), the file written and only then, for a first print, the stock
    // taken and the status changed. Whatever fails leaves the database as it was and no file.
    Outcome<QString> toPdf(const QString& number, const QString& format, const QString& path,
                           const BindOptions& options = {});

private:
    Database& m_db;
};

}  // namespace dd
