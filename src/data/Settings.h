#pragma once

#include <QSqlRecord>
#include <QString>
#include <QVariant>

namespace dd {

class Database;

// The settings row: the first row of 销货单位 (ordered by 中文简称), holding the company data and
// the system switches every screen reads.
class Settings {
public:
    explicit Settings(Database& db) : m_db(db) {}

    // The whole row as it is now (an empty record when the table has no row).
    QSqlRecord row() const;
    // Only `names` of the row (columns of 销货单位), for a reader that runs often: the row also
    // holds the company's pictures.
    QSqlRecord columns(const QStringList& names) const;
    QVariant value(const QString& column) const;
    QString text(const QString& column) const { return value(column).toString(); }
    bool flag(const QString& column) const;
    int integer(const QString& column, int fallback = 0) const;

    // Writes one column of the settings row. The column must be one of 销货单位's own.
    void set(const QString& column, const QVariant& value);

    // Sane bounds of typed numbers (数量上限, 单价上限, the firm's for every workstation): a
    // quantity or price beyond them, typically a barcode scanned into the wrong cell, is asked
    // about before it is kept. An empty or non-positive setting means the default.
    static constexpr double kDefaultQuantityLimit = 1000000;
    static constexpr double kDefaultPriceLimit = 10000000;
    double quantityLimit() const;
    double priceLimit() const;

    // Numbering rule values of 月天格式.
    static QString ruleMonthly() { return QStringLiteral("每月从1开始"); }
    static QString ruleDaily() { return QStringLiteral("每天从1开始"); }
    static QString ruleCustom() { return QStringLiteral("自定前缀"); }
    static QString ruleMonthlyRunning() { return QStringLiteral("分月累加"); }

private:
    Database& m_db;
};

}  // namespace dd
