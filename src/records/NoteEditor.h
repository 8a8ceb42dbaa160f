#pragma once

#include <QList>
#include <QMap>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "data/Clock.h"
#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

class Database;

// Corrections of a stored note while it is still "未打印" (its header on the modification screen,
// its lines there or on the record tab) and copies of any note under the next number.
class NoteEditor {
public:
    NoteEditor(Database& db, Session session, const Clock& clock = Clock::system())
        : m_db(db), m_session(std::move(session)), m_clock(clock) {}

    // Refusals, worded as each place shows them.
    static QString modifyRefusal() {
        return QStringLiteral("送货单记录不是未打印状态，不能修改资料!");
    }
    static QString lineEditRefusal() { return QStringLiteral("送货单不是未打印状态，不能再修改!"); }
    static QString tabLineDeleteRefusal() {
        return QStringLiteral("送货单不是未打印状态，不能删除商品!");
    }
    static QString screenLineDeleteRefusal() {
        return QStringLiteral("送货单记录不是未打印状态，不能删除资料!");
    }
    static QString savedMessage() { return QStringLiteral("资料已保存！"); }
    static QString copyQuestion() { return QStringLiteral("您是否确定要复制当前送货单吗?"); }
    static QString copiedMessage() { return QStringLiteral("送货单记录已复制"); }

    // Header columns the modification screen writes.
    static QStringList headerFields();
    // Line columns that can be changed.
    static QStringList lineFields();

    // 欠款金额 for a 已收金额 as typed: the lines' sum minus it (the sum when it is empty).
    static std::optional<double> owedFor(double linesSum, const QString& paidText);

    // Done when the note is "未打印", else `refusal` (the note's place words it). The note reads
    // (header, lines) are NoteStore's.
    Result requireUnprinted(const QString& number, const QString& refusal) const;

    // Changes one line value. A change of 数量, 售价 or 规格型号 recomputes 金额 (and 税额) by the
    // line rule of LineRule, with 规格型号 as the factor; `updateTotal` then also writes the
    // note's 总金额 and 大写金额 (the record tab; the modification screen brings the total in line
    // on save). Refused for text that is not a number in a number column.
    Result setLineValue(const QString& number, qint64 sid, const QString& field,
                        const QVariant& value, bool updateTotal);
    // Deletes one line; the note's 总金额 stays until the note is saved.
    Result deleteLine(const QString& number, qint64 sid, const QString& refusal);

    // "保存 &S": the header values (by column, 送货单号 included: a new number moves the lines and
    // history with the note) and 总金额/大写金额 from the stored lines. Returns the number saved.
    Outcome<QString> save(const QString& number, const QMap<QString, QVariant>& values);

    struct Copy {
        QString number;      // the copy's number
        QString nextNumber;  // what the desk's number field shows next (empty: leave it)
    };
    // Copies a note with its lines under the next number (or `typedNumber` when numbers are typed
    // by hand), as "未打印", in one transaction; the counter advances with it.
    Outcome<Copy> copy(const QString& source, const QString& typedNumber = {});

private:
    Database& m_db;
    Session m_session;
    const Clock& m_clock;
};

}  // namespace dd
