#pragma once

#include <QString>
#include <optional>

#include "NumberGenerator.h"
#include "data/Clock.h"
#include "data/Refusal.h"

namespace dd {

class Database;

// The number a delivery note is stored under: generated (the counter of djno) or typed by hand
// (the settings row's 是否生成单号). Issuing and copying both go through here, under the counter
// row's lock, so two workstations never store one number.
class NoteNumbers {
public:
    NoteNumbers(Database& db, const Clock& clock) : m_db(db), m_clock(clock) {}
    NoteNumbers(Database& db, const Clock&& clock) = delete;  // keeps a reference to the clock

    // Numbers are typed by hand (是否生成单号).
    bool handTyped() const;
    // Locks the counter row until the caller's transaction ends.
    void lockCounter();

    // The number for a note whose number field shows `shown`. Generated numbers: the number
    // generation gives now (the shown one, or a new one flagged `renumbered`); never refused.
    // Hand-typed: the trimmed text, refused when empty, too long, not plain text or already
    // stored. Call with the counter locked. `handTyped` is the switch as the caller read it with
    // the rest of the settings row (read here when not given).
    Outcome<ConfirmedNumber> confirm(const QString& shown, std::optional<bool> handTyped = {});
    // After a note was stored under a generated number: advances the counter and returns the
    // number to show next. Right after confirm() in the same transaction, the day's notes it read
    // are not read again.
    QString advance();

    bool exists(const QString& number) const;
    static Refusal existsRefusal(const QString& number);
    // What the operator is told when the note was stored under another number than shown.
    static QString renumberedText(const QString& shown, const QString& number);

private:
    Database& m_db;
    const Clock& m_clock;
    std::optional<NumberGenerator::DayNumbers> m_confirmed;  // what confirm() read, until advance()
};

}  // namespace dd
