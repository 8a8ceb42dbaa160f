/*
 * Runs the delivery desk: a customer panel on the left, and on the right the note header, a
 * quick-entry row, the working list of note lines, the amount in capitals and a bottom bar with
 * the print buttons. Choosing a customer in the panel calls loadCustomer, which fills the header
 * card from CustomerCard and re-queries the list into m_model through WorkingList::listSql. Header
 * edits go back to the card through writeField on focus-out or Enter, and m_loaded holds each
 * field's last known text so that unchanged fields are not written. Grid edits pass through the
 * cell writer to WorkingList::setValue and then reload the list, which recomputes m_total, the
 * capitals and the owed amount. issueNote first commits the pending cell and the card, then hands
 * an IssueRequest with an optional print callback on the shared PrintPaths to IssueService.
 */
#include "DeskPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "core/Money.h"
#include "core/NoteLines.h"
#include "core/NumberGenerator.h"
#include "data/DbError.h"
#include "data/Settings.h"
#include "desk/CustomerCard.h"
#include "desk/CustomerPanel.h"
#include "desk/IssueService.h"
#include "desk/QuickEntry.h"
#include "desk/WorkingList.h"
#include "masterdata/BasicLists.h"
#include "masterdata/ProductCatalogue.h"
#include "printing/PrintPaths.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"
#include "widgets/ScreenMemory.h"

namespace dd {

namespace {

// Captions of the grid columns that differ from the column name.
QHash<QString, QString> gridCaptions() {
    // Keys are grid column names and values are default captions. applyScreenLabels hands this map
    // to DataGrid::applyScreenLabels together with the stored screen-label record, and the hash is
    // built again on each call.
    return {{QStringLiteral("商品编号"), QStringLiteral("产品编号/条码")},
            {QStringLiteral("名称"), QStringLiteral("品 名")},
            {QStringLiteral("数量"), QStringLiteral("送货数量")},
            {QStringLiteral("售价"), QStringLiteral("单价")},
            {QStringLiteral("折扣"), QStringLiteral("折扣(%)")},
            {QStringLiteral("税率"), QStringLiteral("税率(%)")}};
}

// Header field -> (its screen-label column, default caption).
struct HeaderLabel {
    // Column of the screen-label record that holds this field's caption; it can differ from the
    // field name, e.g. the 备注 field reads 客户备注 and 开票方式 reads 开单人员.
    QString labelColumn;
    // Shown when the record lacks labelColumn or its value is blank after trimming.
    QString caption;
};
// Keys match the keys of m_labels. buildHeader reads only the caption for the choice fields, while
// applyScreenLabels walks every entry.
QHash<QString, HeaderLabel> headerLabels() {
    return {{QStringLiteral("客户编号"), {QStringLiteral("客户编号"), QStringLiteral("客户编号")}},
            {QStringLiteral("联系人"), {QStringLiteral("联系人"), QStringLiteral("联系人")}},
            {QStringLiteral("送货地址"), {QStringLiteral("送货地址"), QStringLiteral("送货地址")}},
            {QStringLiteral("联系电话"), {QStringLiteral("联系电话"), QStringLiteral("联系电话")}},
            {QStringLiteral("手机"), {QStringLiteral("手机"), QStringLiteral("手机")}},
            {QStringLiteral("备注"), {QStringLiteral("客户备注"), QStringLiteral("备  注")}},
            {QStringLiteral("送货车牌"), {QStringLiteral("送货车牌"), QStringLiteral("送货车牌")}},
            {QStringLiteral("开票方式"), {QStringLiteral("开单人员"), QStringLiteral("开票方式")}},
            {QStringLiteral("发货方式"), {QStringLiteral("发货方式"), QStringLiteral("发货方式")}},
            {QStringLiteral("收款方式"), {QStringLiteral("收款方式"), QStringLiteral("付款方式")}},
            {QStringLiteral("业务员"), {QStringLiteral("业务员"), QStringLiteral("业务员")}},
            {QStringLiteral("订单号码"), {QStringLiteral("订单号码"), QStringLiteral("订单号码")}}};
}

// Header fields with a choice list, and the basic-data kind it comes from.
const QList<std::pair<QString, QString>> kChoiceFields = {
    {QStringLiteral("发货方式"), QStringLiteral("发货方式")},
    {QStringLiteral("送货车牌"), QStringLiteral("送货车牌")},
    {QStringLiteral("收款方式"), QStringLiteral("付款方式")},
    {QStringLiteral("开票方式"), QStringLiteral("开票方式")},
    {QStringLiteral("业务员"), QStringLiteral("业务员")}};

// Gives the text that writeField compares with m_loaded. A checkbox becomes "1" or "0" so a toggle
// compares as a string change, and any other widget type yields an empty string.
QString fieldText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* b = qobject_cast<QCheckBox*>(w))
        return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return {};
}

}  // namespace

