/*
 * A modal dialog for purchase documents with two tabs. The entry page edits one document; the
 * browse page searches headers and shows the lines of the selected one. m_number names the
 * document shown. Every change goes straight to the database through a fresh Purchases object
 * inside ScreenAction::run, and the grids are then re-read from purD rather than edited in place.
 * m_loading silences header writes while loadDocument fills the boxes, and m_closed, set by
 * applyClosed, blocks cell writes, header writes, line deletion and product picking. The entry
 * page must be built before the browse page, which copies the price columns' visibility from it.
 */
#include "PurchaseWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "core/PurchaseStatus.h"
#include "data/Settings.h"
#include "masterdata/PickerDialogs.h"
#include "masterdata/ProductCatalogue.h"
#include "purchasing/PurchasePrint.h"
#include "purchasing/Purchases.h"
#include "report/PreviewWindow.h"
#include "widgets/DataGrid.h"
#include "widgets/DocumentWindowParts.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"
#include "widgets/ScreenMemory.h"

namespace dd {

namespace {

// Thin forwarders so the page builders can call the shared parts by short names.
QPushButton* button(const QString& text, QWidget* parent) {
    return DocumentWindowParts::button(text, parent);
}

QString cellText(const QVariant& v) {
    return DocumentWindowParts::cellText(v);
}

}  // namespace

// exec blocks until the dialog closes, and the window lives on the stack for exactly that long.
void PurchaseWindow::open(AppContext& ctx, QWidget* parent) {
    PurchaseWindow w(ctx, parent);
    w.exec();
}

// The entry tab is added at index 0 and the browse tab at index 1. The tab-change handler and the
// shortcut below rely on this order.
PurchaseWindow::PurchaseWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("PurchaseWindow"));
    setWindowTitle(Purchases::windowCaption());
    resize(1200, 700);
    ScreenMemory::track(this, QStringLiteral("purchases"));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("purchaseTabs"));
    m_tabs->addTab(buildEntryPage(), QStringLiteral("录入进货"));
    m_tabs->addTab(buildBrowsePage(), QStringLiteral("进货浏览"));
    layout->addWidget(m_tabs);
    // Switching to the browse tab re-runs the search each time, so documents changed on the entry
    // tab show up there.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            search();
            m_search->setFocus();
        }
    });
    // Toggles between the two tabs: from index 0 it goes to 1 - 0 = 1, and from 1 it goes back to
    // 0.
    auto* nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTab, &QShortcut::activated, this,
            [this] { m_tabs->setCurrentIndex(1 - m_tabs->currentIndex()); });
    reloadChoices();
    applyClosed(true);  // nothing to edit until a document is made or chosen
}

// The cell writer is replaced by an empty one because its lambda captures this and would otherwise
// reach a dead window.
PurchaseWindow::~PurchaseWindow() {
    // Hiding the window while it is destroyed takes the focus from its boxes: nothing may write
    // then, the window's members are gone.
    for (QComboBox* combo : {m_warehouse, m_supplier})
        combo->lineEdit()->disconnect(this);
    m_date->disconnect(this);
    m_search->disconnect(this);
    m_lines->setCellWriter({});
    m_lines->disconnect(this);
}

