#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace dd {

class Database;

// What must hold in a DeliveryDesk database whatever happened to it (a crash, a copy taken while
// others wrote, a damaged disk):
//   - the engine's own integrity check passes (SQLite; a PostgreSQL server keeps its own);
//   - every note line belongs to a stored note (no orphan lines);
//   - every note's 总金额 equals the sum of its lines' 金额, to the cent;
//   - the delivery counter is past every number it generated, so the next number is free.
// Everything is read in one snapshot, so writers on other workstations cause no false findings.
class ConsistencyCheck {
public:
    enum class Kind { Integrity, OrphanLines, Total, Counter };

    struct Finding {
        Kind kind;
        QString text;  // for the user: what is wrong, with up to ten examples
    };

    struct Result {
        bool integrityChecked = false;  // false on PostgreSQL
        QList<Finding> findings;
        bool ok() const { return findings.isEmpty(); }
        bool has(Kind kind) const;
        // Every finding, one a line; "数据库检查通过" when there is none.
        QString text() const;
    };

    // `fullIntegrity`: SQLite's complete integrity check (slower) instead of its quick check.
    static Result run(Database& db, bool fullIntegrity = true);

    // The invariants alone (no engine check), in the caller's transaction or snapshot.
    static QList<Finding> invariants(Database& db);

    static QString kindName(Kind kind);

private:
    static QList<Finding> orphanLines(Database& db);
    static QList<Finding> totals(Database& db);
    static QList<Finding> counter(Database& db);
};

}  // namespace dd
