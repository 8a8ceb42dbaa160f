#pragma once

#include <QMap>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <optional>

#include "data/Refusal.h"

namespace dd {

class Database;

// The user-kept lists of basic values (vehicle plates, payment methods, units, colours …): one
// zllb row per kind, one zlmc row per entry. Screens read a list by its kind's name.
class BasicLists {
public:
    explicit BasicLists(Database& db) : m_db(db) {}

    // Entries of a drop-down: the distinct names of the kind, empty names included.
    QStringList choices(const QString& kind) const;
    // Entries of a grid column's pick list: the distinct non-empty names of the kind, sorted.
    QStringList pickList(const QString& kind) const;

    // Kinds read once at start for the note header's drop-downs and the grids' pick lists.
    static QStringList headerChoiceKinds();
    static QStringList gridPickKinds();

    // What the delivery desk, the record tab and the note editor use for the whole run: every
    // header and grid list read at once, by kind. Later changes show at the next start.
    struct Snapshot {
        QMap<QString, QStringList> choices;
        QMap<QString, QStringList> picks;
        QStringList choice(const QString& kind) const { return choices.value(kind); }
        QStringList pick(const QString& kind) const { return picks.value(kind); }
    };
    Snapshot snapshot() const;

    // Editing (the basic-data editor of the system settings). Kinds are listed with `zid` as
    // `rk` and `资料类别`; entries of one kind with `zlmcid` as `rk` and `名称`, in the order
    // they were added.
    QSqlQuery kinds() const;
    QSqlQuery entries(qint64 zid) const;
    std::optional<qint64> kindId(const QString& kind) const;
    // Entry names of a kind in the order they were added (empty when the kind does not exist).
    QStringList entryNames(const QString& kind) const;

    // A kind the program reads by name (Schema::basicDataKinds) keeps its name: renamed, every
    // screen that offers its entries would lose them. Other kinds may be renamed.
    Result renameKind(qint64 zid, const QString& name);
    // A new entry of the kind; refused when the name is empty or already an entry of the kind.
    Outcome<qint64> addEntry(qint64 zid, const QString& name);
    Result renameEntry(qint64 key, const QString& name);
    void removeEntry(qint64 key);

private:
    Result checkEntryName(qint64 zid, const QString& name, qint64 exceptKey) const;
    QStringList read(const QString& kind, bool forPickList) const;
    Database& m_db;
};

}  // namespace dd