QWidget* PurchaseWindow::buildEntryPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);

    auto* bar = new QHBoxLayout;
    QPushButton* add = button(QStringLiteral("增加 &A"), page);
    QPushButton* copy = button(QStringLiteral("复制 &C"), page);
    copy->setToolTip(QStringLiteral("复制当前记录，生成新的进货记录。"));
    QPushButton* save = button(QStringLiteral("保存 &S"), page);
    QPushButton* remove = button(QStringLiteral("删除 &D"), page);
    QPushButton* post = button(QStringLiteral("更新库存&U"), page);
    QPushButton* print = button(QStringLiteral("打印入库单&P"), page);
    QPushButton* close = button(QStringLiteral("关闭 &X"), page);
    // With autoDefault off, Enter in the header and quick-entry boxes reaches their returnPressed
    // handlers instead of pressing a button of the dialog.
    for (QPushButton* b : {add, copy, save, remove, post, print, close}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch();
    layout->addLayout(bar);
    connect(add, &QPushButton::clicked, this, &PurchaseWindow::newDocument);
    connect(copy, &QPushButton::clicked, this, &PurchaseWindow::copyDocument);
    connect(save, &QPushButton::clicked, this, &PurchaseWindow::saveDocument);
    connect(remove, &QPushButton::clicked, this, &PurchaseWindow::deleteDocument);
    connect(post, &QPushButton::clicked, this, &PurchaseWindow::postDocument);
    connect(print, &QPushButton::clicked, this, &PurchaseWindow::printDocument);
    // Closing accepts the dialog, which ends exec in open.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* header = new QGridLayout;
    m_numberBox = new QLineEdit(page);
    m_numberBox->setObjectName(QStringLiteral("单据编号"));
    m_numberBox->setReadOnly(true);
    m_warehouse = new QComboBox(page);
    m_warehouse->setObjectName(QStringLiteral("仓库名称"));
    m_warehouse->setEditable(true);
    m_clerk = new QLineEdit(page);
    m_clerk->setObjectName(QStringLiteral("工号"));
    m_clerk->setReadOnly(true);
    m_date = new QDateEdit(page);
    m_date->setObjectName(QStringLiteral("日期"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_supplier = new QComboBox(page);
    m_supplier->setObjectName(QStringLiteral("供应商"));
    m_supplier->setEditable(true);
    m_supplier->setMinimumWidth(220);
    m_status = new QLineEdit(page);
    m_status->setObjectName(QStringLiteral("状态"));
    m_status->setReadOnly(true);
    // Read-only boxes take no focus, so Tab and Enter move only between boxes that can be edited.
    m_status->setFocusPolicy(Qt::NoFocus);
    m_numberBox->setFocusPolicy(Qt::NoFocus);
    m_clerk->setFocusPolicy(Qt::NoFocus);
    const std::pair<QString, QWidget*> boxes[] = {
        {QStringLiteral("进货编号"), m_numberBox}, {QStringLiteral("仓库"), m_warehouse},
        {QStringLiteral("操作员"), m_clerk},       {QStringLiteral("日期"), m_date},
        {QStringLiteral("供应商"), m_supplier},    {QStringLiteral("状态"), m_status}};
    // Six label-and-box pairs on a three-per-row grid: slot / 3 gives the row and (slot % 3) * 2
    // the label's column. For example, slot 4 (供应商) goes to row 1, with its label in column 2 and
    // its box in column 3.
    int slot = 0;
    for (const auto& [caption, w] : boxes) {
        auto* label = new QLabel(caption, page);
        label->setBuddy(w);
        header->addWidget(label, slot / 3, (slot % 3) * 2);
        header->addWidget(w, slot / 3, (slot % 3) * 2 + 1);
        ++slot;
    }
    layout->addLayout(header);
    // A pick from the list and the end of typing both call writeHeader. It compares against the
    // stored header first, so a double call writes at most once.
    for (QComboBox* combo : {m_warehouse, m_supplier}) {
        connect(combo, &QComboBox::activated, this, &PurchaseWindow::writeHeader);
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, &PurchaseWindow::writeHeader);
    }
    // userDateChanged fires only for user edits, not for the setDate in loadDocument.
    connect(m_date, &QDateEdit::userDateChanged, this, &PurchaseWindow::writeHeader);
    // Enter goes on through the header to the quick entry, as Tab does: a code scanned right after
    // the supplier is typed lands in the quick entry, not in the supplier's name.
    for (QComboBox* combo : {m_warehouse, m_supplier})
        combo->setInsertPolicy(QComboBox::NoInsert);
    // With NoInsert, Enter does not add the typed text as a new list item. From the warehouse,
    // Enter moves on to the supplier with its text selected, so the next typing replaces it.
    connect(m_warehouse->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        m_supplier->setFocus();
        m_supplier->lineEdit()->selectAll();
    });
    connect(m_supplier->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { m_quick->setFocus(); });

    auto* quickRow = new QHBoxLayout;
    auto* quickLabel = new QLabel(QStringLiteral("编号/条码/名称/拼音码/五笔码"), page);
    m_quick = new QLineEdit(page);
    m_quick->setObjectName(QStringLiteral("quickEntry"));
    quickLabel->setBuddy(m_quick);
    quickRow->addWidget(quickLabel);
    quickRow->addWidget(m_quick, 1);
    layout->addLayout(quickRow);
    // Enter in the quick entry adds or finds a line through Purchases::quickEntry.
    connect(m_quick, &QLineEdit::returnPressed, this, &PurchaseWindow::runQuickEntry);

    m_lines = new DataGrid(page);
    m_lines->setObjectName(QStringLiteral("purchaseLines"));
    // m_lineModel is refilled by reloadLines, never edited through the model itself.
    m_lines->setModel(&m_lineModel);
    m_lines->setColumns(Purchases::lineColumns());
    m_lines->setFooterText(QStringLiteral("单位"), QStringLiteral("合计："));
    m_lines->setFooterSum(QStringLiteral("数量"));
    m_lines->setFooterSum(QStringLiteral("金额"));
    m_lines->setSampleWidth(QStringLiteral("商品编号"), QStringLiteral("6901234567890"));
    m_lines->setSampleWidth(QStringLiteral("名称"), QStringLiteral("不锈钢保温杯500"));
    m_lines->setMemoryKey(QStringLiteral("purchases/lines"));
    m_lines->setWrapInRow(true);
    m_lines->setEditButton(QStringLiteral("商品编号"));
    const Settings settings(m_ctx.db);
    // Cell values above the configured quantity and price limits are stopped by the grid itself.
    m_lines->setUpperBound(QStringLiteral("数量"), settings.quantityLimit());
    m_lines->setUpperBound(QStringLiteral("进价"), settings.priceLimit());
    // When prices are hidden, both 进价 and 金额 are hidden. The browse grid copies this later, so
    // this must run before buildBrowsePage.
    ScreenAction::run(this, [&] {
        if (Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).hidesPrices()) {
            m_lines->setColumnVisible(QStringLiteral("进价"), false);
            m_lines->setColumnVisible(QStringLiteral("金额"), false);
        }
    });
    // Returns true only when Purchases accepted the value. A closed document, or a refusal, which
    // is shown to the user, leaves the cell unwritten. The grid row is mapped to its purD row
    // through the model's ID column.
    m_lines->setCellWriter([this](int row, const QString& field, const QVariant& value) {
        if (m_closed) return false;
        bool written = false;
        ScreenAction::run(this, [&] {
            const qint64 id = m_lineModel.record(row).value(QStringLiteral("ID")).toLongLong();
            const Result r =
                Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).setLineValue(id, field, value);
            if (!r.ok()) {
                MessageBoxes::show(this, r.refusal());
                return;
            }
            written = true;
        });
        return written;
    });
    // After an edit the lines are re-read from the database. Resetting the model would lose the
    // cursor, so the row and field are saved before and restored after.
    connect(m_lines, &DataGrid::cellEdited, this, [this] {
        const int row = m_lines->currentRow();
        const QString field = m_lines->currentField();
        reloadLines();
        m_lines->setCurrent(row, field);
    });
    // A code scanned while the grid has focus goes through the same quick entry as a code typed
    // into the box.
    connect(m_lines, &DataGrid::scanned, this, [this](const QString& code) {
        m_quick->setText(code);
        runQuickEntry();
    });
    connect(m_lines, &DataGrid::editButtonClicked, this, &PurchaseWindow::pickProducts);
    connect(m_lines, &DataGrid::rowDoubleClicked, this, &PurchaseWindow::pickProducts);
    // Context-menu actions in order: pick products, add an empty line, delete the current line.
    DocumentWindowParts::lineMenu(
        this, m_lines,
        {[this] { pickProducts(); }, [this] { addEmptyLine(); }, [this] { deleteLine(); }});
    layout->addWidget(m_lines, 1);
    return page;
}

