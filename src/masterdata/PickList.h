#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include "data/Database.h"

namespace dd {

// Where the rows of a selection list come from, as SQL pieces the list puts together.
struct PickSource {
    QString from;               // FROM clause: a table, a join, or a subquery with an alias
    QString key;                // the row key expression (unique per row of `from`)
    QStringList columns;        // selected columns, "expr AS name" or a plain column
    QString where;              // a fixed condition (empty: none); may use `params`
    Params params;              // bound for `from` and `where`
    QStringList searchColumns;  // what the search box is matched against
    QString orderBy;            // ORDER BY expression
    bool trimSearch = true;     // whether the search text is trimmed before matching
};

// A selection list: rows with a tick, a search box, "全选"/"反选" over the rows the search shows,
// and statements that act on the ticked rows at once.
//
// Ticks belong to this list alone (one open picker of one workstation): they are kept in
// pick_tick under a key of their own, so two operators picking at once never see, add or clear
// each other's ticks. Whoever owns the list clears its ticks when it closes.
class PickList {
public:
    PickList(Database& db, PickSource source);
    PickList(const PickList&) = delete;
    PickList& operator=(const PickList&) = delete;

    const PickSource& source() const { return m_source; }
    // Narrows the rows (the order-line picker follows the current order); ticks stay.
    void setFilter(const QString& where, const Params& params);
    QString owner() const { return m_owner; }

    // The rows matching the search (all for an empty text): 选择 (1 ticked, 0 not), `rk` (the
    // row key as text), then the source's columns.
    QSqlQuery list(const QString& search = {}) const;
    qint64 count(const QString& search = {}) const;

    void setTicked(const QString& key, bool ticked);
    bool isTicked(const QString& key) const;
    qint64 tickedCount() const;
    // "全选" (tick) / "反选" (untick) every row the search shows; rows hidden by the search keep
    // their ticks.
    void tickMatching(const QString& search, bool ticked);
    void clearTicks();

    // For statements on the ticked rows: a condition true for exactly the ticked rows of the
    // source (to be used where the source's columns are in scope, or on `keyExpression` when the
    // statement reads the rows under another name), and the parameters it binds.
    QString tickedCondition(const QString& keyExpression = {}) const;
    Params tickedParams() const;

private:
    QString keyText() const;
    QString whereClause(const QString& search, Params& params) const;

    Database& m_db;
    PickSource m_source;
    QString m_owner;
};

}  // namespace dd
