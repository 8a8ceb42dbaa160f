#pragma once

#include <QDialog>
#include <QSqlQueryModel>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "data/AppContext.h"
#include "masterdata/Products.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QUrl;

namespace dd {

class DataGrid;
class EditableListModel;

// The product catalogue window ("产品资料"): keeps the products with their customer and supplier
// prices, memo and picture, and serves as a picker for the delivery list and purchase documents.
//
// Openers:
//   ProductCatalogue::openMaintenance(ctx, parent)                      "产品资料&Z" (gated)
//   ProductCatalogue::pickForDelivery(ctx, parent, customer, psid, text) quick entry, many matches
//   ProductCatalogue::pickForPurchase(ctx, parent, text)                 purchase quick entry
class ProductCatalogue : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Maintenance, DeliveryPick, PurchasePick };

    explicit ProductCatalogue(AppContext& ctx, QWidget* parent = nullptr);
    ~ProductCatalogue() override;

    // Maintenance, modal. With `gated`, operators whose right may not open it get the refusal
    // instead (the "&M商品" button opens it without the gate). Returns false when refused.
    static bool openMaintenance(AppContext& ctx, QWidget* parent, bool gated = true);
    // Delivery pick, modal, listing the products that contain `filterText`. A double-click appends
    // the product to the customer's working list (`cust_sp`) at the customer's price and closes
    // the window; returns the new line's id, or nothing when the operator closed the window.
    static std::optional<qint64> pickForDelivery(AppContext& ctx, QWidget* parent,
                                                 const QString& customer, qint64 psid,
                                                 const QString& filterText);
    // Purchase pick, modal: the values for the purchase line (商品编号, 名称, 类别, 规格型号, 单位,
    // 进价, 折扣, 产地), or nothing when closed.
    static std::optional<QVariantMap> pickForPurchase(AppContext& ctx, QWidget* parent,
                                                      const QString& filterText);

    // Every opener sets the mode; the search box starts with `filterText`.
    void setMode(Mode mode, const QString& filterText = {});
    void setDeliveryCustomer(const QString& customer, qint64 psid);
    Mode mode() const { return m_mode; }

    // The customer or supplier picker that appends price rows for a product; the menu entry
    // "选择客户&S" / "选择供应商&S" is offered once one is set.
    using PricePicker = std::function<void(const QString& productCode)>;
    void setPricePicker(Products::PriceList list, PricePicker picker);
    // "&B打印条码": opens the label window for the current product; tests replace it.
    void setBarcodeLabels(std::function<void(const QString& productCode)> open);

    // How an exported file is opened (the desktop's program by default); false when it could not
    // be.
    void setFileOpener(std::function<bool(const QUrl&)> open) { m_openFile = std::move(open); }
    // Where "&O导出Excel" writes (the user's documents folder unless set).
    void setExportFolder(const QString& folder) { m_exportFolder = folder; }

    std::optional<qint64> pickedDeliveryLine() const { return m_pickedLine; }
    std::optional<QVariantMap> pickedPurchaseLine() const { return m_pickedPurchase; }

    // The actions of the buttons, also driven by tests.
    void search(const QString& text);
    void addProduct();
    void editProduct();
    bool saveProducts();
    void deleteProduct();
    void deleteAllProducts();
    void loadPicture(const QString& file);
    void removePicture();
    void importFrom(const QString& file);
    // Writes the list to `file` and opens it with the desktop's spreadsheet program.
    void exportTo(const QString& file);
    bool pickRow(int row);
    void addPriceRow(Products::PriceList list);
    void deletePriceRow(Products::PriceList list);
    void deleteAllPriceRows(Products::PriceList list);

    DataGrid* productGrid() const { return m_grid; }
    DataGrid* priceGrid(Products::PriceList list) const;
    QLineEdit* searchBox() const { return m_search; }
    int currentRow() const;
    QString currentCode() const;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void buildUi();
    void reload();
    void reloadPrices();
    void setEditing(bool on);
    void applyModeColumns();
    void showCurrent();
    bool savePendingFirst();
    QWidget* buildPriceTab(Products::PriceList list);

    AppContext& m_ctx;
    Products m_products;
    Mode m_mode = Mode::Maintenance;
    QString m_customer;
    qint64 m_psid = 0;
    bool m_editing = false;
    bool m_loadingMemo = false;
    std::optional<qint64> m_pickedLine;
    std::optional<QVariantMap> m_pickedPurchase;

    QLineEdit* m_search = nullptr;
    DataGrid* m_grid = nullptr;
    EditableListModel* m_model = nullptr;
    QTabWidget* m_tabs = nullptr;
    DataGrid* m_customerGrid = nullptr;
    DataGrid* m_supplierGrid = nullptr;
    QSqlQueryModel* m_customerModel = nullptr;
    QSqlQueryModel* m_supplierModel = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QLabel* m_picture = nullptr;
    QPushButton* m_barcodeButton = nullptr;
    QHash<int, PricePicker> m_pickers;
    std::function<void(const QString&)> m_barcodeLabels;
    std::function<bool(const QUrl&)> m_openFile;
    QString m_exportFolder;
};

}  // namespace dd
