#pragma once

#include <QDate>
#include <QString>
#include <optional>
#include <utility>

#include "data/Clock.h"
#include "data/Database.h"
#include "data/Refusal.h"

namespace dd {

// The number a delivery note is stored under, as confirmed against the counter.
struct ConfirmedNumber {
    QString number;
    // The number differs from the one the desk showed (another workstation took it, the period
    // moved on, the numbering rule changed): the operator must be told.
    bool renumbered = false;
};

// Document numbers: delivery notes ("202612" + "0001" under the monthly rule), purchases
// ("JH2026120001") and orders ("DD2026120001"). The counters live in the one row of `djno`; every
// operation reads and writes it inside a transaction that holds the row's lock, so workstations
// sharing a database queue on it instead of reading the same value.
//
// A generated delivery number is never one a stored note already has: when the counter points
// at a stored number (notes written by another program, a counter set back by hand) generation
// moves on to the next free sequence of the period.
class NumberGenerator {
public:
    // The highest sequence of the day's notes under a prefix, as one generation read it. The
    // generation that advances past a number just confirmed, in the same transaction, reads
    // nothing new in the day's notes: only the note being issued can have joined them, and the
    // counter is past it.
    struct DayNumbers {
        QDate day;
        QString prefix;
        std::optional<qint64> highest;
    };

    explicit NumberGenerator(Database& db, const Clock& clock = Clock::system())
        : m_db(db), m_clock(clock) {}
    // The generator keeps a reference to the clock: a temporary one would be gone before use.
    NumberGenerator(Database& db, const Clock&& clock) = delete;

    // The number the desk shows for the next note; may move the counter (period change, notes
    // already stored with this number or today with higher numbers).
    QString generateDelivery();
    // The number generateDelivery() would give now, read without writing anything (the counter
    // moves when a note is stored or the number is generated): for showing at start-up.
    QString previewDelivery();
    // Adds 1 to the delivery counter, then generates. `seen`: what confirmDelivery read in this
    // transaction.
    QString advanceDelivery(const DayNumbers* seen = nullptr);
    // The number a note shown as `shown` is stored under: the number generation gives now, under
    // the counter row's lock; `renumbered` when that is not what was shown. Call inside the
    // transaction that stores the note, so the counter stays locked until the note is written and
    // the counter advanced.
    // `seen` receives what was read of the day's notes, for advanceDelivery.
    ConfirmedNumber confirmDelivery(const QString& shown, DayNumbers* seen = nullptr);
    // Stores `sequence` as the delivery counter, then advances (the next note gets sequence + 1).
    QString setDeliveryCounter(qint64 sequence);
    // The sequence typed for "输入最大送货单号(后4位)": a whole number from 0 to
    // kMaxDeliveryCounter, refused otherwise. The bound keeps the counter far inside the range
    // its column holds on either engine, so advancing it never fails on one engine only.
    static Outcome<qint64> typedCounter(const QString& text);
    static constexpr qint64 kMaxDeliveryCounter = 99999999;
    // Adds 1 to the purchase / order counter and generates a "JH" / "DD" number.
    QString nextPurchase();
    QString nextOrder();
    // The current counter values (for display and checks).
    qint64 deliveryCounter();

    // "000" + v below 10, "00" + v below 100, "0" + v below 1000, v itself from 1000 on (all of
    // its digits: 10000 stays "10000").
    static QString suffix(qint64 v);
    // The note-date text: "2026年12月12日".
    static QString dateText(const QDate& d);
    // The period prefix of a rule on a day ("202612", "20261212", the custom prefix, or empty).
    static QString prefixFor(const QString& rule, const QString& customPrefix, const QDate& day);

private:
    enum class Kind { Purchase, Order };
    QString generateDeliveryLocked() { return nextDelivery(true); }
    // With `store`, the counter row is locked and moved to the number given; without, nothing
    // is written. The day's notes are taken from `known` when it is of today and the prefix, and
    // what is used is left in `seen`.
    QString nextDelivery(bool store, const DayNumbers* known = nullptr, DayNumbers* seen = nullptr);
    // 月天格式 and 自定格式 of the settings row.
    std::pair<QString, QString> numberingRule() const;
    QString nextDocument(Kind kind);
    qint64 lockCounter(const QString& column);
    std::optional<qint64> highestSequence(const QString& sql, const Params& params,
                                          const QString& prefix);
    // The first sequence from `seq` on whose number under `prefix` no stored note has.
    qint64 freeDeliverySequence(const QString& prefix, qint64 seq);

    Database& m_db;
    const Clock& m_clock;
};

}  // namespace dd
