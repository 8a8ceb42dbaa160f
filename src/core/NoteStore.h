#pragma once

#include <QList>
#include <QSqlRecord>
#include <QString>
#include <optional>

#include "NoteView.h"

namespace dd {

class Database;

// Stored delivery notes: a header row in shd and its lines in shdsp under the same 送货单号.
class NoteStore {
public:
    explicit NoteStore(Database& db) : m_db(db) {}

    bool exists(const QString& number) const;
    std::optional<QSqlRecord> header(const QString& number) const;
    // The lines in the order they were taken from the working list.
    QList<QSqlRecord> lines(const QString& number) const;
    // The note's status read under the lock of its row, which holds until the caller's
    // transaction ends (a second workstation waits and then sees what this one did); nothing when
    // there is no such note.
    std::optional<QString> lockStatus(const QString& number);
    // The sum of the lines' 金额.
    double linesSum(const QString& number) const;
    // 总金额 and 大写金额 from a sum of line amounts.
    void writeTotal(const QString& number, double sum);
    // Removes the note with its lines (and the session ticks that name it).
    void remove(const QString& number);

    // "人民币" followed by the capitals of an amount, at its two places.
    static QString capitalsText(double amount);
    // "送货单"X"不存在!"
    static QString missingText(const QString& number);

    // The stored note as the print templates see it; nothing when there is no such note.
    std::optional<NoteView> view(const QString& number) const;

private:
    Database& m_db;
};

}  // namespace dd
