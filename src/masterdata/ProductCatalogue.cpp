/*
 * A product window that lists products under a search box, with a row of buttons and tabs for the
 * current product's customer prices, supplier prices, memo and picture. Product edits stay in the
 * list model as pending changes until saveProducts or savePendingFirst sends them to
 * Products::save. savePendingFirst runs before a search, import, export or close, so these steps
 * do not silently drop edits. Each static opener sets the mode before exec() and reads the pick
 * back after exec() returns; in a pick mode, pickRow stores the chosen line or values and accepts.
 * Changing the current row calls showCurrent, which refreshes both price grids and the memo and
 * picture.
 */
#include "ProductCatalogue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include "admin/Rights.h"
#include "cheques/LabelDialog.h"
#include "data/Settings.h"
#include "data/SpreadsheetReader.h"
#include "masterdata/EditableListModel.h"
#include "masterdata/PickerDialogs.h"
#include "masterdata/ProductsTransfer.h"
#include "widgets/DataGrid.h"
#include "widgets/DesktopOpen.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"
#include "widgets/ScreenMemory.h"

namespace dd {

namespace {

// Field names used as keys for the pending picture and memo values in the list model, next to the
// query's own columns.
const QString kPicture = QStringLiteral("商品图标");
const QString kMemo = QStringLiteral("备注");

// A valid but null QByteArray variant. showCurrent prefers it over the stored picture because it
// is valid, and then shows no picture because its bytes are empty. removePicture can therefore
// record "no picture" as a pending change, which is different from having no pending value at all.
QVariant noPicture() {
    return QVariant(QMetaType(QMetaType::QByteArray));
}

}  // namespace

// m_openFile defaults to the desktop opener. setFileOpener can replace it, and exportTo uses it.
ProductCatalogue::ProductCatalogue(AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_products(ctx.db), m_openFile(&DesktopOpen::open) {
    setWindowTitle(QStringLiteral("产品资料"));
    buildUi();
    resize(1100, 680);
    ScreenMemory::track(this, QStringLiteral("catalogue"));
    // "选择客户&S" / "选择供应商&S" of the price tabs.
    for (const auto list : {Products::PriceList::Customer, Products::PriceList::Supplier})
        setPricePicker(list, [this, list](const QString& code) {
            // The picker gets the product code, along with reloadPrices as its callback.
            PickerDialogs::prices(m_ctx, this, list, code, [this] { reloadPrices(); });
        });
}

ProductCatalogue::~ProductCatalogue() = default;

bool ProductCatalogue::openMaintenance(AppContext& ctx, QWidget* parent, bool gated) {
    if (gated) {
        // The rights check runs only when gated is set. A refusal shows its message and the window
        // is never built.
        const Result allowed = Rights::check(ctx.session, Action::OpenProductMaintenance);
        if (!allowed) {
            MessageBoxes::show(parent, allowed.refusal());
            return false;
        }
    }
    // The window lives on the stack and exec() blocks until it closes. The function returns true
    // even if the operator just closes it.
    ProductCatalogue window(ctx, parent);
    window.setMode(Mode::Maintenance);
    window.exec();
    return true;
}

std::optional<qint64> ProductCatalogue::pickForDelivery(AppContext& ctx, QWidget* parent,
                                                        const QString& customer, qint64 psid,
                                                        const QString& filterText) {
    // The window is not yet visible here, so setMode does not reload. The first reload comes from
    // showEvent once exec() shows the window. setDeliveryCustomer must run before the pick,
    // because pickRow uses m_customer and m_psid.
    ProductCatalogue window(ctx, parent);
    window.setDeliveryCustomer(customer, psid);
    window.setMode(Mode::DeliveryPick, filterText);
    window.exec();
    // This is empty unless pickRow succeeded in DeliveryPick mode before the window closed.
    return window.pickedDeliveryLine();
}

std::optional<QVariantMap> ProductCatalogue::pickForPurchase(AppContext& ctx, QWidget* parent,
                                                             const QString& filterText) {
    ProductCatalogue window(ctx, parent);
    window.setMode(Mode::PurchasePick, filterText);
    window.exec();
    return window.pickedPurchaseLine();
}

void ProductCatalogue::buildUi() {
    auto* layout = new QVBoxLayout(this);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(new QLabel(QStringLiteral("智能查找产品："), this));
    m_search = new QLineEdit(this);
    m_search->setToolTip(QStringLiteral("编号、名称、高度、柱数、单位、拼音码、五笔码"));
    searchRow->addWidget(m_search, 1);
    layout->addLayout(searchRow);

    auto* buttons = new QHBoxLayout;
    // With autoDefault off, pressing Enter in the grid or search box does not trigger whichever
    // button last had focus.
    auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("&A增加"), [this] { addProduct(); });
    button(QStringLiteral("&E修改"), [this] { editProduct(); });
    button(QStringLiteral("&S保存"), [this] { saveProducts(); });
    button(QStringLiteral("&D删除"), [this] { deleteProduct(); });
    button(QStringLiteral("&Q全部删除"), [this] { deleteAllProducts(); });
    button(QStringLiteral("商品图片"), [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("商品图片"), QString(),
                                         QStringLiteral("JPG;BMP (*.jpg *.jpeg *.bmp)"));
        if (!file.isEmpty()) loadPicture(file);
    });
    button(QStringLiteral("删除图片"), [this] { removePicture(); });
    // The null check covers setBarcodeLabels being given an empty function; the button is also
    // hidden in that case.
    m_barcodeButton = button(QStringLiteral("&B打印条码"), [this] {
        if (m_barcodeLabels) m_barcodeLabels(currentCode());
    });
    // "&B打印条码": the label sheet of the current product.
    m_barcodeLabels = [this](const QString& code) { LabelDialog::open(m_ctx, this, code); };
    button(QStringLiteral("&I导入商品"), [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("导入商品"), QString(),
                                         QStringLiteral("Excel (*.xls *.xlsx *.csv)"));
        if (!file.isEmpty()) importFrom(file);
    });
    button(QStringLiteral("&O导出Excel"), [this] {
        // Without setExportFolder, the file goes to the user's documents folder. The timestamp in
        // the yyyyMMdd-HHmmss format gives each export its own name, unless two exports happen
        // within the same second.
        const QString folder =
            m_exportFolder.isEmpty()
                ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                : m_exportFolder;
        // This creates the folder when it is missing, so writing into the export path does not
        // fail because of that.
        QDir().mkpath(folder);
        exportTo(QDir(folder).filePath(
            QStringLiteral("产品资料-%1.xlsx")
                .arg(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss"))));
    });
    buttons->addStretch(1);
    // This goes through the overridden reject, which saves pending edits first and keeps the
    // window open if the save is refused.
    button(QStringLiteral("关闭&X"), [this] { reject(); });
    layout->addLayout(buttons);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    m_model = new EditableListModel(this);
    m_grid = new DataGrid(splitter);
    m_grid->setModel(m_model);
    // These captions only change the headings shown. Fields are still addressed by their database
    // names, for example 类别.
    m_grid->setCaption(QStringLiteral("类别"), QStringLiteral("高度"));
    m_grid->setCaption(QStringLiteral("规格型号"), QStringLiteral("柱数"));
    m_grid->setCaption(QStringLiteral("折扣"), QStringLiteral("折扣(%)"));
    m_grid->setMemoryKey(QStringLiteral("catalogue/products"));
    m_grid->setSampleWidth(QStringLiteral("商品编号"), QStringLiteral("6901234567890"));
    m_grid->setSampleWidth(QStringLiteral("名称"), QStringLiteral("不锈钢内六角螺栓组合"));
    // Enter goes along the row and from its last column back to its first.
    m_grid->setWrapInRow(true);
    // Outside edit mode this returns false, without touching the model. In edit mode the value is
    // only recorded as pending in the model; nothing reaches the database until a save.
    m_grid->setCellWriter([this](int row, const QString& field, const QVariant& value) {
        if (!m_editing) return false;
        m_model->setPending(row, field, value);
        return true;
    });
    // Both signals go to pickRow, which does nothing in Maintenance mode.
    connect(m_grid, &DataGrid::rowDoubleClicked, this, [this](int row) { pickRow(row); });
    connect(m_grid, &DataGrid::rowActivated, this, [this](int row) { pickRow(row); });
    // A scan finds its product: the code goes to the search box, never into a cell.
    connect(m_grid, &DataGrid::scanned, this, [this](const QString& code) {
        m_search->setText(code);
        m_search->selectAll();
    });
    // Moving to another row refreshes the price tabs, memo and picture for that row's product.
    connect(m_grid, &DataGrid::currentRowChanged, this, [this] { showCurrent(); });
    splitter->addWidget(m_grid);

    m_tabs = new QTabWidget(splitter);
    m_tabs->addTab(buildPriceTab(Products::PriceList::Customer), QStringLiteral("客户产品价格"));
    m_tabs->addTab(buildPriceTab(Products::PriceList::Supplier), QStringLiteral("供应商产品价格"));
    auto* memoTab = new QWidget(m_tabs);
    auto* memoLayout = new QHBoxLayout(memoTab);
    m_memo = new QPlainTextEdit(memoTab);
    m_memo->setReadOnly(true);
    // m_loadingMemo is true while showCurrent fills the box, so loading a row's memo is not
    // recorded as an edit of that row. Typing is recorded only in edit mode and with a current
    // row.
    connect(m_memo, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loadingMemo || !m_editing || currentRow() < 0) return;
        m_model->setPending(currentRow(), kMemo, m_memo->toPlainText());
    });
    m_picture = new QLabel(memoTab);
    m_picture->setMinimumSize(220, 160);
    m_picture->setAlignment(Qt::AlignCenter);
    m_picture->setFrameShape(QFrame::StyledPanel);
    memoLayout->addWidget(m_memo, 1);
    memoLayout->addWidget(m_picture);
    m_tabs->addTab(memoTab, QStringLiteral("产品备注及图片"));
    splitter->addWidget(m_tabs);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    ScreenMemory::track(splitter, QStringLiteral("catalogue/split"));
    layout->addWidget(splitter, 1);

    // Search on every change of the box.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { search(text); });
    // The window starts read-only, and its columns are set for the default Maintenance mode.
    // setMode later applies the columns again for the real mode.
    setEditing(false);
    applyModeColumns();
}

