#pragma once

#include <QString>
#include <QStringList>

#include "data/Refusal.h"
#include "data/SpreadsheetImport.h"

namespace dd {

class Database;

// Products to and from spreadsheets. Import adds the products whose code is not yet in the
// catalogue (existing codes are never updated); export writes the catalogue with column titles
// the import reads back.
class ProductsTransfer {
public:
    explicit ProductsTransfer(Database& db) : m_db(db) {}

    static const QStringList& importColumns();
    static QString successText() { return QStringLiteral("导入操作成功！"); }

    // Returns the number of products added.
    Outcome<int> importFile(const QString& path, const SpreadsheetImport::Progress& progress = {});
    // Writes the products the catalogue lists for `searchText` (all of them when empty); returns
    // the number of rows written. Throws SpreadsheetError when the file cannot be written.
    int exportFile(const QString& path, const QString& searchText = {});

private:
    Database& m_db;
};

// Customers to and from spreadsheets. Import adds the customers whose name is not yet known.
class CustomersTransfer {
public:
    explicit CustomersTransfer(Database& db) : m_db(db) {}

    static const QStringList& importColumns();
    static QString successText() { return QStringLiteral("导入客户操作成功！"); }

    Outcome<int> importFile(const QString& path, const SpreadsheetImport::Progress& progress = {});
    // Writes the customers the customer window lists for `searchText` (all when empty), under
    // titles the import reads back.
    int exportFile(const QString& path, const QString& searchText = {});

private:
    Database& m_db;
};

}  // namespace dd
