/*
 * Changes the status of delivery notes (shd), one at a time or in a batch, deletes notes, and
 * writes one shd_audit row for each change. Single changes lock the note's row inside a
 * transaction, check the user's right for the target status, update the row and record the old and
 * new status. Batch work has two steps: notes are first ticked into shd_tick under this workflow's
 * owner key (setTicked, tickMatching), then runBatch applies one status or a delete to every
 * ticked note and clears the ticks in the same transaction. batchList builds the list the batch
 * screen shows, with a 选择 column that reflects the ticks.
 */
#include "StatusWorkflow.h"

#include <QSqlQuery>
#include <QUuid>

#include "core/NoteStatus.h"
#include "core/NoteStore.h"
#include "core/OrderCredits.h"
#include "data/Database.h"

namespace dd {

namespace {

// One text format for every stored time: 签回时间, the audit 时间 and the batch history parameters.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Turns search text into the dialect's pattern for a contains match; the result is bound to each
// likeParam clause below.
QString contains(const QString& text) {
    return Dialect::containsPattern(text);
}

QString noSuchNote(const QString& number) {
    return QStringLiteral("送货单\"%1\"不存在!").arg(number);
}

// The ticked notes of one session.
const QString kTicked = QStringLiteral("SELECT 送货单号 FROM shd_tick WHERE 会话 = :owner");

}  // namespace

// An empty owner gets a fresh UUID, so each such workflow ticks in its own shd_tick rows; passing
// the same owner lets two workflows share one tick list.
StatusWorkflow::StatusWorkflow(Database& db, Session session, const Clock& clock, QString tickOwner)
    : m_db(db), m_session(std::move(session)), m_clock(clock), m_owner(std::move(tickOwner)) {
    if (m_owner.isEmpty()) m_owner = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Maps a target status to the right needed to set it. Statuses not listed here, such as signedBack
// and outside, return nullopt and need no right.
std::optional<Action> StatusWorkflow::gateOf(const QString& status) {
    if (status == NoteStatus::unprinted()) return Action::SetNoteUnprinted;
    if (status == NoteStatus::printed()) return Action::SetNotePrinted;
    if (status == NoteStatus::paid()) return Action::SetNotePaid;
    if (status == NoteStatus::posted()) return Action::SetNotePosted;
    if (status == NoteStatus::voided()) return Action::SetNoteVoided;
    return std::nullopt;
}

// Statuses missing from the table get a default-constructed QColor from value().
QColor StatusWorkflow::colourOf(const QString& status) {
    static const QHash<QString, QColor> colours = {
        {NoteStatus::unprinted(), QColor(0xFD, 0xD0, 0xD9)},
        {NoteStatus::printed(), QColor(0xA6, 0xCA, 0xF0)},
        {NoteStatus::signedBack(), QColor(0xD2, 0x82, 0xD2)},
        {NoteStatus::posted(), QColor(0xC0, 0xDC, 0xC0)},
        {NoteStatus::voided(), QColor(0x80, 0x80, 0x80)},
        {NoteStatus::outside(), QColor(0x4B, 0x98, 0x98)},
        {NoteStatus::paid(), QColor(0xFB, 0xD9, 0x51)}};
    return colours.value(status);
}

QString StatusWorkflow::now() const {
    return m_clock.now().toString(kTimeFormat);
}

// With no gate for the status, this returns done() and makes no rights check; otherwise the check
// uses `where` (Single or Batch) against the session.
Result StatusWorkflow::refusalForGate(const QString& status, Rights::Where where) const {
    const auto gate = gateOf(status);
    if (!gate) return done();
    return Rights::check(m_session, *gate, where);
}

// A null `from` (a note that had no status) is bound as a typed null string, so 原状态 is stored as
// NULL rather than as empty text.
void StatusWorkflow::record(Database& db, const QString& number, const QVariant& from,
                            const QString& to, const QString& user, const QDateTime& at,
                            const QString& note) {
    db.exec(QStringLiteral("INSERT INTO shd_audit (送货单号, 原状态, 新状态, 用户, 时间, 说明) "
                           "VALUES (:n, :from, :to, :user, :at, :note)"),
            {{QStringLiteral("n"), number},
             {QStringLiteral("from"),
              from.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(from.toString())},
             {QStringLiteral("to"), to},
             {QStringLiteral("user"), user},
             {QStringLiteral("at"), at.toString(kTimeFormat)},
             {QStringLiteral("note"), note}});
}

// Order: status validity, then rights, then the locked read. A refusal before the transaction
// starts touches nothing in the database.
Result StatusWorkflow::setStatus(const QString& number, const QString& status) {
    if (!NoteStatus::all().contains(status))
        return Refusal::warning(QStringLiteral("\"%1\"不是送货单的状态!").arg(status));
    if (Result gate = refusalForGate(status, Rights::Where::Single); !gate) return gate;

    Transaction tx(m_db);
    // forUpdate() locks the note's row, so another workstation cannot change the status between
    // this read and the update below.
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 状态 FROM shd WHERE 送货单号 = :n") + m_db.dialect().forUpdate(),
        {{QStringLiteral("n"), number}});
    if (!q.next()) return Refusal::warning(noSuchNote(number));
    const QVariant old = q.value(0);
    // Ends the read so the same connection can run the update and audit statements.
    q.finish();

    const Params n = {{QStringLiteral("n"), number}, {QStringLiteral("zt"), status}};
    // Signing back also stores who signed and when. Marking paid sets 已收金额 to 总金额 and clears 欠款金额.
    // Every other status changes only 状态.
    if (status == NoteStatus::signedBack()) {
        m_db.exec(
            QStringLiteral("UPDATE shd SET 状态 = :zt, 签回人员 = :qhry, 签回时间 = :qhsj "
                           "WHERE 送货单号 = :n"),
            n + Params{{QStringLiteral("qhry"), m_session.user}, {QStringLiteral("qhsj"), now()}});
    } else if (status == NoteStatus::paid()) {
        m_db.exec(QStringLiteral("UPDATE shd SET 状态 = :zt, 已收金额 = 总金额, 欠款金额 = NULL "
                                 "WHERE 送货单号 = :n"),
                  n);
    } else {
        m_db.exec(QStringLiteral("UPDATE shd SET 状态 = :zt WHERE 送货单号 = :n"), n);
    }
    // The audit keeps the status read under the lock, so 原状态 is the value that was really
    // replaced.
    record(m_db, number, old, status, m_session.user, m_clock.now());
    tx.commit();
    return done();
}

// A quick check without a lock, for use before asking the user. deleteNote repeats it under the
// lock. An invalid scalar means no row matched.
Result StatusWorkflow::canDelete(const QString& number) {
    const QVariant status = m_db.scalar(QStringLiteral("SELECT 状态 FROM shd WHERE 送货单号 = :n"),
                                        {{QStringLiteral("n"), number}});
    if (!status.isValid()) return Refusal::warning(noSuchNote(number));
    if (status.toString() != NoteStatus::unprinted())
        return Refusal::warning(notUnprintedDeleteMessage());
    return done();
}

// The order matters: the row is locked and checked first, order credits are reversed while the
// note is still stored, then the note is removed and the delete is audited with deleteItem() as
// the new status.
Result StatusWorkflow::deleteNote(const QString& number) {
    Transaction tx(m_db);
    NoteStore notes(m_db);
    const auto old = notes.lockStatus(number);
    if (!old) return Refusal::warning(noSuchNote(number));
    // Checked again under the lock: another workstation may have printed it meanwhile.
    if (!NoteStatus::isEditable(*old)) return Refusal::warning(notUnprintedDeleteMessage());
    // The goods it delivered against orders are owed again.
    OrderCredits(m_db).reverseNote(number);
    notes.remove(number);
    record(m_db, number, *old, deleteItem(), m_session.user, m_clock.now());
    tx.commit();
    return done();
}

// With no search text, every note is listed, newest number first. Otherwise a note is listed when
// any of six columns contains the trimmed text; each column gets its own parameter (s0 to s5, all
// bound to the same pattern) and the list is sorted by ascending number.
ListStatement StatusWorkflow::batchList(const QString& search) const {
    ListStatement s;
    s.select = QStringLiteral(
        "SELECT CASE WHEN EXISTS (SELECT 1 FROM shd_tick t WHERE t.会话 = :owner "
        "AND t.送货单号 = shd.送货单号) THEN 1 ELSE 0 END AS 选择, "
        "状态, 日期, 送货单号, 客户名称, 收款方式, 发货方式, 备注 FROM shd");
    s.params = {{QStringLiteral("owner"), m_owner}};
    if (search.trimmed().isEmpty() && search.isEmpty()) {
        s.orderBy = QStringLiteral("送货单号 DESC");
        return s;
    }
    QStringList any;
    const QStringList columns = {QStringLiteral("状态"),     QStringLiteral("日期"),
                                 QStringLiteral("客户名称"), QStringLiteral("送货单号"),
                                 QStringLiteral("收款方式"), QStringLiteral("发货方式")};
    for (int i = 0; i < columns.size(); ++i) {
        any << QStringLiteral("(%1)").arg(
            m_db.dialect().likeParam(columns[i], QStringLiteral("s%1").arg(i)));
        s.params.append({QStringLiteral("s%1").arg(i), contains(search.trimmed())});
    }
    s.select += QStringLiteral(" WHERE ") + any.join(QStringLiteral(" OR "));
    s.orderBy = QStringLiteral("送货单号");
    return s;
}

// Deleting before inserting, in one transaction, keeps at most one tick row per note. Ticking
// twice leaves one row, and unticking a note that is not ticked does nothing.
void StatusWorkflow::setTicked(const QString& number, bool ticked) {
    const Params p = {{QStringLiteral("owner"), m_owner}, {QStringLiteral("n"), number}};
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("DELETE FROM shd_tick WHERE 会话 = :owner AND 送货单号 = :n"), p);
    if (ticked)
        m_db.exec(QStringLiteral("INSERT INTO shd_tick (会话, 送货单号) VALUES (:owner, :n)"), p);
    tx.commit();
}

