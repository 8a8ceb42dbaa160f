#pragma once

#include <QDate>
#include <QString>
#include <QVariantMap>

namespace dd {
class Database;
}

// Small builders of the rows tests start from, written straight into the tables (the services
// under test are not used to set up their own input). `columns` adds further columns by name.
namespace dd::test::seed {

// A customer of the tree, at the top or under `father`; returns its psid.
qint64 customer(Database& db, const QString& name, qint64 father = 0,
                const QVariantMap& columns = {});
// A product of the catalogue.
void product(Database& db, const QString& code, const QString& name, const QVariant& price,
             const QVariantMap& columns = {});
// A line of a customer's working list; returns its id.
qint64 workingLine(Database& db, qint64 psid, const QString& customer, const QString& code,
                   double quantity, double price, const QVariantMap& columns = {});
// A stored note's header (no lines), dated `day`.
void note(Database& db, const QString& number, const QString& customer, const QString& status,
          double total, const QDate& day = QDate(2026, 12, 10), const QVariantMap& columns = {});

}  // namespace dd::test::seed
