#pragma once

#include <QColor>
#include <QList>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <optional>

#include "RecordSearch.h"
#include "admin/Rights.h"
#include "data/Clock.h"
#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

class Database;

// The status of issued notes: changes of one note (the record list's status menu), deletion of
// unprinted notes, and the batch screen's ticks and changes. Every change is checked against the
// rights table and written to the note's history (shd_audit) in the same transaction.
//
// Ticks belong to one session (one open program or command), kept in shd_tick under the session's
// own key: two workstations batching at once never see or clear each other's ticks.
class StatusWorkflow {
public:
    StatusWorkflow(Database& db, Session session, const Clock& clock = Clock::system(),
                   QString tickOwner = {});

    // The status words themselves are NoteStatus's. The batch screen's radio item that deletes:
    static QString deleteItem() { return QStringLiteral("删除"); }
    // The right a status needs (nothing: open to every user).
    static std::optional<Action> gateOf(const QString& status);
    // Row background of a note in this status (invalid: the grid's own).
    static QColor colourOf(const QString& status);

    static QString notUnprintedDeleteMessage() {
        return QStringLiteral("送货单不是未打印状态，不能删除送货单!");
    }
    static QString deleteQuestion() { return QStringLiteral("您是否真的要删除这笔送货单记录吗?"); }

    QString tickOwner() const { return m_owner; }

    // One note (status menu).
    Result setStatus(const QString& number, const QString& status);
    // Refused unless the note is in "未打印" (checked before the question is asked).
    Result canDelete(const QString& number);
    Result deleteNote(const QString& number);

    // Batch screen: its list (the 选择 column shows this session's ticks).
    ListStatement batchList(const QString& search = {}) const;
    void setTicked(const QString& number, bool ticked);
    bool isTicked(const QString& number) const;
    qint64 tickedCount() const;
    // "全选" (tick) / "反选" (untick) every note whose twelve search columns contain `search`.
    void tickMatching(const QString& search, bool ticked);
    void clearTicks();

    struct BatchResult {
        int changed = 0;  // notes changed or deleted
        int skipped = 0;  // ticked notes left alone (deletion of notes not in "未打印")
    };
    // "批处理&P" with a radio item (empty: none chosen). Ticks are cleared afterwards, also after
    // a refusal.
    Outcome<BatchResult> runBatch(const QString& item);

    // Status history of a note, oldest first (id, 原状态, 新状态, 用户, 时间, 说明).
    QList<QSqlRecord> history(const QString& number) const;
    // Writes one history row (inside the caller's transaction).
    static void record(Database& db, const QString& number, const QVariant& from, const QString& to,
                       const QString& user, const QDateTime& at, const QString& note = {});

private:
    QString now() const;
    Result refusalForGate(const QString& status, Rights::Where where) const;

    Database& m_db;
    Session m_session;
    const Clock& m_clock;
    QString m_owner;
};

}  // namespace dd
