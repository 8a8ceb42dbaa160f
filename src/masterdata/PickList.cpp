/*
 * Keeps a selection list's ticks as pick_tick rows under an owner id made from a fresh UUID, and
 * builds its statements from PickSource pieces. list, count and tickMatching share whereClause,
 * which ANDs the source's fixed condition with the contains-search. list LEFT JOINs pick_tick to
 * give each row's tick as 选择 and its key as text in rk. Keys are always compared as CAST(... AS
 * TEXT), so the text stored in 键 matches the key.
 */
#include "PickList.h"

#include <QUuid>

#include "masterdata/ListSearch.h"

namespace dd {

PickList::PickList(Database& db, PickSource source)
    : m_db(db),
      m_source(std::move(source)),
      m_owner(QUuid::createUuid().toString(QUuid::WithoutBraces)) {}

void PickList::setFilter(const QString& where, const Params& params) {
    // Replaces only the condition and its parameters; rows that are filtered out keep their ticks
    // in pick_tick.
    m_source.where = where;
    m_source.params = params;
}

QString PickList::keyText() const {
    return QStringLiteral("CAST(%1 AS TEXT)").arg(m_source.key);
}

QString PickList::whereClause(const QString& search, Params& params) const {
    const QString text = m_source.trimSearch ? search.trimmed() : search;
    // The prefix names the search parameters pick_s0, pick_s1 and so on, apart from pick_owner.
    const ListSearch s = ListSearch::contains(m_db.dialect(), m_source.searchColumns, text,
                                              QStringLiteral("pick_s"));
    params += m_source.params;
    params += s.params;
    QString where = s.condition;
    // The source condition is bracketed so that an OR inside it stays under the AND, e.g. "(a = 1
    // OR b = 2) AND ((名称 LIKE :pick_s0))".
    if (!m_source.where.isEmpty()) where = QStringLiteral("(%1) AND %2").arg(m_source.where, where);
    return where;
}

QSqlQuery PickList::list(const QString& search) const {
    Params params{{QStringLiteral("pick_owner"), m_owner}};
    const QString where = whereClause(search, params);
    QString sql =
        QStringLiteral(
            "SELECT CASE WHEN pick_t.键 IS NULL THEN 0 ELSE 1 END AS 选择, %1 AS rk, %2 "
            "FROM %3 LEFT JOIN pick_tick pick_t ON pick_t.会话 = :pick_owner AND "
            "pick_t.键 = %1 WHERE %4")
            .arg(keyText(), m_source.columns.join(QStringLiteral(", ")), m_source.from, where);
    if (!m_source.orderBy.isEmpty()) sql += QStringLiteral(" ORDER BY ") + m_source.orderBy;
    return m_db.query(sql, params);
}

qint64 PickList::count(const QString& search) const {
    Params params;
    const QString where = whereClause(search, params);
    return m_db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(m_source.from, where),
                params)
        .toLongLong();
}

void PickList::setTicked(const QString& key, bool ticked) {
    const Params p{{QStringLiteral("owner"), m_owner}, {QStringLiteral("k"), key}};
    Transaction tx(m_db);
    // The delete and the optional insert share one transaction, so ticking twice leaves one row.
    m_db.exec(QStringLiteral("DELETE FROM pick_tick WHERE 会话 = :owner AND 键 = :k"), p);
    if (ticked)
        m_db.exec(QStringLiteral("INSERT INTO pick_tick (会话, 键) VALUES (:owner, :k)"), p);
    tx.commit();
}

bool PickList::isTicked(const QString& key) const {
    return m_db
        .scalar(QStringLiteral("SELECT 1 FROM pick_tick WHERE 会话 = :owner AND 键 = :k"),
                {{QStringLiteral("owner"), m_owner}, {QStringLiteral("k"), key}})
        .isValid();
}

qint64 PickList::tickedCount() const {
    return m_db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM pick_tick WHERE 会话 = :owner"),
                {{QStringLiteral("owner"), m_owner}})
        .toLongLong();
}

void PickList::tickMatching(const QString& search, bool ticked) {
    Params params{{QStringLiteral("pick_owner"), m_owner}};
    const QString where = whereClause(search, params);
    const QString rows =
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(keyText(), m_source.from, where);
    Transaction tx(m_db);
    // Untick first, then tick again: a row never holds two ticks.
    m_db.exec(
        QStringLiteral("DELETE FROM pick_tick WHERE 会话 = :pick_owner AND 键 IN (%1)").arg(rows),
        params);
    if (ticked)
        m_db.exec(QStringLiteral("INSERT INTO pick_tick (会话, 键) SELECT :pick_owner, %1 FROM %2 "
                                 "WHERE %3")
                      .arg(keyText(), m_source.from, where),
                  params);
    tx.commit();
}

void PickList::clearTicks() {
    m_db.exec(QStringLiteral("DELETE FROM pick_tick WHERE 会话 = :owner"),
              {{QStringLiteral("owner"), m_owner}});
}

QString PickList::tickedCondition(const QString& keyExpression) const {
    const QString key =
        keyExpression.isEmpty() ? keyText() : QStringLiteral("CAST(%1 AS TEXT)").arg(keyExpression);
    return QStringLiteral("%1 IN (SELECT 键 FROM pick_tick WHERE 会话 = :pick_owner)").arg(key);
}

Params PickList::tickedParams() const {
    return {{QStringLiteral("pick_owner"), m_owner}};
}

}  // namespace dd
