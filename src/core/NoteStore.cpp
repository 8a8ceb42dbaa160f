/*
 * Reads and writes stored delivery notes: the shd header, its shdsp lines and its shd_tick rows,
 * all keyed by 送货单号. view() gathers a header and its lines into a NoteView. writeTotal stores a
 * note's rounded total together with its capitals, and lockStatus row-locks a header for the
 * caller's transaction.
 */
#include "NoteStore.h"

#include <QSqlQuery>

#include "Capitals.h"
#include "Money.h"
#include "data/Database.h"

namespace dd {

namespace {

QString textOf(const QSqlRecord& r, const QString& column) {
    const QVariant v = r.value(column);
    // A NULL cell reads as empty text.
    return v.isNull() ? QString() : v.toString();
}

}  // namespace

bool NoteStore::exists(const QString& number) const {
    return m_db
        .scalar(QStringLiteral("SELECT 1 FROM shd WHERE 送货单号 = :n"),
                {{QStringLiteral("n"), number}})
        .isValid();
}

std::optional<QSqlRecord> NoteStore::header(const QString& number) const {
    QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT * FROM shd WHERE 送货单号 = :n"),
                                    {{QStringLiteral("n"), number}});
    if (!q.next()) return std::nullopt;
    return q.record();
}

QList<QSqlRecord> NoteStore::lines(const QString& number) const {
    // Lines come back in working-line id order. Rows sharing an id are ordered by sid.
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT * FROM shdsp WHERE 送货单号 = :n ORDER BY id, sid"),
        {{QStringLiteral("n"), number}});
    QList<QSqlRecord> rows;
    while (q.next())
        rows.append(q.record());
    return rows;
}

std::optional<QString> NoteStore::lockStatus(const QString& number) {
    // Locks the header row with the dialect's row-lock clause until the caller's transaction ends.
    // A missing note gives nothing.
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 状态 FROM shd WHERE 送货单号 = :n") + m_db.dialect().forUpdate(),
        {{QStringLiteral("n"), number}});
    if (!q.next()) return std::nullopt;
    return q.value(0).toString();
}

double NoteStore::linesSum(const QString& number) const {
    return m_db
        .scalar(QStringLiteral("SELECT SUM(COALESCE(金额, 0)) FROM shdsp WHERE 送货单号 = :n"),
                {{QStringLiteral("n"), number}})
        .toDouble();
}

void NoteStore::writeTotal(const QString& number, double sum) {
    // The total and its capitals are written from the same rounded value, so the two always agree.
    const double total = Money::round2(sum);
    m_db.exec(QStringLiteral("UPDATE shd SET 总金额 = :z, 大写金额 = :dx WHERE 送货单号 = :n"),
              {{QStringLiteral("z"), total},
               {QStringLiteral("dx"), capitalsText(total)},
               {QStringLiteral("n"), number}});
}

void NoteStore::remove(const QString& number) {
    const Params n = {{QStringLiteral("n"), number}};
    // Removes the note's lines, header and shd_tick rows in that order, all by number.
    m_db.exec(QStringLiteral("DELETE FROM shdsp WHERE 送货单号 = :n"), n);
    m_db.exec(QStringLiteral("DELETE FROM shd WHERE 送货单号 = :n"), n);
    m_db.exec(QStringLiteral("DELETE FROM shd_tick WHERE 送货单号 = :n"), n);
}

QString NoteStore::capitalsText(double amount) {
    // Prefixed with 人民币. An amount of 10^16 or more gives "人民币" alone, because Capitals::text is
    // empty there.
    return QStringLiteral("人民币") + Capitals::text(Money::round2(amount));
}

QString NoteStore::missingText(const QString& number) {
    return QStringLiteral("送货单\"%1\"不存在!").arg(number);
}

std::optional<NoteView> NoteStore::view(const QString& number) const {
    const auto h = header(number);
    if (!h) return std::nullopt;
    NoteView v;
    v.source = NoteSource::Record;
    v.header = *h;
    v.customer = textOf(v.header, QStringLiteral("客户名称"));
    v.number = textOf(v.header, QStringLiteral("送货单号"));
    // The number field starts out showing the stored number. 总金额 is read as stored, with NULL
    // giving 0, not summed from the lines.
    v.numberField = v.number;
    v.noteDate = textOf(v.header, QStringLiteral("日期"));
    v.capitalsText = textOf(v.header, QStringLiteral("大写金额"));
    v.total = v.header.value(QStringLiteral("总金额")).toDouble();
    v.lines = lines(number);
    return v;
}

}  // namespace dd
