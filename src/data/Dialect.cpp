#include "Dialect.h"

namespace dd {

QString Dialect::like() const {
    return isPostgres() ? QStringLiteral("ILIKE") : QStringLiteral("LIKE");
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
    return QStringLiteral("CAST(%1 AS TEXT)").arg(e);
}

QString Dialect::length(const QString& e) const {
    return isPostgres() ? QStringLiteral("CHAR_LENGTH(%1)").arg(e)
                        : QStringLiteral("LENGTH(%1)").arg(e);
}

}  // namespace dd
