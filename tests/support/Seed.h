#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace dd {
class Database;
}

namespace dd::test {

// Small builders for the rows a test starts from. Each writes plain rows, the way the program
// stores them, so a test states only what matters to it.

struct SeedProduct {
    SeedProduct(QString code_, QString name_, double price_ = 0, double stock_ = 0,
                QString pinyin_ = {})
        : code(std::move(code_)),
          name(std::move(name_)),
          price(price_),
          stock(stock_),
          pinyin(std::move(pinyin_)) {}
    QString code;  // 商品编号
    QString name;  // 名称
    double price = 0;
    double stock = 0;
    QString pinyin;  // 拼音码
    QString unit = QStringLiteral("个");
    QString model;                    // 规格型号
    QString category;                 // 类别
    std::optional<double> unitCount;  // 单位数量
};
void addProducts(Database& db, const QList<SeedProduct>& products);

// A customer node of the tree (top level when `fatherPsid` is 0); returns its psid.
qint64 addCustomer(Database& db, const QString& name, const QString& code = {},
                   qint64 fatherPsid = 0);

struct SeedLine {
    SeedLine(QString code_, QString name_, double quantity_, double price_,
             std::optional<double> discount_ = {}, QString model_ = {})
        : code(std::move(code_)),
          name(std::move(name_)),
          quantity(quantity_),
          price(price_),
          discount(discount_),
          model(std::move(model_)) {}
    QString code;
    QString name;
    double quantity = 0;
    double price = 0;
    std::optional<double> discount;
    QString model;  // 规格型号
};

// A working-list line of the customer; returns its id.
qint64 addWorkingLine(Database& db, qint64 psid, const QString& customer, const SeedLine& line);

// A stored note with its lines: 金额 = 数量 × 售价 (× 折扣 / 100), 总金额 and 大写金额 from their
// sum, dated `day`.
void addNote(Database& db, const QString& number, const QString& customer, const QString& status,
             const QList<SeedLine>& lines, QDate day = QDate(2026, 12, 10));

// Stock of every product by code, to compare with after a run.
QHash<QString, double> stockByCode(Database& db);

// What is inconsistent in the stored notes and the stock: notes without lines, lines without a
// note, 总金额 not the rounded sum of the lines, and products whose stock is not `before` less
// what the notes issued since then took (`before`: stockByCode at the start; notes stored as
// "未打印" took none). Empty when everything agrees.
QStringList inconsistencies(Database& db, const QHash<QString, double>& stockBefore,
                            const QStringList& notesBefore);
QStringList noteNumbers(Database& db);

}  // namespace dd::test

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
