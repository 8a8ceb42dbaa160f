#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "data/Refusal.h"
#include "masterdata/ListChange.h"

namespace dd {

class Database;

// The suppliers (`gys`), the firms goods are bought from: the supplier window's list, search and
// editing. Rows are addressed by `gysid`, returned in the list's column `rk`. Renaming or deleting
// a supplier leaves its prices (`gysdj`) and purchase documents as they are: they keep the name
// they were written with.
class Suppliers {
public:
    explicit Suppliers(Database& db) : m_db(db) {}

    // Columns of the supplier list, in display order.
    static const QStringList& listColumns();
    static QString keyColumn() { return QStringLiteral("rk"); }
    static QString exportTitle() { return QStringLiteral("供应商资料"); }

    // Every supplier ordered by code, or those whose code, name, address, phone, mobile, QQ, MSN
    // or e-mail contain the text.
    QSqlQuery list(const QString& searchText = {});
    // The names of every supplier, ordered by code (for the purchase documents' drop-down).
    QStringList names();

    // Writes the pending changes in one transaction; nothing is written when one is refused. A
    // supplier needs a name; a row appended and left empty is skipped.
    Result save(const QList<ListChange>& changes);
    // A new supplier; refused without a name or, with `uniqueName`, when one of that name exists.
    Outcome<qint64> add(const QVariantMap& values, bool uniqueName = false);
    // Deletes by row key; false when there was no such row.
    bool remove(qint64 key);
    // The first supplier (by code) of that exact name: its row key.
    std::optional<qint64> keyOf(const QString& name);

    // Writes the list (searched like list()) into a spreadsheet with the title "供应商资料";
    // returns the number of rows. Throws SpreadsheetError when the file cannot be written.
    int exportFile(const QString& path, const QString& searchText = {});

    static QString deleteQuestion() { return QStringLiteral("您是否真的要删除这笔供应商记录吗?"); }

private:
    Database& m_db;
};

}  // namespace dd
