/*
 * Checks a database for damage and broken invariants and gathers what it finds into a Result. On
 * SQLite, run() first asks the engine for its integrity or quick check. It then holds a read
 * snapshot while invariants() calls orphanLines, totals and counter, so all three see the same
 * state of the data. Each of those checks queries the tables, turns whatever fails into at most
 * one finding, and names at most kExamples cases in it. A DbError thrown while reading becomes an
 * Integrity finding rather than escaping to the caller.
 */
#include "ConsistencyCheck.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include "Database.h"
#include "Settings.h"

namespace dd {

namespace {

// A finding lists at most this many examples, but its counts still cover every case found.
constexpr int kExamples = 10;

// Adds "等" when some cases are not listed: 14 orphan notes with 10 numbers shown gives the ten
// numbers followed by 等.
QString examples(const QStringList& items, qint64 total) {
    QString text = items.join(QStringLiteral(", "));
    if (total > items.size()) text += QStringLiteral(" 等");
    return text;
}

}  // namespace

bool ConsistencyCheck::Result::has(Kind kind) const {
    for (const Finding& f : findings)
        if (f.kind == kind) return true;
    return false;
}

QString ConsistencyCheck::Result::text() const {
    if (findings.isEmpty())
        return integrityChecked ? QStringLiteral("数据库检查通过: 文件完整, 数据一致")
                                : QStringLiteral("数据库检查通过: 数据一致");
    QStringList lines;
    for (const Finding& f : findings)
        lines << f.text;
    return lines.join(QLatin1Char('\n'));
}

// Stable machine names, one for each kind. The empty result is reached only for a value outside
// the enum.
QString ConsistencyCheck::kindName(Kind kind) {
    switch (kind) {
        case Kind::Integrity:
            return QStringLiteral("integrity");
        case Kind::OrphanLines:
            return QStringLiteral("orphan-lines");
        case Kind::Total:
            return QStringLiteral("total");
        case Kind::Counter:
            return QStringLiteral("counter");
    }
    return {};
}

ConsistencyCheck::Result ConsistencyCheck::run(Database& db, bool fullIntegrity) {
    Result result;
    if (db.isSqlite()) {
        result.integrityChecked = true;
        QStringList problems;
        try {
            // The argument 20 caps the number of problem rows the engine reports. A sound file
            // returns a single "ok" row, so any other row is a problem.
            QSqlQuery q =
                db.forwardQuery(fullIntegrity ? QStringLiteral("PRAGMA integrity_check(20)")
                                              : QStringLiteral("PRAGMA quick_check(20)"));
            while (q.next()) {
                const QString line = q.value(0).toString();
                if (line != QLatin1String("ok")) problems << line;
            }
        } catch (const DbError& e) {
            problems << e.message();
        }
        if (!problems.isEmpty())
            result.findings.append(
                {Kind::Integrity,
                 QStringLiteral("数据库文件已损坏: %1").arg(problems.join(QStringLiteral("; ")))});
    }
    try {
        // The snapshot object stays alive until invariants() returns, so all three queries read
        // one consistent state.
        ReadSnapshot snapshot(db);
        result.findings.append(invariants(db));
    } catch (const DbError& e) {
        // A damaged file may fail the reads themselves; that is a finding, not a crash.
        result.findings.append(
            {Kind::Integrity, QStringLiteral("无法读取数据: %1").arg(e.message())});
    }
    return result;
}

QList<ConsistencyCheck::Finding> ConsistencyCheck::invariants(Database& db) {
    QList<Finding> all;
    all.append(orphanLines(db));
    all.append(totals(db));
    all.append(counter(db));
    return all;
}

// Groups the orphan lines by note number. notes counts the distinct missing notes; lines adds up
// their COUNT(*).
QList<ConsistencyCheck::Finding> ConsistencyCheck::orphanLines(Database& db) {
    QSqlQuery q = db.forwardQuery(
        QStringLiteral("SELECT 送货单号, COUNT(*) FROM shdsp WHERE NOT EXISTS "
                       "(SELECT 1 FROM shd WHERE shd.送货单号 = shdsp.送货单号) GROUP BY 送货单号 "
                       "ORDER BY 送货单号"));
    QStringList numbers;
    qint64 notes = 0;
    qint64 lines = 0;
    while (q.next()) {
        ++notes;
        lines += q.value(1).toLongLong();
        if (numbers.size() < kExamples) numbers << q.value(0).toString();
    }
    if (notes == 0) return {};
    return {{Kind::OrphanLines, QStringLiteral("有 %1 行送货明细没有对应的送货单 (单号 %2)")
                                    .arg(lines)
                                    .arg(examples(numbers, notes))}};
}

// The 0.0051 limit allows for rounding to the cent plus a little float error. Lines summing to
// 10.004 with 总金额 10.00 pass (difference 0.004). 总金额 10.01 fails (difference 0.006). Because of
// the LEFT JOIN, a note with no lines counts as summing to 0.
QList<ConsistencyCheck::Finding> ConsistencyCheck::totals(Database& db) {
    // 总金额 is the lines' sum rounded to the cent; anything further off is wrong.
    QSqlQuery q = db.forwardQuery(QStringLiteral(
        "SELECT shd.送货单号, COALESCE(shd.总金额, 0), COALESCE(s.合计, 0) FROM shd LEFT JOIN "
        "(SELECT 送货单号, SUM(COALESCE(金额, 0)) AS 合计 FROM shdsp GROUP BY 送货单号) s "
        "ON s.送货单号 = shd.送货单号 "
        "WHERE ABS(COALESCE(shd.总金额, 0) - COALESCE(s.合计, 0)) > 0.0051 "
        "ORDER BY shd.送货单号"));
    QStringList items;
    qint64 count = 0;
    while (q.next()) {
        ++count;
        if (items.size() < kExamples)
            items << QStringLiteral("%1 (总金额 %2, 明细合计 %3)")
                         .arg(q.value(0).toString())
                         .arg(q.value(1).toDouble(), 0, 'f', 2)
                         .arg(q.value(2).toDouble(), 0, 'f', 2);
    }
    if (count == 0) return {};
    return {{Kind::Total, QStringLiteral("有 %1 张送货单的总金额与明细合计不符: %2")
                              .arg(count)
                              .arg(examples(items, count))}};
}

QList<ConsistencyCheck::Finding> ConsistencyCheck::counter(Database& db) {
    Settings settings(db);
    // Typed numbers are the operator's; the counter does not follow them.
    if (settings.flag(QStringLiteral("是否生成单号"))) return {};
    QSqlQuery c = db.forwardQuery(QStringLiteral("SELECT 送货单号, 送货单日期 FROM djno"));
    // A missing counter row is itself a finding, since the next number would have nothing to
    // continue from.
    if (!c.next()) return {{Kind::Counter, QStringLiteral("计数表 djno 没有记录")}};
    const qint64 next = c.value(0).toLongLong();
    const QString period = c.value(1).toString().trimmed();
    c.finish();

    // The numbers the counter generates: the period prefix and the sequence of four or more
    // digits.
    const QString rule = settings.text(QStringLiteral("月天格式"));
    // The prefix depends on the numbering rule. Monthly and daily use the stored period, escaped.
    // Monthly-running accepts any six digits. Custom uses the custom text, escaped. Any other rule
    // leaves the prefix empty, so only all-digit numbers are compared.
    QString prefix;
    if (rule == Settings::ruleMonthly() || rule == Settings::ruleDaily()) {
        // With no period stored, no number can be tied to the counter, so nothing is reported.
        if (period.isEmpty()) return {};
        prefix = QRegularExpression::escape(period);
    } else if (rule == Settings::ruleMonthlyRunning()) {
        prefix = QStringLiteral("\\d{6}");  // the month changes, the sequence runs on
    } else if (rule == Settings::ruleCustom()) {
        prefix = QRegularExpression::escape(settings.text(QStringLiteral("自定格式")));
    }
    // For example, period "202403" with note "2024030015" captures "0015", which is sequence 15.
    const QRegularExpression form(QStringLiteral("^%1(\\d{4,})$").arg(prefix));

    QSqlQuery q = db.forwardQuery(QStringLiteral("SELECT 送货单号 FROM shd"));
    qint64 highest = -1;
    QString highestNumber;
    while (q.next()) {
        const QString number = q.value(0).toString().trimmed();
        const auto m = form.match(number);
        if (!m.hasMatch()) continue;
        bool ok = false;
        // A run of digits too long for qint64 fails the conversion and is skipped through ok.
        const qint64 seq = m.captured(1).toLongLong(&ok);
        if (ok && seq > highest) {
            highest = seq;
            highestNumber = number;
        }
    }
    // A finding is raised only when some note matches the form and the counter is not past it:
    // counter 15 with sequence 15 in use is reported.
    if (highest < 0 || next > highest) return {};
    return {{Kind::Counter,
             QStringLiteral("送货单计数器为 %1, 但已有送货单 %2 (序号 %3): 计数器应大于已用的序号, "
                            "否则下一张单会重号")
                 .arg(next)
                 .arg(highestNumber)
                 .arg(highest)}};
}

}  // namespace dd
