/*
 * Reads and writes the settings row of 销货单位, which is the row that comes first when the table is
 * ordered by 中文简称. row() and columns() query the database on every call. value, text, flag and
 * integer all fetch the whole row through row(), while columns() fetches only the names asked for.
 * set refuses any column the schema does not list before it builds its UPDATE.
 */
#include "Settings.h"

#include <QSqlQuery>

#include "Database.h"
#include "Schema.h"

namespace dd {

namespace {
const QString kFirstRow = QStringLiteral("SELECT * FROM 销货单位 ORDER BY 中文简称 LIMIT 1");
}

QSqlRecord Settings::row() const {
    QSqlQuery q = m_db.forwardQuery(kFirstRow);
    if (q.next()) return q.record();
    return {};
}

QSqlRecord Settings::columns(const QStringList& names) const {
    QSqlQuery q =
        m_db.forwardQuery(QStringLiteral("SELECT %1 FROM 销货单位 ORDER BY 中文简称 LIMIT 1")
                              .arg(names.join(QStringLiteral(", "))));
    if (q.next()) return q.record();
    return {};
}

QVariant Settings::value(const QString& column) const {
    const QSqlRecord r = row();
    const int i = r.indexOf(column);
    // A column the row lacks, or an empty table, gives a null QVariant; flag then returns false
    // and integer returns its fallback.
    return i >= 0 ? r.value(i) : QVariant();
}

bool Settings::flag(const QString& column) const {
    const QVariant v = value(column);
    if (v.isNull()) return false;
    // SQLite hands booleans back as integers, PostgreSQL as bool; both convert.
    return v.toBool();
}

int Settings::integer(const QString& column, int fallback) const {
    bool ok = false;
    const int n = value(column).toInt(&ok);
    return ok ? n : fallback;
}

namespace {
double limitOr(const QVariant& v, double fallback) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A missing, unreadable, zero or negative setting gives the fallback, so a stored 0 in 单价上限
    // yields kDefaultPriceLimit.
    return ok && d > 0 ? d : fallback;
}
}  // namespace

double Settings::quantityLimit() const {
    return limitOr(value(QStringLiteral("数量上限")), kDefaultQuantityLimit);
}

double Settings::priceLimit() const {
    return limitOr(value(QStringLiteral("单价上限")), kDefaultPriceLimit);
}

void Settings::set(const QString& column, const QVariant& value) {
    if (!Schema::columnNames(QStringLiteral("销货单位")).contains(column))
        throw DbError(QStringLiteral("销货单位 没有列 %1").arg(column));
    // Only the first row is the settings row; the others are seller entries of the invoice panel.
    const QVariant first =
        m_db.scalar(QStringLiteral("SELECT 中文简称 FROM 销货单位 ORDER BY 中文简称 LIMIT 1"));
    // SQL's = never matches NULL, so a settings row whose 中文简称 is NULL is picked with IS NULL, and
    // :k is then not bound.
    const QString where =
        first.isNull() ? QStringLiteral("中文简称 IS NULL") : QStringLiteral("中文简称 = :k");
    Params p{{QStringLiteral("v"), value}};
    if (!first.isNull()) p.append({QStringLiteral("k"), first});
    m_db.exec(QStringLiteral("UPDATE 销货单位 SET %1 = :v WHERE %2").arg(column, where), p);
}

}  // namespace dd