QWidget* ProductCatalogue::buildPriceTab(Products::PriceList list) {
    const bool customer = list == Products::PriceList::Customer;
    // The query model and grid are stored into the customer or the supplier members, chosen by the
    // list. priceGrid, reloadPrices and the actions use those members.
    auto* model = new QSqlQueryModel(this);
    auto* grid = new DataGrid(this);
    grid->setModel(model);
    (customer ? m_customerModel : m_supplierModel) = model;
    (customer ? m_customerGrid : m_supplierGrid) = grid;
    grid->setColumns(Products::priceColumns(list));
    grid->setEditable(Products::priceColumns(list));
    grid->setCaption(customer ? QStringLiteral("客户价格") : QStringLiteral("供应商价格"),
                     customer ? QStringLiteral("客户单价") : QStringLiteral("供应商单价"));
    // Unlike the product grid, a price edit goes straight to the database, keyed by the row's key
    // column. A refusal shows its message, and returning false rejects the edit.
    grid->setCellWriter([this, list, grid](int row, const QString& field, const QVariant& value) {
        const Result r = m_products.updatePrice(
            list, grid->value(row, Products::keyColumn()).toString(), field, value);
        if (!r) MessageBoxes::show(this, r.refusal());
        return r.ok();
    });
    connect(grid, &DataGrid::cellEdited, this, [this] { reloadPrices(); });
    // The first price column is the code column, and it gets the edit button. openPicker does
    // nothing when no picker is set for this list or no product is current.
    const QString codeColumn = Products::priceColumns(list).first();
    grid->setEditButton(codeColumn);
    auto openPicker = [this, list] {
        const auto it = m_pickers.constFind(int(list));
        if (it == m_pickers.cend() || currentCode().isEmpty()) return;
        (*it)(currentCode());
        reloadPrices();
    };
    connect(grid, &DataGrid::editButtonClicked, this, openPicker);
    connect(grid, &DataGrid::rowDoubleClicked, this, openPicker);

    grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // The entry that opens the picker appears only when a picker has been set for this list. The
    // other entries are always offered.
    connect(grid->view(), &QWidget::customContextMenuRequested, this, [=, this](const QPoint& pos) {
        QMenu menu(this);
        if (m_pickers.contains(int(list)))
            menu.addAction(customer ? QStringLiteral("选择客户&S") : QStringLiteral("选择供应商&S"),
                           this, openPicker);
        menu.addAction(QStringLiteral("增加&A"), this, [this, list] { addPriceRow(list); });
        // Opens the editor on the current cell, the same way as double-clicking it.
        menu.addAction(QStringLiteral("修改&E"), this, [grid] {
            grid->view()->setFocus();
            grid->view()->edit(grid->view()->currentIndex());
        });
        menu.addAction(QStringLiteral("删除&D"), this, [this, list] { deletePriceRow(list); });
        menu.addAction(QStringLiteral("全部删除&L"), this,
                       [this, list] { deleteAllPriceRows(list); });
        menu.exec(grid->view()->viewport()->mapToGlobal(pos));
    });
    return grid;
}