QWidget* PurchaseWindow::buildBrowsePage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("智能查询："), page);
    m_search = new QLineEdit(page);
    m_search->setObjectName(QStringLiteral("purchaseSearch"));
    label->setBuddy(m_search);
    row->addWidget(label);
    row->addWidget(m_search, 1);
    layout->addLayout(row);
    // The search runs again on every keystroke.
    connect(m_search, &QLineEdit::textChanged, this, &PurchaseWindow::search);

    m_headers = new QTableView(page);
    m_headers->setObjectName(QStringLiteral("purchaseHeaders"));
    m_headers->setModel(&m_headerModel);
    m_headers->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_headers->setSelectionMode(QAbstractItemView::SingleSelection);
    m_headers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_headers->verticalHeader()->hide();
    m_headers->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_headers, 1);
    // Moving the current header row shows that document's lines below it.
    connect(m_headers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &PurchaseWindow::showBrowseLines);
    // Column 1 of the header model is 单据编号, as laid out in search(). Switching to tab 0 does not
    // trigger a search, since only index 1 does.
    const auto openCurrent = [this] {
        const QModelIndex i = m_headers->currentIndex();
        if (!i.isValid()) return;
        showDocument(m_headerModel.item(i.row(), 1)->text());
        m_tabs->setCurrentIndex(0);
        m_quick->setFocus();
    };
    connect(m_headers, &QTableView::doubleClicked, this, openCurrent);
    connect(m_headers, &QTableView::activated, this, openCurrent);
    // Enter or Down from the search box goes into the list.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        m_headers->setFocus();
        // If nothing is current yet, the first row is selected so the arrow keys start from the
        // top.
        if (!m_headers->currentIndex().isValid() && m_headerModel.rowCount() > 0)
            m_headers->setCurrentIndex(m_headerModel.index(0, 0));
    });

    m_browseLines = new DataGrid(page);
    m_browseLines->setObjectName(QStringLiteral("browseLines"));
    m_browseLines->setModel(&m_browseLineModel);
    m_browseLines->setColumns(Purchases::lineColumns());
    m_browseLines->setFooterText(QStringLiteral("单位"), QStringLiteral("合计："));
    m_browseLines->setFooterSum(QStringLiteral("数量"));
    m_browseLines->setFooterSum(QStringLiteral("金额"));
    m_browseLines->setMemoryKey(QStringLiteral("purchases/browse-lines"));
    // Mirrors the entry grid's price-column visibility, so m_lines must already exist.
    m_browseLines->setColumnVisible(QStringLiteral("进价"), m_lines->isColumnVisible("进价"));
    m_browseLines->setColumnVisible(QStringLiteral("金额"), m_lines->isColumnVisible("金额"));
    layout->addWidget(m_browseLines, 1);
    return page;
}

