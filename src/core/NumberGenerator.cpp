#include "NumberGenerator.h"

#include <QSqlQuery>
#include <optional>

#include "data/Settings.h"

namespace dd {

namespace {

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

QString NumberGenerator::suffix(qint64 v) {
    if (v < 10) return QStringLiteral("000") + QString::number(v);
    if (v < 100) return QStringLiteral("00") + QString::number(v);
    if (v < 1000) return QStringLiteral("0") + QString::number(v);
    return QString::number(v);
}

QString NumberGenerator::dateText(const QDate& d) {
    return QStringLiteral("%1年%2月%3日")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString NumberGenerator::prefixFor(const QString& rule, const QString& customPrefix,
                                   const QDate& day) {
    if (rule == Settings::ruleMonthly() || rule == Settings::ruleMonthlyRunning())
        return day.toString(QStringLiteral("yyyyMM"));
    if (rule == Settings::ruleDaily()) return day.toString(QStringLiteral("yyyyMMdd"));
    if (rule == Settings::ruleCustom()) return customPrefix;
    return {};
}

std::pair<QString, QString> NumberGenerator::numberingRule() const {
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 月天格式, 自定格式 FROM 销货单位 ORDER BY 中文简称 LIMIT 1"));
    if (!q.next()) return {};
    return {q.value(0).toString(), q.value(1).toString()};
}

qint64 NumberGenerator::lockCounter(const QString& column) {
    const QVariant v =
        m_db.scalar(QStringLiteral("SELECT %1 FROM djno").arg(column) + m_db.dialect().forUpdate());
    if (!v.isValid()) throw DbError(QStringLiteral("计数表 djno 没有记录"));
    return v.toLongLong();
}

// Highest sequence among the documents the statement lists whose number is `prefix` followed by
// digits. Reading the digits after the known prefix (rather than the last four characters of the
// text maximum) keeps sequences of 10000 and more in order and skips numbers of another form.
std::optional<qint64> NumberGenerator::highestSequence(const QString& sql, const Params& params,
                                                       const QString& prefix) {
    std::optional<qint64> best;
    for (const QString& stored : m_db.texts(sql, params)) {
        const QString number = stored.trimmed();
        if (!number.startsWith(prefix)) continue;
        const QString rest = number.mid(prefix.size());
        if (!allDigits(rest)) continue;
        const qint64 n = rest.toLongLong();
        if (!best || n > *best) best = n;
    }
    return best;
}

qint64 NumberGenerator::freeDeliverySequence(const QString& prefix, qint64 seq) {
    const auto stored = [&](qint64 s) {
        return m_db
            .scalar(QStringLiteral("SELECT 1 FROM shd WHERE 送货单号 = :n"),
                    {{QStringLiteral("n"), prefix + suffix(s)}})
            .isValid();
    };
    if (!stored(seq)) return seq;
    // Past the highest stored sequence of the period at once (a database filled by another
    // program may hold thousands), then over any number of another form one by one.
    const auto highest = highestSequence(
        QStringLiteral("SELECT 送货单号 FROM shd WHERE substr(送货单号, 1, :len) = :p"),
        {{QStringLiteral("len"), int(prefix.size())}, {QStringLiteral("p"), prefix}}, prefix);
    if (highest && *highest >= seq) seq = *highest + 1;
    while (stored(seq))
        ++seq;
    return seq;
}

QString NumberGenerator::generateDelivery() {
    Transaction tx(m_db);
    const QString number = generateDeliveryLocked();
    tx.commit();
    return number;
}

QString NumberGenerator::previewDelivery() {
    return nextDelivery(false);
}

QString NumberGenerator::nextDelivery(bool store, const DayNumbers* known, DayNumbers* seen) {
    const auto [rule, custom] = numberingRule();
    const QDate today = m_clock.today();
    const QString p = prefixFor(rule, custom, today);

    QSqlQuery counter = m_db.forwardQuery(QStringLiteral("SELECT 送货单号, 送货单日期 FROM djno") +
                                          (store ? m_db.dialect().forUpdate() : QString()));
    if (!counter.next()) throw DbError(QStringLiteral("计数表 djno 没有记录"));
    qint64 seq = counter.value(0).toLongLong();
    const QString stored = counter.value(1).toString().trimmed();
    counter.finish();

    QString shownPrefix = p;
    if (rule == Settings::ruleMonthly() || rule == Settings::ruleDaily()) {
        const QString trimmedP = p.trimmed();
        // A period of another form (the rule was switched between monthly and daily) is a new
        // period too, not one "later" than today's.
        if (stored < trimmedP || stored.size() != trimmedP.size()) {
            // A new period: the sequence starts again at 1.
            if (store)
                m_db.exec(QStringLiteral("UPDATE djno SET 送货单日期 = :p, 送货单号 = 1"),
                          {{QStringLiteral("p"), p}});
            seq = 1;
        } else if (stored > trimmedP) {
            // A stored period later than today's (the clock was set back) stays the prefix.
            shownPrefix = stored;
        }
    }

    const auto highest =
        known && known->day == today && known->prefix == shownPrefix
            ? known->highest
            : highestSequence(QStringLiteral("SELECT 送货单号 FROM shd WHERE 日期 = :today"),
                              {{QStringLiteral("today"), dateText(today)}}, shownPrefix);
    if (seen) *seen = {today, shownPrefix, highest};
    // Notes stored today by another workstation move the counter past them. It never moves back:
    // a number below the counter may belong to a note that is being printed and not yet stored.
    qint64 next = seq;
    if (highest && *highest + 1 > next) next = *highest + 1;
    next = freeDeliverySequence(shownPrefix, next);
    if (store && next != seq)
        m_db.exec(QStringLiteral("UPDATE djno SET 送货单号 = :n"), {{QStringLiteral("n"), next}});
    return shownPrefix + suffix(next);
}

QString NumberGenerator::advanceDelivery(const DayNumbers* seen) {
    Transaction tx(m_db);
    lockCounter(QStringLiteral("送货单号"));
    m_db.exec(QStringLiteral("UPDATE djno SET 送货单号 = COALESCE(送货单号, 0) + 1"));
    const QString number = nextDelivery(true, seen);
    tx.commit();
    return number;
}

QString NumberGenerator::setDeliveryCounter(qint64 sequence) {
    Transaction tx(m_db);
    lockCounter(QStringLiteral("送货单号"));
    m_db.exec(QStringLiteral("UPDATE djno SET 送货单号 = :n"), {{QStringLiteral("n"), sequence}});
    m_db.exec(QStringLiteral("UPDATE djno SET 送货单号 = COALESCE(送货单号, 0) + 1"));
    const QString number = generateDeliveryLocked();
    tx.commit();
    return number;
}

Outcome<qint64> NumberGenerator::typedCounter(const QString& text) {
    const QString t = text.trimmed();
    if (allDigits(t) && t.size() <= 8) return t.toLongLong();
    return Refusal::warning(
        QStringLiteral("送货单号须为不超过 %1 的非负整数: %2").arg(kMaxDeliveryCounter).arg(t));
}

qint64 NumberGenerator::deliveryCounter() {
    return m_db.scalar(QStringLiteral("SELECT 送货单号 FROM djno")).toLongLong();
}

ConfirmedNumber NumberGenerator::confirmDelivery(const QString& shown, DayNumbers* seen) {
    Transaction tx(m_db);
    const QString number = nextDelivery(true, nullptr, seen);
    tx.commit();  // an enclosing transaction keeps the lock until the note is stored
    return {number, number != shown.trimmed()};
}

QString NumberGenerator::nextPurchase() {
    return nextDocument(Kind::Purchase);
}
QString NumberGenerator::nextOrder() {
    return nextDocument(Kind::Order);
}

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
    qint64 seq = 1;
    if (stored != p) {
        m_db.exec(QStringLiteral("UPDATE djno SET %1 = :p, %2 = 1").arg(periodCol, counterCol),
                  {{QStringLiteral("p"), p}});
    } else {
        const auto highest = highestSequence(
            QStringLiteral("SELECT 单据编号 FROM %1 WHERE 日期 = :today").arg(table),
            {{QStringLiteral("today"), today}}, letters + p);
        if (highest)
            m_db.exec(QStringLiteral("UPDATE djno SET %1 = :n").arg(counterCol),
                      {{QStringLiteral("n"), *highest + 1}});
        seq = m_db.scalar(QStringLiteral("SELECT %1 FROM djno").arg(counterCol)).toLongLong();
    }
    // A number already on a document is never given again (the period went back and forth, or
    // a document was redated): saving under it would add the lines to that document.
    const qint64 wanted = seq;
    while (m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 单据编号 = :n").arg(table),
                       {{QStringLiteral("n"), letters + p + suffix(seq)}})
               .toLongLong() > 0)
        ++seq;
    if (seq != wanted)
        m_db.exec(QStringLiteral("UPDATE djno SET %1 = :n").arg(counterCol),
                  {{QStringLiteral("n"), seq}});
    tx.commit();
    return letters + p + suffix(seq);
}

}  // namespace dd
