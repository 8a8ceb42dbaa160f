#include "Seed.h"

#include <QStringList>

#include "data/Database.h"

namespace dd::test::seed {

namespace {

// INSERT INTO table (given columns + extra columns) VALUES (…), every value bound.
QString insertSql(const QString& table, const QVariantMap& values, Params& params) {
    QStringList names, holders;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QString holder = QStringLiteral("v%1").arg(params.size());
        names << it.key();
        holders << QLatin1Char(':') + holder;
        params.push_back({holder, it.value()});
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, names.join(QLatin1Char(',')), holders.join(QLatin1Char(',')));
}

QVariantMap merged(QVariantMap values, const QVariantMap& columns) {
    for (auto it = columns.cbegin(); it != columns.cend(); ++it)
        values.insert(it.key(), it.value());
    return values;
}

}  // namespace

qint64 customer(Database& db, const QString& name, qint64 father, const QVariantMap& columns) {
    Params params;
    const QString sql = insertSql(
        QStringLiteral("cust"),
        merged({{QStringLiteral("客户名称"), name}, {QStringLiteral("FatherId"), father}}, columns),
        params);
    return db.insert(sql, params, QStringLiteral("psid"));
}

void product(Database& db, const QString& code, const QString& name, const QVariant& price,
             const QVariantMap& columns) {
    Params params;
    const QString sql = insertSql(QStringLiteral("sp"),
                                  merged({{QStringLiteral("商品编号"), code},
                                          {QStringLiteral("名称"), name},
                                          {QStringLiteral("售价"), price}},
                                         columns),
                                  params);
    db.exec(sql, params);
}

qint64 workingLine(Database& db, qint64 psid, const QString& customer, const QString& code,
                   double quantity, double price, const QVariantMap& columns) {
    Params params;
    const QString sql = insertSql(QStringLiteral("cust_sp"),
                                  merged({{QStringLiteral("psid"), psid},
                                          {QStringLiteral("客户名称"), customer},
                                          {QStringLiteral("商品编号"), code},
                                          {QStringLiteral("数量"), quantity},
                                          {QStringLiteral("售价"), price},
                                          {QStringLiteral("金额"), quantity * price}},
                                         columns),
                                  params);
    return db.insert(sql, params, QStringLiteral("id"));
}

void note(Database& db, const QString& number, const QString& customer, const QString& status,
          double total, const QDate& day, const QVariantMap& columns) {
    Params params;
    const QString sql =
        insertSql(QStringLiteral("shd"),
                  merged({{QStringLiteral("送货单号"), number},
                          {QStringLiteral("客户名称"), customer},
                          {QStringLiteral("状态"), status},
                          {QStringLiteral("总金额"), total},
                          {QStringLiteral("日期"), day.toString(QStringLiteral("yyyy年MM月dd日"))},
                          {QStringLiteral("日期2"), day}},
                         columns),
                  params);
    db.exec(sql, params);
}

}  // namespace dd::test::seed