// Keeps whatever is typed in both boxes across the refill. The blockers stop clearing and
// refilling from emitting the combos' signals.
void PurchaseWindow::reloadChoices() {
    ScreenAction::run(this, [&] {
        Purchases p(m_ctx.db, m_ctx.session, m_ctx.clock);
        const QString warehouse = m_warehouse->currentText();
        const QString supplier = m_supplier->currentText();
        const QSignalBlocker b1(m_warehouse), b2(m_supplier);
        m_warehouse->clear();
        m_warehouse->addItems(p.warehouses());
        m_warehouse->setCurrentText(warehouse);
        m_supplier->clear();
        m_supplier->addItems(p.suppliers());
        m_supplier->setCurrentText(supplier);
    });
}

// A pending cell edit is committed while m_number still names the old document, so the value goes
// to that document's line.
void PurchaseWindow::showDocument(const QString& number) {
    // What was typed into a cell belongs to the document shown so far.
    if (m_lines->isEditing()) m_lines->commitEditor();
    m_number = number;
    loadDocument();
}

// An unknown or empty number clears m_number and blanks the boxes. The date falls back to today
// when there is no header or no valid date. A missing header is treated as closed, so nothing can
// be edited.
void PurchaseWindow::loadDocument() {
    m_loading = true;
    ScreenAction::run(this, [&] {
        const auto h = Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).header(m_number);
        if (!h) m_number.clear();
        const QSignalBlocker b1(m_warehouse), b2(m_supplier), b3(m_date);
        m_numberBox->setText(h ? h->number : QString());
        m_warehouse->setCurrentText(h ? h->warehouse : QString());
        m_supplier->setCurrentText(h ? h->supplier : QString());
        m_clerk->setText(h ? h->clerk : QString());
        m_date->setDate(h && h->date.isValid() ? h->date : m_ctx.clock.today());
        m_status->setText(h ? h->status : QString());
        applyClosed(!h || PurchaseStatus::isClosed(h->status));
        reloadLines();
    });
    m_loading = false;
}