DataGrid* ProductCatalogue::priceGrid(Products::PriceList list) const {
    return list == Products::PriceList::Customer ? m_customerGrid : m_supplierGrid;
}

void ProductCatalogue::setMode(Mode mode, const QString& filterText) {
    m_mode = mode;
    // Clearing both results stops a pick from an earlier mode from being returned by the next
    // opener.
    m_pickedLine.reset();
    m_pickedPurchase.reset();
    applyModeColumns();
    // The signal blocker stops setting the filter text from running search, which would save
    // pending edits and reload. The window reloads itself instead: now if visible, otherwise on
    // its showEvent.
    const QSignalBlocker block(m_search);
    m_search->setText(filterText);
    if (isVisible()) reload();
}

void ProductCatalogue::setDeliveryCustomer(const QString& customer, qint64 psid) {
    m_customer = customer;
    m_psid = psid;
}

void ProductCatalogue::setPricePicker(Products::PriceList list, PricePicker picker) {
    m_pickers.insert(int(list), std::move(picker));
}

void ProductCatalogue::setBarcodeLabels(std::function<void(const QString&)> open) {
    m_barcodeLabels = std::move(open);
    // An empty function hides the button.
    m_barcodeButton->setVisible(bool(m_barcodeLabels));
}

void ProductCatalogue::applyModeColumns() {
    QStringList columns = Products::listColumns();
    // 客户名称 and 颜色 are never shown. setEditing removes the same two, so the editable columns match
    // the visible ones.
    columns.removeAll(QStringLiteral("客户名称"));
    columns.removeAll(QStringLiteral("颜色"));
    m_grid->setColumns(columns);
    // 单位数量 is hidden only in DeliveryPick mode. 进价 is shown only when Products allows it for the
    // session's operator.
    m_grid->setColumnVisible(QStringLiteral("单位数量"), m_mode != Mode::DeliveryPick);
    m_grid->setColumnVisible(QStringLiteral("进价"), m_products.showsCostPrice(m_ctx.session));
    // A picker takes its product with Enter; the catalogue itself moves along the row.
    m_grid->setEnterAction(m_mode == Mode::Maintenance ? DataGrid::EnterAction::NextCell
                                                       : DataGrid::EnterAction::Activate);
    // Upper bounds come from the database settings each time the mode is applied. Price columns
    // take priceLimit and stock columns take quantityLimit.
    const Settings settings(m_ctx.db);
    for (const char* column : {"售价", "进价", "含税单价"})
        m_grid->setUpperBound(QString::fromUtf8(column), settings.priceLimit());
    for (const char* column : {"库存", "库存下限", "库存上限"})
        m_grid->setUpperBound(QString::fromUtf8(column), settings.quantityLimit());
    m_grid->view()->setToolTip(
        m_mode == Mode::Maintenance
            ? QStringLiteral("从送货清单表格打开，才可以用鼠标双击选择商品！")
            : QStringLiteral("用鼠标双击选择商品"));
}