bool StatusWorkflow::isTicked(const QString& number) const {
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd_tick WHERE 会话 = :owner AND "
                                      "送货单号 = :n"),
                       {{QStringLiteral("owner"), m_owner}, {QStringLiteral("n"), number}})
               .toLongLong() > 0;
}

qint64 StatusWorkflow::tickedCount() const {
    return m_db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM shd_tick WHERE 会话 = :owner"),
                {{QStringLiteral("owner"), m_owner}})
        .toLongLong();
}

// Ticks or unticks every note where any of twelve columns contains the text. Unlike batchList, the
// text is not trimmed here. Matching ticks are deleted first and then reinserted when ticking, so
// notes that were already ticked are not duplicated.
void StatusWorkflow::tickMatching(const QString& search, bool ticked) {
    const QStringList columns = {
        QStringLiteral("日期"),     QStringLiteral("送货单号"), QStringLiteral("客户名称"),
        QStringLiteral("状态"),     QStringLiteral("签回人员"), QStringLiteral("送货车牌"),
        QStringLiteral("送货地址"), QStringLiteral("联系电话"), QStringLiteral("开单人员"),
        QStringLiteral("业务员"),   QStringLiteral("录入人员"), QStringLiteral("备注")};
    Params p = {{QStringLiteral("owner"), m_owner}};
    QStringList any;
    for (int i = 0; i < columns.size(); ++i) {
        any << QStringLiteral("(%1)").arg(
            m_db.dialect().likeParam(columns[i], QStringLiteral("q%1").arg(i)));
        p.append({QStringLiteral("q%1").arg(i), contains(search)});
    }
    const QString matching =
        QStringLiteral("SELECT 送货单号 FROM shd WHERE ") + any.join(QStringLiteral(" OR "));
    Transaction tx(m_db);
    m_db.exec(QStringLiteral("DELETE FROM shd_tick WHERE 会话 = :owner AND 送货单号 IN (") +
                  matching + QLatin1Char(')'),
              p);
    if (ticked)
        m_db.exec(QStringLiteral("INSERT INTO shd_tick (会话, 送货单号) SELECT :owner, 送货单号 "
                                 "FROM (") +
                      matching + QStringLiteral(") m"),
                  p);
    tx.commit();
}