// ID is selected ahead of the shown columns because the cell writer and currentLineId read it from
// each record.
void PurchaseWindow::reloadLines() {
    ScreenAction::run(this, [&] {
        m_lineModel.setQuery(
            m_ctx.db.query(QStringLiteral("SELECT ID, %1 FROM purD WHERE 单据编号 = :n ORDER BY ID")
                               .arg(Purchases::lineColumns().join(QStringLiteral(", "))),
                           {{QStringLiteral("n"), m_number}}));
    });
}

// The quick entry depends only on a document being shown, not on whether it is closed. Closing
// empties the list of editable grid fields and disables the edit button.
void PurchaseWindow::applyClosed(bool closed) {
    m_closed = closed;
    const bool none = m_number.isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{m_warehouse, m_date, m_supplier})
        w->setEnabled(!closed);
    m_lines->setEditable(closed ? QStringList() : [] {
        QStringList fields;
        for (const QString& f : Purchases::lineColumns())
            if (Purchases::isEditable(f)) fields << f;
        return fields;
    }());
    m_lines->setEditButton(QStringLiteral("商品编号"), !closed);
    m_quick->setEnabled(!none);
}

// Skipped while loading, when closed, or with no document. The header is re-read and left alone
// when all three boxes already match it. A refused update reloads the window so the boxes show the
// stored values again.
void PurchaseWindow::writeHeader() {
    if (m_loading || m_closed || m_number.isEmpty()) return;
    ScreenAction::run(this, [&] {
        Purchases p(m_ctx.db, m_ctx.session, m_ctx.clock);
        auto h = p.header(m_number);
        if (!h) return;
        if (h->supplier == m_supplier->currentText() &&
            h->warehouse == m_warehouse->currentText() && h->date == m_date->date())
            return;
        h->supplier = m_supplier->currentText();
        h->warehouse = m_warehouse->currentText();
        h->date = m_date->date();
        if (const Result r = p.updateHeader(*h); !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            loadDocument();
        }
    });
}

// Choices are reloaded first so suppliers and warehouses added elsewhere appear for the new
// document. create returns the new document's number, which is then shown.
void PurchaseWindow::newDocument() {
    ScreenAction::run(this, [&] {
        m_tabs->setCurrentIndex(0);
        reloadChoices();
        const auto made = Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).create();
        if (!made.ok()) {
            MessageBoxes::show(this, made.refusal());
            return;
        }
        showDocument(*made);
        m_supplier->setFocus();
        m_supplier->lineEdit()->selectAll();
    });
}