void ProductCatalogue::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The list is read again on every show, so it reflects changes made while the window was
    // hidden.
    reload();
}

void ProductCatalogue::reload() {
    ScreenAction::run(this, [&] {
        // The list is filtered by the search box's current text. If there are rows but none is
        // current, the first row becomes current. showCurrent runs in every case, so the tabs
        // follow the list, even an empty one.
        m_model->reload(m_products.list(m_search->text()));
        if (m_model->rowCount() > 0 && m_grid->currentRow() < 0) m_grid->setCurrent(0);
        showCurrent();
    });
}

void ProductCatalogue::search(const QString& text) {
    // The text is unused because reload reads the search box itself. When saving pending edits is
    // refused, the list is not read again and the edits stay on screen.
    Q_UNUSED(text);
    if (!savePendingFirst()) return;
    reload();
}

bool ProductCatalogue::savePendingFirst() {
    // Committing the open editor first makes sure the text still being typed in a cell counts
    // among the changes. The function returns true straight away when there is nothing to save.
    m_grid->commitEditor();
    if (!m_model->hasChanges()) return true;
    bool saved = false;
    ScreenAction::run(this, [&] {
        const Result r = m_products.save(m_model->changes());
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        saved = true;
    });
    return saved;
}

int ProductCatalogue::currentRow() const {
    return m_grid->currentRow();
}

