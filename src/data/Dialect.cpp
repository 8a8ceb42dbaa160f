/*
 * Turns an engine choice into SQL fragments: each member returns the PostgreSQL form or the SQLite
 * form of the same expression, which the caller splices into its statement. likeParam and the
 * static escapeLike/containsPattern work as a pair: the escape character placed in the ESCAPE
 * clause is the one the pattern builders double and put before wildcards. The date helpers take
 * any date expression as text and wrap it, so callers pass column names or subexpressions
 * unchanged.
 */
#include "Dialect.h"

namespace dd {

QString Dialect::like() const {
    return isPostgres() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
}

namespace {
// Not the backslash: PostgreSQL reads a backslash in a string literal as an escape of its own
// when standard_conforming_strings is off.
constexpr char16_t kLikeEscape = u'!';
}  // namespace

QString Dialect::likeParam(const QString& column, const QString& param) const {
    // On PostgreSQL, likeParam("名称", "q") gives "名称 ILIKE :q ESCAPE '!'".
    return QStringLiteral("%1 %2 :%3 ESCAPE '%4'").arg(column, like(), param, QChar(kLikeEscape));
}

QString Dialect::escapeLike(const QString& text, Wildcards wildcards) {
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        // With Literal, "10%_a!" becomes "10!%!_a!!"; with Typed it becomes "10%_a!!", so only the
        // escape character itself is doubled.
        if (c == kLikeEscape || (wildcards == Wildcards::Literal && (c == u'%' || c == u'_')))
            out += QChar(kLikeEscape);
        out += c;
    }
    return out;
}

QString Dialect::containsPattern(const QString& text, Wildcards wildcards) {
    // containsPattern("M6") gives "%M6%".
    return QLatin1Char('%') + escapeLike(text, wildcards) + QLatin1Char('%');
}

QString Dialect::monthOf(const QString& e) const {
    return isPostgres() ? QStringLiteral("CAST(EXTRACT(MONTH FROM %1) AS INTEGER)").arg(e)
                        : QStringLiteral("CAST(strftime('%m', %1) AS INTEGER)").arg(e);
}

QString Dialect::yearOf(const QString& e) const {
    return isPostgres() ? QStringLiteral("CAST(EXTRACT(YEAR FROM %1) AS INTEGER)").arg(e)
                        : QStringLiteral("CAST(strftime('%Y', %1) AS INTEGER)").arg(e);
}

QString Dialect::yearMonthOf(const QString& e) const {
    return isPostgres() ? QStringLiteral("to_char(%1, 'YYYY-MM')").arg(e)
                        : QStringLiteral("strftime('%Y-%m', %1)").arg(e);
}

QString Dialect::daysBetween(const QString& from, const QString& to) const {
    // %1 is from and %2 is to, so the result is to − from; a day and the third day after it give
    // 3, and the arguments reversed give −3.
    return isPostgres()
               ? QStringLiteral("(CAST(%2 AS DATE) - CAST(%1 AS DATE))").arg(from, to)
               : QStringLiteral("CAST(julianday(date(%2)) - julianday(date(%1)) AS INTEGER)")
                     .arg(from, to);
}

QString Dialect::forUpdate() const {
    return isPostgres() ? QStringLiteral(" FOR UPDATE") : QString();
}

QString Dialect::lockTable(const QString& table) const {
    return isPostgres() ? QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(table)
                        : QString();
}

QString Dialect::toText(const QString& e) const {
    // The same CAST on both engines.
    return QStringLiteral("CAST(%1 AS TEXT)").arg(e);
}

QString Dialect::length(const QString& e) const {
    return isPostgres() ? QStringLiteral("CHAR_LENGTH(%1)").arg(e)
                        : QStringLiteral("LENGTH(%1)").arg(e);
}

}  // namespace dd