// The copy becomes the shown document, and the confirmation is shown after it has loaded.
void PurchaseWindow::copyDocument() {
    if (m_number.isEmpty()) return;
    ScreenAction::run(this, [&] {
        const auto made = Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).copy(m_number);
        if (!made.ok()) {
            MessageBoxes::show(this, made.refusal());
            return;
        }
        showDocument(*made);
        MessageBoxes::info(this, Purchases::copyConfirmation());
        m_quick->setFocus();
    });
}

// Stops if the open cell editor cannot commit its value. writeHeader then stores header boxes
// whose edit has not finished, for example when the button is pressed by its shortcut, before save
// runs.
void PurchaseWindow::saveDocument() {
    if (m_number.isEmpty()) return;
    if (m_lines->isEditing() && !m_lines->commitEditor()) return;
    writeHeader();
    ScreenAction::run(this, [&] {
        const auto saved = Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).save(m_number);
        if (!saved.ok()) {
            MessageBoxes::show(this, saved.refusal());
            return;
        }
        loadDocument();
        MessageBoxes::info(this, Purchases::saveConfirmation());
    });
}

// After the user confirms and the delete succeeds, showDocument with an empty number clears the
// window.
void PurchaseWindow::deleteDocument() {
    if (m_number.isEmpty()) return;
    if (!MessageBoxes::ask(this, Purchases::deleteQuestion())) return;
    ScreenAction::run(this, [&] {
        const Result r = Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).remove(m_number);
        if (!r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        showDocument({});
    });
}

// The document is reloaded before the result is checked, so the status and lock shown match the
// database whether posting succeeded or not. The outcome is reported as info when no code was
// unknown and nothing was uncoded, and as a warning otherwise.
void PurchaseWindow::postDocument() {
    if (m_number.isEmpty()) return;
    if (m_lines->isEditing() && !m_lines->commitEditor()) return;
    writeHeader();
    ScreenAction::run(this, [&] {
        const auto posted = Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).post(m_number);
        loadDocument();
        if (!posted.ok()) {
            MessageBoxes::show(this, posted.refusal());
            return;
        }
        if (posted->unknownCodes.isEmpty() && posted->uncoded == 0)
            MessageBoxes::info(this, posted->message());
        else
            MessageBoxes::warning(this, posted->message());
        m_quick->setFocus();
    });
}

// The preview is modal and owns no database state; the prepared report is passed to it.
void PurchaseWindow::printDocument() {
    if (m_number.isEmpty()) return;
    ScreenAction::run(this, [&] {
        auto r = PurchasePrint(m_ctx.db).prepare(m_number);
        if (!r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        report::PreviewWindow preview(*r, this);
        preview.exec();
    });
}

// Blank text or no document does nothing. The untrimmed text is passed to quickEntry, and the box
// is cleared whatever the result. When the entry asks for the picker, the picked values go to the
// current grid line (0 if none), and the returned line ID replaces the entry's. After the reload,
// the cursor moves to that line's 数量 cell.
void PurchaseWindow::runQuickEntry() {
    const QString text = m_quick->text();
    if (text.trimmed().isEmpty() || m_number.isEmpty()) return;
    ScreenAction::run(this, [&] {
        Purchases p(m_ctx.db, m_ctx.session, m_ctx.clock);
        const auto entry = p.quickEntry(m_number, text);
        m_quick->clear();
        if (!entry.ok()) {
            MessageBoxes::show(this, entry.refusal());
            m_quick->setFocus();
            return;
        }
        qint64 lineId = entry->lineId;
        if (entry->kind == PurchaseEntry::Kind::OpenPicker) {
            const auto picked = ProductCatalogue::pickForPurchase(m_ctx, this, entry->filter);
            if (picked) {
                const auto put = p.pickValues(m_number, currentLineId(), *picked);
                if (!put.ok())
                    MessageBoxes::show(this, put.refusal());
                else
                    lineId = *put;
            }
        }
        reloadLines();
        for (int row = 0; row < m_lineModel.rowCount(); ++row)
            if (m_lineModel.record(row).value(QStringLiteral("ID")).toLongLong() == lineId)
                m_lines->setCurrent(row, QStringLiteral("数量"));
        m_quick->setFocus();
    });
}

// Returns 0 when no valid row is current; deleteLine treats 0 as "nothing to delete".
qint64 PurchaseWindow::currentLineId() const {
    const int row = m_lines->currentRow();
    if (row < 0 || row >= m_lineModel.rowCount()) return 0;
    return m_lineModel.record(row).value(QStringLiteral("ID")).toLongLong();
}

// The cursor moves to the last row's 商品编号 cell and the grid takes the focus, ready for a code.
void PurchaseWindow::addEmptyLine() {
    if (m_number.isEmpty()) return;
    ScreenAction::run(this, [&] {
        const auto id = Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).addLine(m_number);
        if (!id.ok()) {
            MessageBoxes::show(this, id.refusal());
            return;
        }
        reloadLines();
        m_lines->setCurrent(m_lineModel.rowCount() - 1, QStringLiteral("商品编号"));
        m_lines->view()->setFocus();
    });
}

