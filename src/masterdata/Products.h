#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

#include "data/Refusal.h"
#include "data/Session.h"
#include "masterdata/ListChange.h"

namespace dd {

class Database;

// The product catalogue (`sp`) with its per-customer (`khdj`) and per-supplier (`gysdj`) prices,
// and the hand-over of a picked product to a delivery list or a purchase document.
//
// Rows are addressed by their row key (sp.spid, khdj.khdjid, gysdj.gysdjid, returned in the
// lists' column `rk`), because neither `sp` nor the price tables have a unique column of their
// own: two products may share a code and a customer may be listed twice for one product. A save
// into a row another workstation deleted meanwhile is refused, never reported as done.
class Products {
public:
    explicit Products(Database& db) : m_db(db) {}

    // Columns of the product list, in display order (the picture is read separately).
    static const QStringList& listColumns();
    static bool isNumberColumn(const QString& column);
    static QString keyColumn() { return QStringLiteral("rk"); }

    // The cost price column is hidden while `不显示单价` is on from users who may not see it.
    bool showsCostPrice(const Session& session) const;

    // The whole list ordered by code, or, with a search text, the products whose code, name,
    // category, model, unit or search codes contain it, ordered by `编号`.
    QSqlQuery list(const QString& searchText = {});
    QVariantMap product(const QString& key);
    QVariantMap productByCode(const QString& code);

    // One pending change of the list: key empty for a new product. `values` hold list columns
    // (numbers may come as text from an editor) and optionally `商品图标` (bytes, or null to
    // remove).
    using Change = ListChange;
    // Writes every pending change in one transaction; nothing is written when one is refused.
    // A product saved without a 拼音码 gets the pinyin initials of its name.
    Result save(const QList<Change>& changes);
    // Gives the products of these keys that have a name but no 拼音码 the initials of their
    // name (Pinyin::initials).
    void fillPinyin(const QList<qint64>& keys);
    // A text value of a product column: refused when longer than the delivery-line column it is
    // copied into (商品编号 50, 名称 100 …) or holding a control character.
    static Result checkText(const QString& column, const QString& text);
    void remove(const QString& key);
    int removeAll();

    // Reads a picture file for `商品图标`; refuses files that are not pictures.
    static Outcome<QByteArray> loadPicture(const QString& path);
    QByteArray picture(const QString& key);

    // Price lists of one product: `khdj` ordered by customer code, `gysdj` by supplier code.
    enum class PriceList { Customer, Supplier };
    static QString tableOf(PriceList list);
    static const QStringList& priceColumns(PriceList list);
    QSqlQuery prices(PriceList list, const QString& productCode);
    // Adds a row for the product; `values` may be empty (the operator fills it in the list).
    void addPrice(PriceList list, const QString& productCode, const QVariantMap& values = {});
    Result updatePrice(PriceList list, const QString& key, const QString& column,
                       const QVariant& value);
    void removePrice(PriceList list, const QString& key);
    int removeAllPrices(PriceList list, const QString& productCode);

    // Delivery pick: the customer's working list already holds the product.
    bool isOnDeliveryList(const QString& customer, const QString& productCode);
    // Appends a line for the product to the customer's working list (`cust_sp`) and returns its
    // id. The price is the customer's own (`khdj`) when there is one, else the catalogue price;
    // with a `单位数量` the loose-piece price is price / 单位数量 in money rounding.
    Outcome<qint64> pickForDelivery(const QString& customer, qint64 psid,
                                    const QString& productKey);
    // Adds the products of the customer's working list that the catalogue lacks (by trimmed code;
    // lines without a code are skipped), after a note was printed with 是否追加 on. Returns the
    // number added.
    int appendUnknown(const QString& customer);
    // The same for the lines of a purchase document, at the line's cost price (是否追加进货商品).
    int appendUnknownPurchased(const QString& documentNumber);

    // Purchase pick: the values a purchase line takes from the product.
    QVariantMap purchaseLine(const QString& productKey);

    // 售价 / 单位数量 rounded as money; nothing when the quantity is empty or zero.
    static std::optional<double> looseUnitPrice(const QVariant& price,
                                                const QVariant& unitQuantity);

private:
    // Adds a product for each row (商品编号, 名称, 规格型号, 单位, price, 类别, 产地, 备注) whose
    // trimmed code the catalogue lacks, the price into `priceColumn`.
    int appendMissing(QSqlQuery& rows, const QString& priceColumn, const QVariant& customer);
    static QString keyOf(const QString& table);
    static QString keySelect(const QString& table);
    static QString keyWhere(const QString& table);
    static QVariant keyValue(const QString& key);
    static Refusal changedElsewhere();
    Outcome<QVariant> convert(const QString& column, const QVariant& value) const;

    Database& m_db;
};

}  // namespace dd