QString ProductCatalogue::currentCode() const {
    const int row = currentRow();
    // An empty code means "no product". The price actions and reloadPrices rely on this.
    return row < 0 ? QString() : m_model->value(row, QStringLiteral("商品编号")).toString();
}

void ProductCatalogue::showCurrent() {
    ScreenAction::run(this, [&] {
        reloadPrices();
        const int row = currentRow();
        m_loadingMemo = true;
        // The flag is held only around setPlainText, so that the memo's textChanged handler
        // ignores this load.
        m_memo->setPlainText(row < 0 ? QString() : m_model->value(row, kMemo).toString());
        m_loadingMemo = false;
        QByteArray bytes;
        if (row >= 0) {
            const QVariant pending = m_model->value(row, kPicture);
            // A pending picture, including the null one from removePicture, takes precedence. An
            // invalid value means nothing is pending, so the stored picture is read by the row's
            // key.
            bytes =
                pending.isValid() ? pending.toByteArray() : m_products.picture(m_model->key(row));
        }
        QPixmap pix;
        // Empty or undecodable bytes clear the label rather than keeping the previous product's
        // picture.
        if (!bytes.isEmpty() && pix.loadFromData(bytes))
            m_picture->setPixmap(
                pix.scaled(m_picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        else
            m_picture->clear();
    });
}

void ProductCatalogue::reloadPrices() {
    ScreenAction::run(this, [&] {
        const QString code = currentCode();
        // With no current row, both queries run with an empty code.
        m_customerModel->setQuery(m_products.prices(Products::PriceList::Customer, code));
        m_supplierModel->setQuery(m_products.prices(Products::PriceList::Supplier, code));
    });
}

void ProductCatalogue::setEditing(bool on) {
    m_editing = on;
    QStringList editable = Products::listColumns();
    editable.removeAll(QStringLiteral("客户名称"));
    editable.removeAll(QStringLiteral("颜色"));
    // Turning editing off leaves no editable columns and makes the memo read-only. The cell writer
    // then refuses anything that still reaches it.
    m_grid->setEditable(on ? editable : QStringList());
    m_memo->setReadOnly(!on);
}

void ProductCatalogue::addProduct() {
    setEditing(true);
    // The new row exists only in the model until it is saved. The cursor is placed on its 商品编号
    // cell.
    const int row = m_model->appendRow();
    m_grid->setCurrent(row, QStringLiteral("商品编号"));
    m_grid->view()->setFocus();
}

void ProductCatalogue::editProduct() {
    setEditing(true);
    m_grid->view()->setFocus();
    // The editor opens on the current cell only when a row is current. Otherwise only edit mode is
    // switched on.
    if (currentRow() >= 0) m_grid->view()->edit(m_grid->view()->currentIndex());
}

bool ProductCatalogue::saveProducts() {
    // Unlike savePendingFirst, this always calls save, even when there are no changes. Each
    // success leaves edit mode, reloads and reports.
    m_grid->commitEditor();
    bool saved = false;
    ScreenAction::run(this, [&] {
        const Result r = m_products.save(m_model->changes());
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        saved = true;
    });
    // On refusal the window stays in edit mode with the pending edits kept, so the operator can
    // correct them.
    if (!saved) return false;
    setEditing(false);
    reload();
    MessageBoxes::info(this, QStringLiteral("资料已保存!"));
    return true;
}

void ProductCatalogue::deleteProduct() {
    ScreenAction::run(this, [&] {
        const int row = currentRow();
        if (row < 0) return;
        if (!MessageBoxes::ask(this, QStringLiteral("您是否真的要删除这笔商品记录吗?"))) return;
        // A row that was added but never saved is just dropped from the model; the database is not
        // touched.
        if (m_model->discardAppended(row)) return;
        const QString key = m_model->key(row);
        // Other rows' unsaved edits are kept: save them before the list is read again.
        QList<Products::Change> others;
        for (const Products::Change& c : m_model->changes())
            if (c.key != key) others.push_back(c);
        // If saving the other rows is refused, nothing is removed. The deleted row's own pending
        // edits are left out of the save.
        const Result r = m_products.save(others);
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        m_products.remove(key);
        reload();
    });
}

void ProductCatalogue::deleteAllProducts() {
    ScreenAction::run(this, [&] {
        if (!MessageBoxes::ask(this, QStringLiteral("您是否真的要删除全部商品记录吗?"))) return;
        // Every product in the database is removed, not just the rows matching the search.
        m_products.removeAll();
        reload();
    });
}

void ProductCatalogue::loadPicture(const QString& file) {
    const int row = currentRow();
    if (row < 0) return;
    const Outcome<QByteArray> bytes = Products::loadPicture(file);
    if (!bytes) {
        MessageBoxes::show(this, bytes.refusal());
        return;
    }
    // The file's bytes go into the model as a pending value and are shown at once. They reach the
    // database together with the row's other pending fields on the next save.
    m_model->setPending(row, kPicture, bytes.value());
    showCurrent();
}

void ProductCatalogue::removePicture() {
    const int row = currentRow();
    if (row < 0) return;
    m_model->setPending(row, kPicture, noPicture());
    showCurrent();
}

void ProductCatalogue::importFrom(const QString& file) {
    if (!savePendingFirst()) return;
    // A 0..0 range shows a busy indicator until the first progress call sets the real maximum. A
    // null cancel text means there is no cancel button.
    QProgressDialog progress(QStringLiteral("正在导入商品…"), QString(), 0, 0, this);
    progress.setWindowTitle(QStringLiteral("导入商品"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    const Outcome<int> r =
        ProductsTransfer(m_ctx.db).importFile(file, [&progress](int done, int total) {
            progress.setMaximum(total);
            progress.setValue(done);
            // Excluding user input keeps the dialog painting during the import without letting the
            // operator act in the window.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    progress.close();
    // The window leaves edit mode and reloads whether or not the import succeeded, so it shows
    // whatever rows are now stored.
    setEditing(false);
    reload();
    if (!r)
        MessageBoxes::show(this, r.refusal());
    else
        MessageBoxes::info(this, ProductsTransfer::successText(), QStringLiteral("操作提示"));
}

void ProductCatalogue::exportTo(const QString& file) {
    ScreenAction::run(this, [&] {
        if (!savePendingFirst()) return;
        try {
            // Only the products matching the current search text are exported. A SpreadsheetError
            // is shown as a warning, and nothing is opened.
            ProductsTransfer(m_ctx.db).exportFile(file, m_search->text());
        } catch (const SpreadsheetError& e) {
            MessageBoxes::warning(this, e.message());
            return;
        }
        // When no program can open the file, the operator is told where it was written.
        if (!m_openFile(QUrl::fromLocalFile(file)))
            MessageBoxes::info(
                this, QStringLiteral("没有找到可以打开电子表格的程序。\n产品资料已导出到：\n%1")
                          .arg(QDir::toNativeSeparators(file)));
    });
}

bool ProductCatalogue::pickRow(int row) {
    // Maintenance mode never picks. An empty key, as on a row added but not saved, also returns
    // false.
    if (m_mode == Mode::Maintenance || row < 0) return false;
    const QString key = m_model->key(row);
    if (key.isEmpty()) return false;
    if (m_mode == Mode::PurchasePick) {
        // In purchase mode the line's values are taken without a duplicate check.
        m_pickedPurchase = m_products.purchaseLine(key);
        accept();
        return true;
    }
    const QString code = m_model->value(row, QStringLiteral("商品编号")).toString();
    // If the code is already on the customer's delivery list, the pick goes ahead only when the
    // operator confirms the duplicate.
    if (m_products.isOnDeliveryList(m_customer, code) &&
        !MessageBoxes::ask(this, QStringLiteral("送货清单已存在此商品,是否确定输入重复商品?"),
                           QStringLiteral("信息")))
        return false;
    std::optional<qint64> picked;
    ScreenAction::run(this, [&] {
        const Outcome<qint64> id = m_products.pickForDelivery(m_customer, m_psid, key);
        if (!id) {
            MessageBoxes::show(this, id.refusal());
            return;
        }
        picked = id.value();
    });
    // When Products refuses, its message is shown and the window stays open for another choice.
    if (!picked) return false;
    m_pickedLine = *picked;
    accept();
    return true;
}

void ProductCatalogue::addPriceRow(Products::PriceList list) {
    ScreenAction::run(this, [&] {
        const QString code = currentCode();
        if (code.isEmpty()) {
            MessageBoxes::warning(this, QStringLiteral("请先选择商品!"));
            return;
        }
        // After reloadPrices, the cursor goes to the code column of the first price row whose
        // second column is still empty.
        m_products.addPrice(list, code);
        reloadPrices();
        DataGrid* grid = priceGrid(list);
        const QString name = Products::priceColumns(list).at(1);
        for (int r = 0; r < grid->rowCount(); ++r)
            if (grid->value(r, name).toString().isEmpty()) {
                grid->setCurrent(r, Products::priceColumns(list).first());
                break;
            }
        grid->view()->setFocus();
    });
}

void ProductCatalogue::deletePriceRow(Products::PriceList list) {
    ScreenAction::run(this, [&] {
        DataGrid* grid = priceGrid(list);
        const int row = grid->currentRow();
        if (row < 0) return;
        const bool customer = list == Products::PriceList::Customer;
        if (!MessageBoxes::ask(this, customer
                                         ? QStringLiteral("您是否真的要删除这笔客户单价吗?")
                                         : QStringLiteral("您是否真的要删除这笔供应商单价吗?")))
            return;
        // The row is deleted by its key column, the same key that cell edits use.
        m_products.removePrice(list, grid->value(row, Products::keyColumn()).toString());
        reloadPrices();
    });
}

void ProductCatalogue::deleteAllPriceRows(Products::PriceList list) {
    ScreenAction::run(this, [&] {
        const QString code = currentCode();
        // Without a current product nothing is asked or deleted.
        if (code.isEmpty()) return;
        const bool customer = list == Products::PriceList::Customer;
        if (!MessageBoxes::ask(
                this, customer ? QStringLiteral("您是否确定要删除该商品全部客户单价记录吗?")
                               : QStringLiteral("您是否确定要删除该商品全部供应商单价记录吗?")))
            return;
        m_products.removeAllPrices(list, code);
        reloadPrices();
    });
}

void ProductCatalogue::reject() {
    // Unsaved edits are written on closing rather than lost.
    if (!savePendingFirst()) return;
    QDialog::reject();
}

}  // namespace dd