// The closed check comes before the question, so the user is never asked about a deletion that
// would be refused.
void PurchaseWindow::deleteLine() {
    const qint64 id = currentLineId();
    if (id == 0) return;
    if (m_closed) {
        MessageBoxes::show(this, Refusal::warning(PurchaseStatus::noLineDeletion()));
        return;
    }
    if (!MessageBoxes::ask(this, Purchases::lineDeleteQuestion())) return;
    ScreenAction::run(this, [&] {
        const Result r = Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).removeLine(id);
        if (!r.ok()) MessageBoxes::show(this, r.refusal());
        reloadLines();
    });
}

// The callback refreshes the lines while the picker is open, and the lines are re-read once more
// after it returns.
void PurchaseWindow::pickProducts() {
    if (m_number.isEmpty()) return;
    if (m_closed) {
        MessageBoxes::show(this, Refusal::warning(PurchaseStatus::noMoreProducts()));
        return;
    }
    PickerDialogs::purchaseProducts(m_ctx, this, m_supplier->currentText(), m_number,
                                    [this] { reloadLines(); });
    reloadLines();
}

// The model is rebuilt from scratch on every search. showBrowseLines is called directly because an
// empty result fires no row change, and this call still empties the lines grid.
void PurchaseWindow::search() {
    ScreenAction::run(this, [&] {
        const QList<QSqlRecord> rows =
            Purchases(m_ctx.db, m_ctx.session, m_ctx.clock).search(m_search->text());
        const QStringList columns = {QStringLiteral("日期"),   QStringLiteral("单据编号"),
                                     QStringLiteral("供应商"), QStringLiteral("仓库名称"),
                                     QStringLiteral("工号"),   QStringLiteral("状态")};
        m_headerModel.clear();
        m_headerModel.setHorizontalHeaderLabels(columns);
        for (const QSqlRecord& r : rows) {
            QList<QStandardItem*> items;
            for (const QString& c : columns)
                items << new QStandardItem(cellText(r.value(c)));
            m_headerModel.appendRow(items);
        }
        m_headers->resizeColumnsToContents();
        if (m_headerModel.rowCount() > 0) m_headers->setCurrentIndex(m_headerModel.index(0, 0));
        showBrowseLines();
    });
}

// With no current header, the query runs with an empty number.
void PurchaseWindow::showBrowseLines() {
    ScreenAction::run(this, [&] {
        const QModelIndex i = m_headers->currentIndex();
        const QString number = i.isValid() ? m_headerModel.item(i.row(), 1)->text() : QString();
        m_browseLineModel.setQuery(
            m_ctx.db.query(QStringLiteral("SELECT ID, %1 FROM purD WHERE 单据编号 = :n ORDER BY ID")
                               .arg(Purchases::lineColumns().join(QStringLiteral(", "))),
                           {{QStringLiteral("n"), number}}));
    });
}

}  // namespace dd