// Builds the widgets in the order the layout shows them, wires their signals, and ends with reload
// so that the choice lists, limits and labels are filled before first use.
DeskPage::DeskPage(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    // The panel shares the database handle. Its customerSelected signal drives loadCustomer, which
    // sets m_psid and m_customer for everything else on the page.
    m_panel = new CustomerPanel(ctx.db, this);
    m_panel->setMinimumWidth(220);
    m_panel->setMaximumWidth(320);

    auto* right = new QWidget(this);
    auto* rightLay = new QVBoxLayout(right);
    rightLay->setContentsMargins(4, 4, 4, 4);
    rightLay->setSpacing(4);

    auto* header = new QWidget(right);
    // buildHeader fills m_fields, m_labels and m_enterChain. Header fields are looked up by column
    // name from these maps afterwards.
    buildHeader(header);
    rightLay->addWidget(header);

    // Quick entry row.
    m_pickProducts = new QPushButton(QStringLiteral("选择产品资料&S"), right);
    m_pickOrders = new QPushButton(QStringLiteral("选择订单产品&D"), right);
    // Alt+Q brings the cursor back to the quick entry from anywhere on the desk.
    auto* quickLabel = new QLabel(QStringLiteral("快捷\n输入&Q"), right);
    m_quick = new QLineEdit(right);
    quickLabel->setBuddy(m_quick);
    m_quick->setObjectName(QStringLiteral("quickEntry"));
    m_quick->setPlaceholderText(QStringLiteral("编号、条码、名称、拼音码、五笔码"));
    m_quick->setToolTip(QStringLiteral("编号、条码、名称、拼音码、五笔码"));
    m_quick->setMinimumWidth(180);
    auto* scanLabel = new QLabel(QStringLiteral("(支持条码枪扫描)"), right);
    m_paid = new QLineEdit(right);
    m_owed = new QLineEdit(right);
    // The owed amount is computed by updateOwed and never typed.
    m_owed->setReadOnly(true);
    m_paid->setMaximumWidth(110);
    m_owed->setMaximumWidth(110);
    // Registered under their card column names so that fillCard loads them and writeField and
    // commitCard treat them like header fields; writeField still refuses the owed column.
    m_fields.insert(QStringLiteral("已收金额"), m_paid);
    m_fields.insert(QStringLiteral("欠款金额"), m_owed);
    auto* quickRow = new QHBoxLayout;
    quickRow->addWidget(m_pickProducts);
    quickRow->addWidget(m_pickOrders);
    quickRow->addSpacing(8);
    quickRow->addWidget(quickLabel);
    quickRow->addWidget(m_quick, 1);
    quickRow->addWidget(scanLabel);
    quickRow->addSpacing(8);
    quickRow->addWidget(new QLabel(QStringLiteral("本单已收款"), right));
    quickRow->addWidget(m_paid);
    quickRow->addWidget(new QLabel(QStringLiteral("未收款"), right));
    quickRow->addWidget(m_owed);
    rightLay->addLayout(quickRow);

    // The working list.
    m_grid = new DataGrid(right);
    // m_model is filled only by reloadList, and lineIdAt reads line ids from it by row.
    m_grid->setModel(&m_model);
    m_grid->setColumns(WorkingList::editableColumns());
    // These columns stay in the model and stay editable where listed; they are only not shown.
    for (const QString& hidden :
         {QStringLiteral("散数"), QStringLiteral("散数单价"), QStringLiteral("条码"),
          QStringLiteral("单位数量"), QStringLiteral("散数单位")})
        m_grid->setColumnVisible(hidden, false);
    // Widths from what the columns hold, so that the whole line fits a 1366-pixel screen beside
    // the customer panel; the other columns are as wide as their captions.
    const QList<std::pair<QString, QString>> samples = {
        {QStringLiteral("名称"), QStringLiteral("不锈钢保温杯500")},
        {QStringLiteral("售价"), QStringLiteral("12345.67")},
        {QStringLiteral("含税单价"), QStringLiteral("12345.67")},
        {QStringLiteral("税额"), QStringLiteral("1234.56")},
        {QStringLiteral("金额"), QStringLiteral("12345.67")},
        {QStringLiteral("备注"), QStringLiteral("备注备注")}};
    for (const auto& [column, sample] : samples)
        m_grid->setSampleWidth(column, sample);
    m_grid->setEditable(WorkingList::editableColumns());
    m_grid->setHighlighted(QStringLiteral("数量"));
    m_grid->setFooterText(QStringLiteral("规格型号"), QStringLiteral("合计："));
    m_grid->setFooterSum(QStringLiteral("数量"));
    m_grid->setFooterSum(QStringLiteral("金额"));
    // Moving past the last row emits appendRowRequested instead of stopping, and the handler below
    // adds a blank line.
    m_grid->setAppendOnLastRow(true);
    m_grid->setToolTip(QStringLiteral("可保留送货清单，下次输入数量即可，有数量才会打印送货单。"));
    m_grid->setMemoryKey(QStringLiteral("desk/list"));
    m_grid->setSampleWidth(QStringLiteral("商品编号"), QStringLiteral("6901234567890"));
    // Returns false when the row has no line id, when a number column gets text that Money::parse
    // rejects, or on a DbError. A message returned by setValue is shown, but the write still
    // counts as done and true is returned.
    m_grid->setCellWriter([this](int row, const QString& field, const QVariant& value) {
        // lineIdAt gives 0 for a row outside the model, so a cell past the loaded lines writes
        // nothing.
        const qint64 id = lineIdAt(row);
        if (id <= 0) return false;
        try {
            // A number that is no number is not written: the cursor stays for the right one.
            if (NoteLines::isNumberColumn(field) && !Money::parse(value.toString()).valid) {
                MessageBoxes::show(this, Money::notANumber(value.toString()));
                return false;
            }
            if (auto message = WorkingList(m_ctx.db).setValue(id, field, value))
                MessageBoxes::show(this, *message);
        } catch (const DbError& e) {
            MessageBoxes::error(this, e.message());
            return false;
        }
        return true;
    });
    // The barcode scanner's code goes to the quick entry wherever the cursor was; a finished line
    // (or Esc) hands the cursor back to the quick entry for the next scan.
    connect(m_grid, &DataGrid::scanned, this, [this](const QString& code) {
        m_quick->setText(code);
        runQuickEntry();
    });
    connect(m_grid, &DataGrid::lineFinished, this, [this] {
        // A zero-delay timer moves the focus on the next pass of the event loop, after the grid
        // has finished handling the event that ended the line.
        QTimer::singleShot(0, m_quick, [this] { m_quick->setFocus(Qt::OtherFocusReason); });
    });
    connect(m_grid, &DataGrid::escapePressed, this,
            [this] { m_quick->setFocus(Qt::OtherFocusReason); });
    // Re-queries the list, so computed columns and the totals, capitals and owed amount follow the
    // edit.
    connect(m_grid, &DataGrid::cellEdited, this, [this] { reloadList(); });
    connect(m_grid, &DataGrid::appendRowRequested, this, [this] {
        // Without a customer there is nothing to attach a line to, so the request is dropped.
        if (m_customer.isEmpty()) return;
        // When ScreenAction::run reports failure the list is not reloaded and the cursor stays
        // where it was.
        if (!ScreenAction::run(this,
                               [&] { WorkingList(m_ctx.db).addEmptyLine(m_customer, m_psid); }))
            return;
        reloadList();
        // Puts the cursor on the last row of the reloaded list.
        m_grid->setCurrent(m_grid->rowCount() - 1);
    });
    // Only a handler connected to productPickerRequested does anything here; showGridMenu checks
    // the same connection.
    connect(m_grid, &DataGrid::rowDoubleClicked, this, [this] { emit productPickerRequested(); });
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, this, &DeskPage::showGridMenu);
    // The filter sees the view getting focus, and eventFilter then saves the header card before
    // list work starts.
    m_grid->view()->installEventFilter(this);
    rightLay->addWidget(m_grid, 1);

    // Capitals.
    auto* capitalsRow = new QHBoxLayout;
    capitalsRow->addWidget(new QLabel(QStringLiteral("金额(大写)："), right));
    m_capitals = new QLabel(right);
    m_capitals->setObjectName(QStringLiteral("capitals"));
    QFont bold = m_capitals->font();
    bold.setBold(true);
    m_capitals->setFont(bold);
    capitalsRow->addWidget(m_capitals, 1);
    capitalsRow->addWidget(new QLabel(QStringLiteral("(送货产品清单可设置自动清除)"), right));
    rightLay->addLayout(capitalsRow);

    // Bottom bar: the desk's part of it.
    m_showCustomers = new QCheckBox(QStringLiteral("显示客户"), this);
    // Starts checked to match the panel, which is visible when created.
    m_showCustomers->setChecked(true);
    m_printDirect = new QPushButton(QStringLiteral("送货单直接打印&Y"), this);
    m_printDirect->setToolTip(QStringLiteral("按 系统设置 默认送货单格式 直接打印 送货单"));
    m_printPreview = new QPushButton(QStringLiteral("送货单预览打印&V"), this);
    m_printLater = new QPushButton(QStringLiteral("以后打印&K"), this);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(4, 0, 4, 4);
    bottom->addWidget(m_showCustomers);
    bottom->addWidget(new QLabel(QStringLiteral("(打印后自动保存送货单记录)"), this));
    bottom->addStretch();
    bottom->addWidget(m_printDirect);
    bottom->addWidget(m_printPreview);
    bottom->addWidget(m_printLater);
    // The catalogue in its maintenance mode, open to every operator from here.
    auto* products = new QPushButton(QStringLiteral("&M商品"), this);
    connect(products, &QPushButton::clicked, this, [this] {
        ProductCatalogue::openMaintenance(m_ctx, this, false);
        reloadList();
    });
    auto* help = new QPushButton(QStringLiteral("&H 帮助"), this);
    connect(help, &QPushButton::clicked, this, &DeskPage::helpRequested);
    auto* quit = new QPushButton(QStringLiteral("&X 退出"), this);
    connect(quit, &QPushButton::clicked, this, &DeskPage::exitRequested);
    bottom->addWidget(products);
    bottom->addWidget(help);
    bottom->addWidget(quit);
    // setCustomerPanelVisible also sets the checkbox, so the two stay in step when it is called
    // from outside.
    connect(m_showCustomers, &QCheckBox::toggled, this, &DeskPage::setCustomerPanelVisible);

    auto* body = new QSplitter(Qt::Horizontal, this);
    body->setObjectName(QStringLiteral("deskSplitter"));
    body->setChildrenCollapsible(false);
    body->addWidget(m_panel);
    body->addWidget(right);
    body->setStretchFactor(0, 0);
    body->setStretchFactor(1, 1);
    // The panel starts at its minimum width (220), and the stretch factors give all extra width to
    // the right side.
    body->setSizes({m_panel->minimumWidth(), 1000});
    ScreenMemory::track(body, QStringLiteral("desk/customers"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(body, 1);
    lay->addLayout(bottom);

    connect(m_panel, &CustomerPanel::customerSelected, this, &DeskPage::loadCustomer);
    // A single click reports the customer with true, while a completed selection goes through
    // loadCustomer, which reports false.
    connect(m_panel, &CustomerPanel::customerClicked, this,
            [this](qint64, const QString& name) { emit customerChanged(name, true); });
    connect(m_quick, &QLineEdit::returnPressed, this, &DeskPage::runQuickEntry);
    m_quick->installEventFilter(this);
    // Each keystroke in the paid field recomputes the owed amount, and updateOwed may write that
    // amount to the card straight away.
    connect(m_paid, &QLineEdit::textChanged, this, [this] { updateOwed(); });

    // Buttons whose actions belong to other screens stay disabled until a handler is connected.
    for (QPushButton* b : {m_pickProducts, m_pickOrders})
        b->setEnabled(false);
    // Held by shared pointer so the print callbacks built in issueNote can keep it alive by
    // copying the pointer.
    m_printPaths = std::make_shared<PrintPaths>(m_ctx, this);
    connect(m_printDirect, &QPushButton::clicked, this, [this] { issueNote(IssuePath::Direct); });
    connect(m_printPreview, &QPushButton::clicked, this, [this] { issueNote(IssuePath::Preview); });
    connect(m_printLater, &QPushButton::clicked, this, [this] { issueNote(IssuePath::Later); });

    // Several quick-entry matches open the catalogue's delivery pick on the typed text.
    m_productPicker = [this](const QString& filter) {
        if (ProductCatalogue::pickForDelivery(m_ctx, this, m_customer, m_psid, filter)) {
            m_quick->clear();
            reloadList();
        }
    };

    // Needs m_grid, m_panel and every header label to exist, since reload touches all of them.
    reload();
}

// Lays out the header in three grid rows: the number, date and customer row, the card box and the
// row of choice lists. It registers each field in m_fields and each relabelable caption in
// m_labels, both keyed by column name. It then builds the Enter order and puts the page's event
// filter on each widget in it.
void DeskPage::buildHeader(QWidget* box) {
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    // The label is registered under the field's column, not its caption, so applyScreenLabels can
    // find it from headerLabels keys.
    auto label = [&](const QString& column, const QString& caption) {
        auto* l = new QLabel(caption, box);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_labels.insert(column, l);
        return l;
    };
    auto edit = [&](const QString& column) {
        auto* e = new QLineEdit(box);
        e->setObjectName(column);
        m_fields.insert(column, e);
        return e;
    };
    auto combo = [&](const QString& column) {
        auto* c = new QComboBox(box);
        // Editable with NoInsert: text the clerk types stays as currentText and is what gets
        // written, but it is not added to the list items.
        c->setEditable(true);
        c->setObjectName(column);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMinimumContentsLength(8);
        m_fields.insert(column, c);
        return c;
    };

    m_noteNumber = new QLineEdit(box);
    m_noteNumber->setObjectName(QStringLiteral("送货单号"));
    QFont big = m_noteNumber->font();
    big.setBold(true);
    m_noteNumber->setFont(big);
    // Picker and text both start at today. The text field is what noteDateText sends, so a
    // hand-edited date goes on the note as typed, and the picker only rewrites it when its own
    // date changes.
    m_datePicker = new QDateEdit(m_ctx.clock.today(), box);
    m_datePicker->setCalendarPopup(true);
    m_datePicker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dateText = new QLineEdit(NumberGenerator::dateText(m_ctx.clock.today()), box);
    m_dateText->setObjectName(QStringLiteral("送货日期"));
    // Wide enough for the pattern text in the current font plus 16 pixels of margin.
    m_dateText->setMinimumWidth(
        m_dateText->fontMetrics().horizontalAdvance(QStringLiteral("0000年00月00日")) + 16);
    connect(m_datePicker, &QDateEdit::dateChanged, this,
            [this](QDate d) { m_dateText->setText(NumberGenerator::dateText(d)); });
    m_name = new QLineEdit(box);
    // Shows the loaded customer's name and is set only by fillCard.
    m_name->setReadOnly(true);
    m_name->setObjectName(QStringLiteral("客户名称"));

    auto* dateBox = new QHBoxLayout;
    dateBox->setSpacing(2);
    dateBox->addWidget(m_dateText, 1);
    dateBox->addWidget(m_datePicker);

    // Row 0: note number, date, customer.
    grid->addWidget(new QLabel(QStringLiteral("送货单号"), box), 0, 0, Qt::AlignRight);
    grid->addWidget(m_noteNumber, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("送货日期"), box), 0, 2, Qt::AlignRight);
    grid->addLayout(dateBox, 0, 3);
    grid->addWidget(label(QStringLiteral("客户编号"), QStringLiteral("客户编号")), 0, 4);
    grid->addWidget(edit(QStringLiteral("客户编号")), 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("客户名称"), box), 0, 6, Qt::AlignRight);
    grid->addWidget(m_name, 0, 7);

    // Rows 1-2: the customer card (hidden when the settings say so).
    m_cardBox = new QWidget(box);
    auto* card = new QGridLayout(m_cardBox);
    card->setContentsMargins(0, 0, 0, 0);
    card->setHorizontalSpacing(6);
    card->setVerticalSpacing(4);
    // label and edit parent their widgets to box; these wrappers move them into the card box so
    // they hide with it.
    auto cardLabel = [&](const QString& column, const QString& caption) {
        auto* l = label(column, caption);
        l->setParent(m_cardBox);
        return l;
    };
    auto cardEdit = [&](const QString& column) {
        auto* e = edit(column);
        e->setParent(m_cardBox);
        return e;
    };
    card->addWidget(cardLabel(QStringLiteral("联系人"), QStringLiteral("联系人")), 0, 0);
    card->addWidget(cardEdit(QStringLiteral("联系人")), 0, 1);
    card->addWidget(cardLabel(QStringLiteral("联系电话"), QStringLiteral("联系电话")), 0, 2);
    card->addWidget(cardEdit(QStringLiteral("联系电话")), 0, 3);
    card->addWidget(cardLabel(QStringLiteral("手机"), QStringLiteral("手机")), 0, 4);
    card->addWidget(cardEdit(QStringLiteral("手机")), 0, 5);
    auto* hide = new QCheckBox(QStringLiteral("不打印单价、金额"), m_cardBox);
    hide->setObjectName(QStringLiteral("是否打印单价"));
    // Has no caption label, so applyScreenLabels never renames it. fieldText reads it as "1" or
    // "0".
    m_fields.insert(QStringLiteral("是否打印单价"), hide);
    card->addWidget(hide, 0, 6, 1, 2);
    card->addWidget(cardLabel(QStringLiteral("送货地址"), QStringLiteral("送货地址")), 1, 0);
    card->addWidget(cardEdit(QStringLiteral("送货地址")), 1, 1, 1, 3);
    card->addWidget(cardLabel(QStringLiteral("备注"), QStringLiteral("备  注")), 1, 4);
    card->addWidget(cardEdit(QStringLiteral("备注")), 1, 5, 1, 3);
    for (int c : {1, 3, 5})
        card->setColumnStretch(c, 1);
    // The card box spans all eight columns of the header's grid row 1.
    grid->addWidget(m_cardBox, 1, 0, 1, 8);

    // Row 3: choice lists and the order number.
    auto* choices = new QHBoxLayout;
    choices->setSpacing(6);
    for (const auto& [column, kind] : kChoiceFields) {
        // Starts with the default caption; applyScreenLabels replaces it later from the stored
        // screen labels.
        const QString caption = headerLabels().value(column).caption;
        choices->addWidget(label(column, caption));
        choices->addWidget(combo(column), 1);
    }
    choices->addWidget(label(QStringLiteral("订单号码"), QStringLiteral("订单号码")));
    choices->addWidget(edit(QStringLiteral("订单号码")), 1);
    grid->addLayout(choices, 2, 0, 1, 8);
    for (int c : {1, 3, 5, 7})
        grid->setColumnStretch(c, 1);

    // Enter moves along the header in this order, then into the list.
    m_enterChain = {m_noteNumber,
                    m_fields.value(QStringLiteral("客户编号")),
                    m_name,
                    m_fields.value(QStringLiteral("联系人")),
                    m_fields.value(QStringLiteral("送货地址")),
                    m_fields.value(QStringLiteral("联系电话")),
                    m_fields.value(QStringLiteral("手机")),
                    m_fields.value(QStringLiteral("备注")),
                    hide,
                    m_dateText,
                    m_fields.value(QStringLiteral("发货方式")),
                    m_fields.value(QStringLiteral("送货车牌")),
                    m_fields.value(QStringLiteral("收款方式")),
                    m_fields.value(QStringLiteral("开票方式")),
                    m_fields.value(QStringLiteral("业务员")),
                    m_fields.value(QStringLiteral("订单号码")),
                    m_paid,
                    m_owed};
    // A null entry is skipped, both here and when Enter searches for the next widget.
    for (QWidget* w : m_enterChain) {
        if (!w) continue;
        w->installEventFilter(this);
        // An editable combo's key and focus events arrive at its line edit, so the filter goes
        // there as well.
        if (auto* c = qobject_cast<QComboBox*>(w))
            if (c->lineEdit()) c->lineEdit()->installEventFilter(this);
    }
    // Toggling the box writes at once instead of waiting for the field to be left.
    connect(hide, &QCheckBox::toggled, this,
            [this] { writeField(QStringLiteral("是否打印单价")); });
}