// Not wrapped in its own transaction. Inside runBatch it runs within the batch transaction, so the
// ticks vanish only if the changes commit.
void StatusWorkflow::clearTicks() {
    m_db.exec(QStringLiteral("DELETE FROM shd_tick WHERE 会话 = :owner"),
              {{QStringLiteral("owner"), m_owner}});
}

// An empty item cancels the batch. An unknown item or a refused right also clears the ticks before
// returning, so the selection is dropped in every early exit.
Outcome<StatusWorkflow::BatchResult> StatusWorkflow::runBatch(const QString& item) {
    BatchResult result;
    if (item.isEmpty()) {
        clearTicks();
        return result;
    }
    if (item != deleteItem() && !NoteStatus::all().contains(item)) {
        clearTicks();
        return Refusal::warning(QStringLiteral("\"%1\"不是送货单的状态!").arg(item));
    }
    if (Result gate = refusalForGate(item, Rights::Where::Batch); !gate) {
        clearTicks();
        return gate.refusal();
    }

    const Params owner = {{QStringLiteral("owner"), m_owner}};
    const QDateTime at = m_clock.now();
    const Params history = owner + Params{{QStringLiteral("to"), item},
                                          {QStringLiteral("user"), m_session.user},
                                          {QStringLiteral("at"), at.toString(kTimeFormat)},
                                          {QStringLiteral("note"), QStringLiteral("批量处理")}};
    const QString ticked = QStringLiteral("送货单号 IN (") + kTicked + QLatin1Char(')');

    Transaction tx(m_db);
    // Only ticked notes that are still unprinted are deleted; the rest are counted as skipped.
    // Example: 5 ticked, 3 of them unprinted, gives changed 3 and skipped 5 − 3 = 2.
    if (item == deleteItem()) {
        const Params p = owner + Params{{QStringLiteral("wdy"), NoteStatus::unprinted()}};
        const QString deletable = ticked + QStringLiteral(" AND 状态 = :wdy");
        const qint64 all =
            m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM shd WHERE ") + ticked, owner)
                .toLongLong();
        // The numbers are read out first, because OrderCredits::reverseNote works one note at a
        // time and must run before the rows go.
        QSqlQuery doomed = m_db.forwardQuery(QStringLiteral("SELECT 送货单号 FROM shd WHERE ") +
                                                 deletable + QStringLiteral(" ORDER BY 送货单号"),
                                             p);
        QStringList numbers;
        while (doomed.next())
            numbers.append(doomed.value(0).toString());
        doomed.finish();
        OrderCredits credits(m_db);
        for (const QString& number : numbers)
            credits.reverseNote(number);
        // The audit rows are inserted before the delete, while their source rows still exist.
        m_db.exec(QStringLiteral("INSERT INTO shd_audit (送货单号, 原状态, 新状态, 用户, 时间, "
                                 "说明) SELECT 送货单号, 状态, :to, :user, :at, :note FROM shd "
                                 "WHERE ") +
                      deletable,
                  history + Params{{QStringLiteral("wdy"), NoteStatus::unprinted()}});
        // The lines in shdsp are deleted before their notes, because their subquery selects the
        // numbers from shd.
        m_db.exec(QStringLiteral("DELETE FROM shdsp WHERE 送货单号 IN (SELECT 送货单号 FROM shd "
                                 "WHERE ") +
                      deletable + QLatin1Char(')'),
                  p);
        result.changed = m_db.exec(QStringLiteral("DELETE FROM shd WHERE ") + deletable, p);
        result.skipped = int(all) - result.changed;
    } else {
        // The audit copies each ticked note's current 状态 as 原状态, so it must run before the update.
        // It writes one row per ticked note, even when that note already has the target status.
        m_db.exec(QStringLiteral("INSERT INTO shd_audit (送货单号, 原状态, 新状态, 用户, 时间, "
                                 "说明) SELECT 送货单号, 状态, :to, :user, :at, :note FROM shd "
                                 "WHERE ") +
                      ticked,
                  history);
        const Params p = owner + Params{{QStringLiteral("zt"), item}};
        if (item == NoteStatus::signedBack()) {
            // Same three update forms as setStatus. changed is the affected-row count that exec
            // returns, and all rows share one timestamp `at`.
            result.changed = m_db.exec(
                QStringLiteral("UPDATE shd SET 状态 = :zt, 签回人员 = :qhry, 签回时间 = :qhsj "
                               "WHERE ") +
                    ticked,
                p + Params{{QStringLiteral("qhry"), m_session.user},
                           {QStringLiteral("qhsj"), at.toString(kTimeFormat)}});
        } else if (item == NoteStatus::paid()) {
            result.changed = m_db.exec(
                QStringLiteral("UPDATE shd SET 状态 = :zt, 已收金额 = 总金额, 欠款金额 = NULL "
                               "WHERE ") +
                    ticked,
                p);
        } else {
            result.changed =
                m_db.exec(QStringLiteral("UPDATE shd SET 状态 = :zt WHERE ") + ticked, p);
        }
    }
    m_db.faultPoint(QStringLiteral("batch:before-clear"));
    clearTicks();
    tx.commit();
    return result;
}

// Audit rows of one note, ordered by id; an unknown number gives an empty list.
QList<QSqlRecord> StatusWorkflow::history(const QString& number) const {
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT id, 原状态, 新状态, 用户, 时间, 说明 FROM shd_audit "
                       "WHERE 送货单号 = :n ORDER BY id"),
        {{QStringLiteral("n"), number}});
    QList<QSqlRecord> rows;
    while (q.next())
        rows << q.record();
    return rows;
}

}  // namespace dd
