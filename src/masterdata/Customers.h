#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "data/Refusal.h"
#include "masterdata/ListChange.h"

namespace dd {

class Database;

// The customers (`cust`) as a flat list: the customer window's list, search and editing, and the
// rules every place that renames or deletes a customer shares (the tree of the desk too).
//
// Rows are addressed by `psid`, returned in the list's column `rk`.
class Customers {
public:
    // Longest customer name: what the name columns of the working list and of notes hold.
    static constexpr int kMaxNameLength = 250;

    explicit Customers(Database& db) : m_db(db) {}

    // Columns of the customer list, in display order (MSN is kept but not shown).
    static const QStringList& listColumns();
    static QString keyColumn() { return QStringLiteral("rk"); }

    // Every customer ordered by code, or those whose code, name, address, phone, mobile, QQ, MSN
    // or e-mail contain the text.
    QSqlQuery list(const QString& searchText = {});

    // Writes the pending changes of the list in one transaction; nothing is written when one is
    // refused. A renamed customer keeps its working list (see rename()); new customers are placed
    // at the top of the tree. A row appended and left empty is skipped.
    Result save(const QList<ListChange>& changes);

    // A new customer with these list columns under `fatherId` (0: the top level). Refused when
    // the name is empty or, with `uniqueName`, when a customer of that name exists.
    Outcome<qint64> add(const QVariantMap& values, qint64 fatherId = 0, bool uniqueName = false);

    // Renames a customer and the lines of its working list (those that carry its psid). The name
    // is trimmed and cut to kMaxNameLength characters; refused when empty. Notes, prices and
    // orders keep the old name.
    Outcome<QString> rename(qint64 psid, const QString& newName);

    // Deletes a customer that has no sub-customers and no working lines of its own; otherwise
    // refused with the reason ("该客户下有下级客户,不能删除该客户").
    Result remove(qint64 psid);

    // The first customer (by psid) of that exact name.
    std::optional<qint64> psidOf(const QString& name);

    // The first customer (by psid) whose name's pinyin initials contain `text` (any letter case);
    // nothing when `text` cannot be initials or no name matches.
    std::optional<QString> firstByInitials(const QString& text);

    static QString deleteQuestion() { return QStringLiteral("您是否真的要删除这笔客户记录吗?"); }

private:
    static Outcome<QString> cleanName(const QVariant& value);
    Database& m_db;
};

}  // namespace dd