// When called from outside, setChecked emits toggled, which calls back here. By then isChecked
// already equals visible, so the guard stops the loop.
void DeskPage::setCustomerPanelVisible(bool visible) {
    m_panel->setVisible(visible);
    if (m_showCustomers->isChecked() != visible) m_showCustomers->setChecked(visible);
}

void DeskPage::setCustomerCardVisible(bool visible) {
    m_cardBox->setVisible(visible);
}

// Refreshes the choice lists, grid pick lists and upper bounds, the card visibility, the labels
// and the customer panel from the database. A DbError stops at the failing step, so later steps
// keep their earlier state.
void DeskPage::reload() {
    try {
        const BasicLists::Snapshot lists = BasicLists(m_ctx.db).snapshot();
        for (const auto& [column, kind] : kChoiceFields) {
            auto* c = qobject_cast<QComboBox*>(m_fields.value(column));
            // The current text is saved first and put back after the refill, with signals blocked,
            // so a refresh neither loses what the clerk typed nor looks like an edit.
            const QString text = c->currentText();
            const QSignalBlocker block(c);
            c->clear();
            c->addItems(lists.choice(kind));
            c->setCurrentText(text);
        }
        // The grid's 规格型号 column takes its pick list from the 规格 kind of basic data.
        m_grid->setPickList(QStringLiteral("单位"), lists.pick(QStringLiteral("单位")));
        m_grid->setPickList(QStringLiteral("规格型号"), lists.pick(QStringLiteral("规格")));

        Settings settings(m_ctx.db);
        // Quantity columns share one limit and price columns another, both read from Settings.
        for (const char* column : {"数量", "散数"})
            m_grid->setUpperBound(QString::fromUtf8(column), settings.quantityLimit());
        for (const char* column : {"售价", "含税单价", "散数单价"})
            m_grid->setUpperBound(QString::fromUtf8(column), settings.priceLimit());
        setCustomerCardVisible(settings.flag(QStringLiteral("是否显示客户")));
        applyScreenLabels();
        m_panel->rebuild();
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
}

// For each default in headerLabels, a non-blank trimmed value in the stored record wins. For
// example, a 客户备注 value of " 说明 " makes the 备注 label read "说明", and a blank value puts back "备
// 注".
void DeskPage::applyScreenLabels() {
    const QSqlRecord labels = DataGrid::readScreenLabels(m_ctx.db);
    const auto defaults = headerLabels();
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        QLabel* l = m_labels.value(it.key());
        if (!l) continue;
        const int i = labels.indexOf(it->labelColumn);
        const QString custom = i >= 0 ? labels.value(i).toString().trimmed() : QString();
        l->setText(custom.isEmpty() ? it->caption : custom);
    }
    m_grid->applyScreenLabels(labels, gridCaptions());
}

