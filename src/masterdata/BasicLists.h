#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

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

private:
    QStringList read(const QString& kind, bool forPickList) const;
    Database& m_db;
};

}  // namespace dd
