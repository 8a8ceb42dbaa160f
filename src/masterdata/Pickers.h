#pragma once

#include <QString>
#include <memory>

#include "data/Refusal.h"
#include "masterdata/PickList.h"
#include "masterdata/Products.h"

namespace dd {

class Database;

// The customer and supplier pickers of the catalogue's price tabs: tick customers (suppliers),
// then "确定&T" gives the current product a price row for each of them, to be priced in the
// catalogue.
class PricePicker {
public:
    PricePicker(Database& db, Products::PriceList list);

    PickList& list() { return *m_list; }
    Products::PriceList priceList() const { return m_priceList; }

    struct Added {
        int added = 0;     // price rows made
        int existing = 0;  // ticked customers (suppliers) that had a price row for the product
    };
    // One price row for the product and each ticked customer (supplier) that has none yet (by
    // name: two rows for one pair would make the price depend on row order); every tick is
    // cleared. Refused when nothing is ticked or no product is given.
    Outcome<Added> confirm(const QString& productCode);
    // "资料已加入!" with the counts.
    static QString confirmation(const Added& added);

private:
    Database& m_db;
    Products::PriceList m_priceList;
    std::unique_ptr<PickList> m_list;
};

// One price of a product for a customer or supplier named by the user (the command line): the
// pair's price row gets the price, or a row is made when there is none. Refused for a product,
// customer or supplier that does not exist (a mistyped name would otherwise give a price that
// never applies) and for a price that is not a number.
class PriceRows {
public:
    // True when a row was added, false when the pair's row was updated.
    static Outcome<bool> set(Database& db, Products::PriceList list, const QString& productCode,
                             const QString& party, const QString& price, const QString& note = {});
};

// The product pickers of purchase and order documents: tick products, then "确定&T" appends them
// as lines of the document.
//
// Purchase: the products the document's supplier prices, at that supplier's price, and the
// products no supplier prices, at the catalogue's cost price; a product priced only by other
// suppliers is not offered. Order: every product, at its cost price.
class DocumentProductPicker {
public:
    enum class Document { Purchase, Order };

    // `supplier`: the purchase document's supplier (unused for orders).
    DocumentProductPicker(Database& db, Document document, const QString& supplier = {});

    PickList& list() { return *m_list; }
    Document document() const { return m_document; }

    // Appends a line to the document (purD / ddD) for each ticked product, in code order, and
    // clears the ticks; returns the number of lines. Refused without a document number, with
    // nothing ticked, and for an order already audited.
    Outcome<int> confirm(const QString& documentNumber);
    static QString confirmation() { return QStringLiteral("产品已加入!"); }

private:
    Database& m_db;
    Document m_document;
    std::unique_ptr<PickList> m_list;
};

}  // namespace dd