// m_psid and m_customer change before any database access, so even when loading fails the page
// works on the new customer. customerChanged is emitted in either case.
void DeskPage::loadCustomer(qint64 psid, const QString& name) {
    m_psid = psid;
    m_customer = name;
    try {
        fillCard(CustomerCard(m_ctx.db).load(psid));
        reloadList();
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
    emit customerChanged(name, false);
}

// Only columns in CustomerCard::writableColumns that have a widget are touched. Each widget is set
// with its signals blocked, which keeps textChanged on the paid field from running updateOwed
// halfway through.
void DeskPage::fillCard(const QSqlRecord& row) {
    // Cleared first so a column missing from this customer's card has no stale entry and is
    // written on the next commit.
    m_loaded.clear();
    m_name->setText(row.value(QStringLiteral("客户名称")).toString());
    for (const QString& column : CustomerCard::writableColumns()) {
        QWidget* w = m_fields.value(column);
        if (!w) continue;
        const QSignalBlocker block(w);
        const QVariant v = row.value(column);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            const bool money =
                column == QStringLiteral("已收金额") || column == QStringLiteral("欠款金额");
            // A null money value becomes empty text. Others go through Money::shortText, so
            // m_loaded holds the shortened form that the field shows.
            e->setText(money && !v.isNull() ? Money::shortText(v.toDouble()) : v.toString());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            c->setCurrentText(v.toString());
        } else if (auto* b = qobject_cast<QCheckBox*>(w)) {
            b->setChecked(v.toBool());
        }
        // The widget's own rendering is what gets stored, so a later compare in writeField matches
        // exactly when the clerk has changed nothing.
        m_loaded.insert(column, fieldText(w));
    }
}

