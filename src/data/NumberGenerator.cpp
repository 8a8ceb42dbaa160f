/*
 * Hands out document numbers from the single row of counter table djno. Delivery notes follow the
 * firm's numbering rule, while purchase and order documents use letters plus yyyyMM plus a
 * sequence. Each public generator opens a Transaction and reads the counter with a row lock on
 * PostgreSQL. A new period resets the counter, and the counter is moved past the highest sequence
 * already stored today in shd, purM or ddM before the number is formatted. generateDeliveryLocked
 * needs such a transaction around it. generateDelivery shows the next number without stepping,
 * advanceDelivery steps first, and confirmDelivery checks a shown number against the counter.
 */
#include "NumberGenerator.h"

#include <QSqlQuery>
#include <optional>

#include "Database.h"
#include "Settings.h"

namespace dd {

namespace {

// An empty rest gives false, so a stored number equal to the prefix alone never counts as a
// sequence.
bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

QString NumberGenerator::suffix(qint64 v) {
    // Pads to at least four digits: 7 → "0007", 42 → "0042", 12345 stays "12345".
    if (v < 10) return QStringLiteral("000") + QString::number(v);
    if (v < 100) return QStringLiteral("00") + QString::number(v);
    if (v < 1000) return QStringLiteral("0") + QString::number(v);
    return QString::number(v);
}

// A four-digit year, two-digit month and two-digit day separated by 年, 月 and 日: the form delivery
// notes keep in shd's 日期, used as the match for today's notes.
QString NumberGenerator::dateText(const QDate& d) {
    return QStringLiteral("%1年%2月%3日")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

// Monthly and monthly-running rules give six characters, the daily rule gives eight, custom gives
// the firm's own prefix, and any other rule gives none.
QString NumberGenerator::prefixFor(const QString& rule, const QString& customPrefix,
                                   const QDate& day) {
    if (rule == Settings::ruleMonthly() || rule == Settings::ruleMonthlyRunning())
        return day.toString(QStringLiteral("yyyyMM"));
    if (rule == Settings::ruleDaily()) return day.toString(QStringLiteral("yyyyMMdd"));
    if (rule == Settings::ruleCustom()) return customPrefix;
    return {};
}

// Only the first settings row by short name counts; with no row both strings are empty, so
// prefixFor returns an empty prefix.
std::pair<QString, QString> NumberGenerator::numberingRule() const {
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 月天格式, 自定格式 FROM 销货单位 ORDER BY 中文简称 LIMIT 1"));
    if (!q.next()) return {};
    return {q.value(0).toString(), q.value(1).toString()};
}

// On PostgreSQL the FOR UPDATE lock holds until the enclosing transaction ends; an invalid result
// (no row) throws.
qint64 NumberGenerator::lockCounter(const QString& column) {
    const QVariant v =
        m_db.scalar(QStringLiteral("SELECT %1 FROM djno").arg(column) + m_db.dialect().forUpdate());
    if (!v.isValid()) throw DbError(QStringLiteral("计数表 djno 没有记录"));
    return v.toLongLong();
}

// Highest sequence among today's documents whose number is `prefix` followed by digits. Reading
// the digits after the known prefix (rather than the last four characters of the text maximum)
// keeps sequences of 10000 and more in order and skips hand-typed numbers of another form.
std::optional<qint64> NumberGenerator::highestSequenceToday(const QString& sql,
                                                            const QString& prefix,
                                                            const QVariant& today) {
    // Delivery passes today as dateText, while nextDocument passes a QDate for the DATE column.
    QSqlQuery q = m_db.forwardQuery(sql, {{QStringLiteral("today"), today}});
    std::optional<qint64> best;
    while (q.next()) {
        const QString number = q.value(0).toString().trimmed();
        if (!number.startsWith(prefix)) continue;
        const QString rest = number.mid(prefix.size());
        if (!allDigits(rest)) continue;
        const qint64 n = rest.toLongLong();
        // With prefix "X", the numbers "X0012", "XA1" and "X0009" give 12, because "A1" is not all
        // digits.
        if (!best || n > *best) best = n;
    }
    return best;
}

// Commits without stepping the counter: the result is the number the next note would take.
QString NumberGenerator::generateDelivery() {
    Transaction tx(m_db);
    const QString number = generateDeliveryLocked();
    tx.commit();
    return number;
}

QString NumberGenerator::generateDeliveryLocked() {
    const auto [rule, custom] = numberingRule();
    const QDate today = m_clock.today();
    const QString p = prefixFor(rule, custom, today);

    // Reads the sequence and its stored period together; finish() releases the result before the
    // UPDATEs below run.
    QSqlQuery counter = m_db.forwardQuery(QStringLiteral("SELECT 送货单号, 送货单日期 FROM djno") +
                                          m_db.dialect().forUpdate());
    if (!counter.next()) throw DbError(QStringLiteral("计数表 djno 没有记录"));
    qint64 seq = counter.value(0).toLongLong();
    const QString stored = counter.value(1).toString().trimmed();
    counter.finish();

    QString shownPrefix = p;
    // Only the monthly and daily rules restart at 1; monthly-running and custom numbering carry on
    // across periods.
    if (rule == Settings::ruleMonthly() || rule == Settings::ruleDaily()) {
        const QString trimmedP = p.trimmed();
        // Text comparison of same-length digit strings follows date order; the empty period that
        // seed stores sorts below any prefix, so the first note starts at 0001.
        if (stored < trimmedP) {
            m_db.exec(QStringLiteral("UPDATE djno SET 送货单日期 = :p, 送货单号 = 1"),
                      {{QStringLiteral("p"), p}});
            // Returns at once: a fresh period needs no scan of stored notes.
            return p + QStringLiteral("0001");
        }
        // A stored period later than today's (the clock was set back) stays the prefix.
        if (stored > trimmedP) shownPrefix = stored;
    }

    const auto highest =
        highestSequenceToday(QStringLiteral("SELECT 送货单号 FROM shd WHERE 日期 = :today"),
                             shownPrefix, dateText(today));
    // Notes stored today by another workstation move the counter past them. It never moves back:
    // a number below the counter may belong to a note that is being printed and not yet stored.
    if (highest && *highest + 1 > seq) {
        // With counter 5 and today's highest stored note at 7, the counter becomes 8.
        seq = *highest + 1;
        m_db.exec(QStringLiteral("UPDATE djno SET 送货单号 = :n"), {{QStringLiteral("n"), seq}});
    }
    return shownPrefix + suffix(seq);
}

// Locking first makes the increment and the following read happen under the same row lock;
// COALESCE treats a null counter as 0.
QString NumberGenerator::advanceDelivery() {
    Transaction tx(m_db);
    lockCounter(QStringLiteral("送货单号"));
    m_db.exec(QStringLiteral("UPDATE djno SET 送货单号 = COALESCE(送货单号, 0) + 1"));
    const QString number = generateDeliveryLocked();
    tx.commit();
    return number;
}

// Stores `sequence` and then adds one, so sequence 41 yields suffix "0042", unless today's stored
// notes are higher or the period restarts.
QString NumberGenerator::setDeliveryCounter(qint64 sequence) {
    Transaction tx(m_db);
    lockCounter(QStringLiteral("送货单号"));
    m_db.exec(QStringLiteral("UPDATE djno SET 送货单号 = :n"), {{QStringLiteral("n"), sequence}});
    m_db.exec(QStringLiteral("UPDATE djno SET 送货单号 = COALESCE(送货单号, 0) + 1"));
    const QString number = generateDeliveryLocked();
    tx.commit();
    return number;
}

// Reads without a transaction or lock; a null counter reads as 0.
qint64 NumberGenerator::deliveryCounter() {
    return m_db.scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toLongLong();
}

// Custom prefix "SH" with "SH0015" gives 2. A shown text whose tail is not all digits falls back
// to its last four characters, e.g. "AB-12" gives 1, and a text of four characters or fewer gives
// 0.
int NumberGenerator::sequenceStart(const QString& shown) const {
    const auto [rule, custom] = numberingRule();
    int prefixLength = -1;
    if (rule == Settings::ruleMonthly() || rule == Settings::ruleMonthlyRunning())
        prefixLength = 6;
    else if (rule == Settings::ruleDaily())
        prefixLength = 8;
    else if (rule == Settings::ruleCustom())
        prefixLength = int(custom.size());
    if (prefixLength >= 0 && shown.size() > prefixLength && allDigits(shown.mid(prefixLength)))
        return prefixLength;
    // Any other form: the last four characters are the sequence.
    return int(std::max<qsizetype>(0, shown.size() - 4));
}

// Keeps the shown text when its sequence equals the counter, otherwise swaps in the counter:
// "SH0015" with counter 17 becomes "SH0017".
Outcome<QString> NumberGenerator::confirmDelivery(const QString& shown) {
    const QString text = shown.trimmed();
    const int start = sequenceStart(text);
    const QString seqText = text.mid(start);
    bool ok = false;
    const qint64 shownSeq = seqText.toLongLong(&ok);
    // An empty text is refused even though sequenceStart returns 0 for it.
    if (!ok || text.isEmpty())
        return Refusal::warning(
            QStringLiteral("送货单号\"%1\"的后4位不是数字, 无法确认单号!").arg(text));

    Transaction tx(m_db);
    const qint64 counter = lockCounter(QStringLiteral("送货单号"));
    tx.commit();  // an enclosing transaction keeps the lock until the note is stored
    if (shownSeq == counter) return text;
    return text.left(start) + suffix(counter);
}

QString NumberGenerator::nextPurchase() {
    return nextDocument(Kind::Purchase);
}
QString NumberGenerator::nextOrder() {
    return nextDocument(Kind::Order);
}

// Purchase documents take JH and the purM table, orders take DD and the ddM table. The counter is
// stepped first; a new month resets it to 1, and otherwise it becomes today's highest stored
// sequence plus one whenever such documents exist.
QString NumberGenerator::nextDocument(Kind kind) {
    const bool purchase = kind == Kind::Purchase;
    const QString counterCol = purchase ? QStringLiteral("进仓单号") : QStringLiteral("订单单号");
    const QString periodCol = purchase ? QStringLiteral("进仓单日期") : QStringLiteral("订单日期");
    const QString letters = purchase ? QStringLiteral("JH") : QStringLiteral("DD");
    const QString table = purchase ? QStringLiteral("purM") : QStringLiteral("ddM");

    Transaction tx(m_db);
    lockCounter(counterCol);
    m_db.exec(QStringLiteral("UPDATE djno SET %1 = COALESCE(%1, 0) + 1").arg(counterCol));

    const QDate today = m_clock.today();
    const QString p = today.toString(QStringLiteral("yyyyMM"));
    const QString stored =
        m_db.scalar(QStringLiteral("SELECT %1 FROM djno").arg(periodCol)).toString().trimmed();
    QString number;
    // Any change of month, forward or back, restarts the sequence.
    if (stored != p) {
        m_db.exec(QStringLiteral("UPDATE djno SET %1 = :p, %2 = 1").arg(periodCol, counterCol),
                  {{QStringLiteral("p"), p}});
        number = letters + p + QStringLiteral("0001");
    } else {
        const auto highest = highestSequenceToday(
            QStringLiteral("SELECT 单据编号 FROM %1 WHERE 日期 = :today").arg(table), letters + p,
            today);
        if (highest)
            m_db.exec(QStringLiteral("UPDATE djno SET %1 = :n").arg(counterCol),
                      {{QStringLiteral("n"), *highest + 1}});
        // Read back, because the UPDATE above may have replaced the stepped value.
        const qint64 seq =
            m_db.scalar(QStringLiteral("SELECT %1 FROM djno").arg(counterCol)).toLongLong();
        number = letters + p + suffix(seq);
    }
    tx.commit();
    return number;
}

}  // namespace dd