// Nothing is written without a loaded customer (m_psid of 0 or less). The owed column is skipped
// because updateOwed writes it itself.
void DeskPage::writeField(const QString& column) {
    QWidget* w = m_fields.value(column);
    if (!w || m_psid <= 0 || column == QStringLiteral("欠款金额")) return;
    const QString text = fieldText(w);
    // An unchanged field is not written again; for example, leaving 联系人 without typing makes no
    // database call.
    if (m_loaded.value(column) == text) return;
    try {
        // Checkboxes store a boolean and every other widget stores its text.
        const QVariant value = qobject_cast<QCheckBox*>(w)
                                   ? QVariant(static_cast<QCheckBox*>(w)->isChecked())
                                   : QVariant(text);
        const Result r = CustomerCard(m_ctx.db).write(m_psid, column, value);
        // On a refusal m_loaded keeps the old text, so the next focus-out or commit tries the
        // write again.
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        m_loaded.insert(column, text);
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
}

// Issues the note for the current customer on the given path: direct print, preview, or later
// printing.
void DeskPage::issueNote(IssuePath path) {
    // What is still being typed into a cell belongs to the note.
    m_grid->commitEditor();
    // The card is saved before the issue so the note is built from the header as shown.
    commitCard();
    // The salesman is passed to the print side before printing so it is known when the note is
    // printed.
    m_printPaths->setSalesman(salesman());

    IssueRequest r;
    r.path = path;
    r.customer = m_customer;
    r.shownNumber = noteNumber();
    r.noteDate = noteDateText();
    r.paidText = paidText();
    r.owedText = owedText();
    r.operatorName = m_ctx.session.operatorName();
    const std::shared_ptr<PrintPaths> paths = m_printPaths;
    // Only Direct and Preview get a print callback; Later leaves r.print empty.
    if (path == IssuePath::Direct)
        r.print = [paths](const NoteData& note) {
            return paths->printDirect(IssueService::printView(note), note.formatName,
                                      note.templateBytes);
        };
    else if (path == IssuePath::Preview)
        r.print = [paths](const NoteData& note) {
            return paths->printPreview(IssueService::printView(note));
        };
    try {
        const auto issued = IssueService(m_ctx.db, m_ctx.clock).issue(r);
        if (!issued) {
            Refusal refusal = issued.refusal();
            // The printer's own reason, when the print step was what failed.
            if (path == IssuePath::Direct &&
                issued.refusal().message.startsWith(QStringLiteral("送货单没有打印出来")) &&
                !paths->error().isEmpty())
                refusal.message += QLatin1Char('\n') + paths->error();
            MessageBoxes::show(this, refusal);
            // The shown number may have been reserved or taken meanwhile: show the current one.
            if (!Settings(m_ctx.db).flag(QStringLiteral("是否生成单号")))
                setNoteNumber(NumberGenerator(m_ctx.db, m_ctx.clock).generateDelivery());
            reloadList();
            return;
        }
        // Shows the number for the next note, taken from the issue result.
        setNoteNumber(issued->nextNumberField);
        // The card's payments were cleared with the list.
        fillCard(CustomerCard(m_ctx.db).load(m_psid));
        reloadList();
        emit noteIssued(issued->number);
        if (!issued->message.isEmpty()) MessageBoxes::info(this, issued->message);
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        // Reloaded even after a database error, so the list shows what the database now holds.
        reloadList();
    }
}

// Writes every card column through writeField, so unchanged or refused fields cost nothing beyond
// the comparison.
void DeskPage::commitCard() {
    for (const QString& column : CustomerCard::writableColumns())
        writeField(column);
}

// The query binds kh to m_customer, and it runs even with no customer selected. The totals are
// recomputed even when the query fails.
void DeskPage::reloadList() {
    try {
        m_model.setQuery(
            m_ctx.db.query(WorkingList::listSql(), {{QStringLiteral("kh"), m_customer}}));
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
    updateTotals();
}

// Returns 0 for a row outside the model. Callers treat an id of 0 or less as no line.
qint64 DeskPage::lineIdAt(int row) const {
    if (row < 0 || row >= m_model.rowCount()) return 0;
    return m_model.record(row).value(QStringLiteral("id")).toLongLong();
}

// With no customer the total is 0 without a query. On a DbError m_total keeps its previous value,
// but the capitals and owed amount are still refreshed from it.
void DeskPage::updateTotals() {
    try {
        m_total = m_customer.isEmpty() ? 0 : WorkingList(m_ctx.db).total(m_customer);
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
    m_capitals->setText(capitalsText());
    updateOwed();
}

// Computes the owed amount from m_total and the typed paid text, shows it, and writes it to the
// card only for a loaded customer whose stored value differs.
void DeskPage::updateOwed() {
    const auto owed = WorkingList::owed(m_total, m_paid->text());
    // A text that is not a number leaves the owed amount as it was; the message shows when the
    // field is left.
    if (!owed) return;
    const QString text = Money::shortText(*owed);
    m_owed->setText(text);
    if (m_psid > 0 && m_loaded.value(QStringLiteral("欠款金额")) != text) {
        try {
            // m_loaded is updated only when the write succeeds, so a refused write is tried again
            // on the next change.
            if (CustomerCard(m_ctx.db).write(m_psid, QStringLiteral("欠款金额"), text))
                m_loaded.insert(QStringLiteral("欠款金额"), text);
        } catch (const DbError& e) {
            MessageBoxes::error(this, e.message());
        }
    }
}

QString DeskPage::capitalsText() const {
    return WorkingList::capitalsText(m_total);
}
QString DeskPage::paidText() const {
    return m_paid->text();
}
QString DeskPage::owedText() const {
    return m_owed->text();
}

// Returns an empty string when no 业务员 combo is registered.
QString DeskPage::salesman() const {
    const auto* box = qobject_cast<QComboBox*>(m_fields.value(QStringLiteral("业务员")));
    return box ? box->currentText() : QString();
}
QString DeskPage::noteNumber() const {
    return m_noteNumber->text();
}
void DeskPage::setNoteNumber(const QString& number) {
    m_noteNumber->setText(number);
}
void DeskPage::setNoteNumberEditable(bool editable) {
    m_noteNumber->setReadOnly(!editable);
}
QString DeskPage::noteDateText() const {
    return m_dateText->text();
}

// Signals are blocked so the date text keeps whatever it holds; only the picker returns to today.
void DeskPage::resetDatePicker() {
    const QSignalBlocker block(m_datePicker);
    m_datePicker->setDate(m_ctx.clock.today());
}

// Adds the typed code, barcode or name to the customer's list. m_inQuickEntry stops a second run
// starting while this one is showing a message box, and the focus-out handler checks it too. The
// quick entry gets the focus back at the end in every case.
void DeskPage::runQuickEntry() {
    if (m_inQuickEntry) return;
    m_inQuickEntry = true;
    const QString text = m_quick->text();
    try {
        const auto result = QuickEntry(m_ctx.db).enter(text, m_customer, m_psid);
        if (!result) {
            MessageBoxes::show(this, result.refusal());
        } else if (result->kind == QuickEntryResult::Kind::OpenPicker) {
            if (m_productPicker)
                m_productPicker(result->filter);
            else
                MessageBoxes::info(this,
                                   QStringLiteral("有多个产品与“%1”相符，请输入完整的编号或条码。")
                                       .arg(text.trimmed()));
        } else {
            // On success the added or updated line becomes current at its 数量 cell, found by a
            // linear search of the reloaded model.
            m_quick->clear();
            reloadList();
            for (int r = 0; r < m_model.rowCount(); ++r)
                if (lineIdAt(r) == result->lineId) {
                    m_grid->setCurrent(r, QStringLiteral("数量"));
                    break;
                }
        }
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
    m_quick->setFocus();
    m_inQuickEntry = false;
}

// Builds the list's context menu. Each action is enabled only when it can apply, and database
// errors from any action go to one message.
void DeskPage::showGridMenu(const QPoint& pos) {
    QMenu menu(this);
    QAction* pick = menu.addAction(QStringLiteral("选择产品"));
    // Enabled only when something is connected to productPickerRequested.
    pick->setEnabled(isSignalConnected(QMetaMethod::fromSignal(&DeskPage::productPickerRequested)));
    QAction* add = menu.addAction(QStringLiteral("增加"));
    QAction* edit = menu.addAction(QStringLiteral("修改"));
    QAction* remove = menu.addAction(QStringLiteral("删除"));
    QAction* removeAll = menu.addAction(QStringLiteral("全部删除"));
    const bool hasCustomer = !m_customer.isEmpty();
    add->setEnabled(hasCustomer);
    removeAll->setEnabled(hasCustomer);
    // The row is read before the menu opens, and the delete uses that row's line id.
    const int row = m_grid->currentRow();
    edit->setEnabled(row >= 0);
    remove->setEnabled(row >= 0);
    QAction* chosen = menu.exec(m_grid->view()->viewport()->mapToGlobal(pos));
    try {
        WorkingList list(m_ctx.db);
        if (chosen == pick) {
            emit productPickerRequested();
        } else if (chosen == add) {
            // Unlike the append-row handler, this runs without ScreenAction, so a DbError goes to
            // the catch below.
            list.addEmptyLine(m_customer, m_psid);
            reloadList();
            m_grid->setCurrent(m_grid->rowCount() - 1);
        } else if (chosen == edit) {
            m_grid->view()->edit(m_grid->view()->currentIndex());
        } else if (chosen == remove) {
            if (MessageBoxes::ask(this, QStringLiteral("您是否确定要删除这笔记录吗?"),
                                  QStringLiteral("提示信息"))) {
                list.deleteLine(lineIdAt(row));
                reloadList();
            }
        } else if (chosen == removeAll) {
            if (MessageBoxes::ask(this,
                                  QStringLiteral("您是否确定要删除这客户的所有送货清单记录吗?"),
                                  QStringLiteral("信息"))) {
                list.deleteAll(m_customer);
                reloadList();
            }
        }
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
}

// The checks run in a fixed order: the quick entry, then the grid view getting focus, then a
// header field losing focus, then Enter on a field in m_enterChain. Only the keys handled below
// return true; every other event passes on.
bool DeskPage::eventFilter(QObject* watched, QEvent* event) {
    // The widget of a header field (a combo box's line edit counts as the combo box).
    QWidget* w = qobject_cast<QWidget*>(watched);
    // Maps a combo's inner line edit to the combo unless the line edit is itself in the chain, so
    // column names and chain positions match the registered widget.
    if (w && qobject_cast<QComboBox*>(w->parentWidget()) && !m_enterChain.contains(w))
        w = w->parentWidget();
    // QHash::key gives an empty string when the widget is not a registered field, which marks the
    // event as not a header field's.
    const QString column = m_fields.key(w);

    if (watched == m_quick) {
        // Down goes from the quick entry into the list, to the line it last touched.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Down || key == Qt::Key_PageDown) {
                m_grid->view()->setFocus(Qt::OtherFocusReason);
                // With no current row, the cursor lands on row 0 at 数量.
                if (m_grid->currentRow() < 0) m_grid->setCurrent(0, QStringLiteral("数量"));
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut && !m_quick->text().isEmpty() && !m_inQuickEntry) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Leaving the box with text in it enters it, as Enter does (not when a popup or
            // another window takes the focus).
            if (reason == Qt::TabFocusReason || reason == Qt::MouseFocusReason ||
                reason == Qt::BacktabFocusReason)
                QMetaObject::invokeMethod(this, &DeskPage::runQuickEntry, Qt::QueuedConnection);
        }
        return false;
    }
    // Entering the list saves pending header edits first.
    if (watched == m_grid->view() && event->type() == QEvent::FocusIn) {
        commitCard();
        return false;
    }
    if (event->type() == QEvent::FocusOut && !column.isEmpty()) {
        writeField(column);
        // Said when the clerk leaves the field, not when another window (a message box) takes
        // the keyboard: a box must not open a second box from inside its own appearing.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // The warning needs all three conditions: the paid field, a focus reason other than a
        // window change or popup, and paid text that WorkingList::owed cannot use.
        if (column == QStringLiteral("已收金额") && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason && !WorkingList::owed(m_total, m_paid->text()))
            MessageBoxes::show(this, Money::notANumber(m_paid->text()));
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        const int at = m_enterChain.indexOf(w);
        if (at < 0) return false;
        if (!column.isEmpty()) writeField(column);
        // Index size stands for the grid view, past the last header field. Hidden or disabled
        // widgets are skipped; for example, with the card box hidden, Enter on the customer name
        // jumps over the card fields to the date text.
        for (int i = at + 1; i <= m_enterChain.size(); ++i) {
            QWidget* next = i < m_enterChain.size() ? m_enterChain[i] : m_grid->view();
            if (next && next->isVisibleTo(this) && next->isEnabled()) {
                next->setFocus(Qt::TabFocusReason);
                if (next == m_grid->view() && m_grid->currentRow() < 0) m_grid->setCurrent(0);
                break;
            }
        }
        // Enter is consumed even when no later widget can take the focus, so it never reaches the
        // field itself.
        return true;
    }
    return false;
}

}  // namespace dd
