/*
 * A modal dialog with two tabs over the orders. The entry tab edits one order, and its number
 * m_number is the state every action reads. The records tab searches orders and lists the lines of
 * the current record. Header boxes are written through writeHeader() once editing finishes, and
 * grid cells through writeLineCell() and writeRecordCell(). Each write goes to Orders and then
 * requeries the models instead of patching them. Most actions first commit any open cell editor
 * and write the header, so pending input lands on the order it was typed for. Database work runs
 * inside ScreenAction::run, and refusals are shown with MessageBoxes.
 */
#include "OrderWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QSqlRecord>
#include <QTabWidget>
#include <QVBoxLayout>

#include "admin/Rights.h"
#include "data/Settings.h"
#include "masterdata/BasicLists.h"
#include "masterdata/PickerDialogs.h"
#include "masterdata/ProductCatalogue.h"
#include "orders/OrderPrint.h"
#include "orders/Orders.h"
#include "report/PreviewWindow.h"
#include "widgets/DataGrid.h"
#include "widgets/DocumentWindowParts.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"
#include "widgets/ScreenMemory.h"

namespace dd {

namespace {

// TickedLines finds the tick column by comparing the model's header text with this name, not by
// position. toggleTick() reads the stored value under the same name.
const QString kTick = QStringLiteral("选择");

// The lines as the grids show them: a ticked line shows "√" in 选择.
class TickedLines : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    // Both the display and the edit role are mapped. An editor opened on the tick column therefore
    // also sees "√" or nothing, not the stored value.
    QVariant data(const QModelIndex& index, int role) const override {
        const QVariant v = QIdentityProxyModel::data(index, role);
        if ((role == Qt::DisplayRole || role == Qt::EditRole) &&
            headerData(index.column(), Qt::Horizontal, Qt::DisplayRole).toString() == kTick)
            return isTicked(v) ? QStringLiteral("√") : QString();
        return v;
    }
    // Null, empty, "0", "false" and "f" (trimmed, any case) are unticked. Any other value, such as
    // "1", "t" or "√", counts as ticked.
    static bool isTicked(const QVariant& v) {
        if (v.isNull()) return false;
        const QString s = v.toString().trimmed().toLower();
        return !(s.isEmpty() || s == QLatin1String("0") || s == QLatin1String("false") ||
                 s == QLatin1String("f"));
    }
};

// The line columns the grids show, in this order; the rest (dates, sizes, cost) are kept but not
// shown.
const QStringList& shownLineColumns() {
    // The tick column comes first, and setUpLineGrid() appends the delivery columns after these on
    // the records tab.
    static const QStringList c = {kTick,
                                  QStringLiteral("商品编号"),
                                  QStringLiteral("名称"),
                                  QStringLiteral("类别"),
                                  QStringLiteral("规格型号"),
                                  QStringLiteral("单位"),
                                  QStringLiteral("纸质"),
                                  QStringLiteral("合同货号"),
                                  QStringLiteral("产地"),
                                  QStringLiteral("工作压力"),
                                  QStringLiteral("数量"),
                                  QStringLiteral("售价"),
                                  QStringLiteral("金额"),
                                  QStringLiteral("备注")};
    return c;
}

// Line columns typed into on the screen.
QStringList editableLineColumns() {
    // The tick column is never typed into; it changes only through toggleTick() and
    // toggleAllTicks().
    QStringList c = shownLineColumns();
    c.removeAll(kTick);
    return c;
}

// Grid column → basic list of its pick list.
const QList<std::pair<QString, QString>>& pickKinds() {
    // The first of each pair is the grid column, the second the kind passed to
    // BasicLists::pickList(). reloadChoices() gives each list to both line grids.
    static const QList<std::pair<QString, QString>> k = {
        {QStringLiteral("单位"), QStringLiteral("单位")},
        {QStringLiteral("纸质"), QStringLiteral("口径")},
        {QStringLiteral("合同货号"), QStringLiteral("连接方式")},
        {QStringLiteral("产地"), QStringLiteral("颜色")},
        {QStringLiteral("工作压力"), QStringLiteral("工作压力")}};
    return k;
}

// The records tab's header columns and their captions.
const QList<std::pair<QString, QString>>& recordColumns() {
    // Order matters here: recordNumber() reads 单据编号 at index 3 of these columns.
    static const QList<std::pair<QString, QString>> c = {
        {QStringLiteral("日期"), QStringLiteral("订单日期")},
        {QStringLiteral("计划完成日期"), QStringLiteral("计划完成日期")},
        {QStringLiteral("实际完成时间"), QStringLiteral("实际完成时间")},
        {QStringLiteral("单据编号"), QStringLiteral("订单编号")},
        {QStringLiteral("客户名称"), QStringLiteral("客户名称")},
        {QStringLiteral("仓库名称"), QStringLiteral("城市")},
        {QStringLiteral("工号"), QStringLiteral("检验员")},
        {QStringLiteral("排产"), QStringLiteral("排产")},
        {QStringLiteral("状态"), QStringLiteral("状态")}};
    return c;
}

// An invalid date (none stored) shows as an empty box.
QString dayText(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// ID and 选择 come first, and 送货数量 and 剩余数量 last; only the records tab's grid shows the delivery
// columns. Both line grids bind the order number to :n. An empty number is also bound, which shows
// no lines unless an order has an empty number.
QString lineQuery() {
    return QStringLiteral(
               "SELECT ID, 选择, %1, 送货数量, 剩余数量 FROM ddD WHERE 单据编号 = :n "
               "ORDER BY ID")
        .arg(Orders::lineColumns().join(QStringLiteral(", ")));
}

}  // namespace

// exec() blocks until the dialog closes, and the window is destroyed when this returns.
void OrderWindow::open(AppContext& ctx, QWidget* parent) {
    OrderWindow w(ctx, parent);
    w.exec();
}

OrderWindow::OrderWindow(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("OrderWindow"));
    setWindowTitle(QStringLiteral("订单管理"));
    resize(1200, 700);
    ScreenMemory::track(this, QStringLiteral("orders"));
    // print() and importLines() test these function members before calling them. An empty
    // m_preview skips the preview, and an empty m_chooseFile gives an empty path, which ends the
    // import.
    m_preview = [this](const report::Report& r) {
        report::PreviewWindow preview(r, this);
        preview.exec();
    };
    m_chooseFile = [this] {
        return QFileDialog::getOpenFileName(
            this, QStringLiteral("导入客户订单产品"), QString(),
            QStringLiteral("电子表格 (*.xls *.xlsx *.csv *.XLS *.XLSX *.CSV)"));
    };
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("orderTabs"));
    m_tabs->addTab(buildEntryPage(), QStringLiteral("  录入订单  "));
    m_tabs->addTab(buildRecordsPage(), QStringLiteral("订单记录、送货数量 查询"));
    layout->addWidget(m_tabs);
    // Going to the records tab commits open editors first, so a typed cell is written before the
    // search requeries. Going back reloads m_number, which openRow sets before it switches tabs.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index == 1) {
            commitLines();
            search();
            m_search->setFocus();
        } else {
            loadOrder();
        }
    });
    auto* nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    // With two tabs, 1 − index flips between 0 and 1.
    connect(nextTab, &QShortcut::activated, this,
            [this] { m_tabs->setCurrentIndex(1 - m_tabs->currentIndex()); });

    // Opening: orders whose lines are all delivered are marked so; the newest order shows.
    ScreenAction::run(this, [&] {
        Orders(m_ctx.db, m_ctx.session, m_ctx.clock).refreshDelivered();
        // MAX compares the numbers as text, so the greatest in the database's text order is shown.
        // With no DD order it is NULL and the window opens without one.
        const QVariant newest =
            m_ctx.db.scalar(QStringLiteral("SELECT MAX(单据编号) FROM ddM WHERE 单据编号 LIKE "
                                           "'DD%'"));
        m_number = newest.isNull() ? QString() : newest.toString();
    });
    // The pick lists are filled before the first order is loaded into the boxes and grids.
    reloadChoices();
    loadOrder();
    showRecordLines();
    // The scanner's box has the keyboard when the window opens on an order.
    if (m_number.isEmpty()) {
        // Without an order the boxes are disabled, so focus goes to the add button if one carries
        // that object name.
        if (auto* add = findChild<QPushButton*>(QStringLiteral("增加A"))) add->setFocus();
    } else {
        m_quick->setFocus();
    }
}

void OrderWindow::reject() {
    // Esc that a cell's editor or its drop-down list passed on closes the list, not the window;
    // so does one that reached the window while nothing in it had the keyboard (a drop-down had
    // just taken it).
    for (DataGrid* grid : {m_lines, m_records, m_recordLines})
        if (grid->isEditing()) return;
    // Covers the case where a drop-down is still open as a popup.
    if (QApplication::activePopupWidget()) return;
    if (isVisible() && isActiveWindow() && !focusWidget()) return;
    QDialog::reject();
}

OrderWindow::~OrderWindow() {
    // Hiding the window while it is destroyed takes the focus from its boxes: nothing may write
    // then, the window's members are gone.
    for (QComboBox* combo : {m_customer, m_city})
        combo->lineEdit()->disconnect(this);
    for (QObject* o : std::initializer_list<QObject*>{
             m_customer, m_city, m_date, m_due, m_inspector, m_search, m_remainingOnly, m_tabs})
        o->disconnect(this);
    // Clearing the cell writers keeps a commit set off by the hiding from reaching writeLineCell()
    // or writeRecordCell().
    for (DataGrid* grid : {m_lines, m_records, m_recordLines}) {
        grid->setCellWriter({});
        grid->disconnect(this);
    }
    // eventFilter() reads m_enterChain and m_lines, so the filters are taken off before those
    // members go.
    for (QWidget* w : m_enterChain)
        w->removeEventFilter(this);
    for (QComboBox* combo : {m_customer, m_city})
        combo->lineEdit()->removeEventFilter(this);
}

QWidget* OrderWindow::buildEntryPage() {
    using Parts = DocumentWindowParts;
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);

    auto* bar = new QHBoxLayout;
    QPushButton* add = Parts::button(QStringLiteral("增加 &A"), page);
    QPushButton* edit = Parts::button(QStringLiteral("修改 &E"), page);
    QPushButton* save = Parts::button(QStringLiteral("保存 &S"), page);
    QPushButton* copy = Parts::button(QStringLiteral("复制 &C"), page);
    copy->setToolTip(QStringLiteral("复制当前订单，生成新的订单。"));
    QPushButton* remove = Parts::button(QStringLiteral("删除订单&D"), page);
    QPushButton* audit = Parts::button(QStringLiteral("审核 &U"), page);
    // One key per button: Alt+U audits, Alt+F withdraws the audit.
    QPushButton* withdraw = Parts::button(QStringLiteral("反审核 &F"), page);
    QPushButton* print = Parts::button(QStringLiteral("打印&P"), page);
    QPushButton* import = Parts::button(QStringLiteral("导入客户订单产品&I"), page);
    m_tickButton = Parts::button(QStringLiteral("全选 &L"), page);
    m_tickButton->setObjectName(QStringLiteral("tickAll"));
    QPushButton* removeTicked = Parts::button(QStringLiteral("删除所选产品&Q"), page);
    QPushButton* close = Parts::button(QStringLiteral("关闭 &X"), page);
    for (QPushButton* b : {add, edit, save, copy, remove, audit, withdraw, print, import,
                           m_tickButton, removeTicked})
        bar->addWidget(b);
    bar->addStretch();
    bar->addWidget(close);
    layout->addLayout(bar);
    // A button's key pressed while a box of this window is still open waits for the box: an
    // action never runs inside another one (a deletion behind its own question).
    const auto act = [this](QPushButton* b, void (OrderWindow::*slot)()) {
        // The slot runs only when no modal widget is active or this dialog itself is the active
        // modal one.
        connect(b, &QPushButton::clicked, this, [this, slot] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != this) return;
            (this->*slot)();
        });
    };
    act(add, &OrderWindow::newOrder);
    act(edit, &OrderWindow::editOrder);
    act(save, &OrderWindow::saveOrder);
    act(copy, &OrderWindow::copyOrder);
    act(remove, &OrderWindow::deleteOrder);
    act(audit, &OrderWindow::auditOrder);
    act(withdraw, &OrderWindow::withdrawAudit);
    act(import, &OrderWindow::importLines);
    act(m_tickButton, &OrderWindow::toggleAllTicks);
    act(removeTicked, &OrderWindow::deleteTicked);
    // Closing bypasses the modal guard and accepts the dialog directly.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    m_printMenu = new QMenu(print);
    m_printMenu->setObjectName(QStringLiteral("printMenu"));
    const auto printEntry = [this](const QString& text, const QString& format) {
        QAction* a = m_printMenu->addAction(text);
        // The format name is also the action's object name, so the action can be found by format.
        a->setObjectName(format);
        // Queued: the menu is gone before the preview or a message opens.
        connect(
            a, &QAction::triggered, this, [this, format] { this->print(format); },
            Qt::QueuedConnection);
    };
    printEntry(QStringLiteral("打印客户订单"), OrderPrint::orderFormat());
    printEntry(QStringLiteral("打印生产通知单"), OrderPrint::productionFormat());
    m_printMenu->addSeparator();
    const QStringList packing = OrderPrint::packingFormats();
    // The first packing format gets its own caption and separators. The rest are captioned 打印 plus
    // their format name, e.g. "打印Ulmar箱单".
    printEntry(QStringLiteral("打印Maront箱单"), packing.value(0));
    m_printMenu->addSeparator();
    for (int i = 1; i < packing.size(); ++i)
        printEntry(QStringLiteral("打印%1").arg(packing.at(i)), packing.at(i));
    print->setMenu(m_printMenu);

    auto* header = new QGridLayout;
    m_numberBox = new QLineEdit(page);
    m_numberBox->setObjectName(QStringLiteral("单据编号"));
    m_date = new QDateEdit(page);
    m_date->setObjectName(QStringLiteral("日期"));
    m_due = new QDateEdit(page);
    m_due->setObjectName(QStringLiteral("计划完成日期"));
    for (QDateEdit* d : {m_date, m_due}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Both dates start at today. loadOrder() overwrites them, and writeHeader() treats an
        // untouched today as "no date".
        d->setDate(m_ctx.clock.today());
    }
    m_customer = new QComboBox(page);
    m_customer->setObjectName(QStringLiteral("客户名称"));
    m_customer->setMinimumWidth(240);
    m_city = new QComboBox(page);
    m_city->setObjectName(QStringLiteral("仓库名称"));
    for (QComboBox* combo : {m_customer, m_city}) {
        combo->setEditable(true);
        // Typed text is not added to the list. A new city shows in the list only after
        // writeHeader() calls reloadChoices().
        combo->setInsertPolicy(QComboBox::NoInsert);
    }
    m_inspector = new QLineEdit(page);
    m_inspector->setObjectName(QStringLiteral("工号"));
    m_finished = new QLineEdit(page);
    m_finished->setObjectName(QStringLiteral("实际完成时间"));
    m_finished->setToolTip(QStringLiteral("在“订单记录、送货数量 查询”页输入。"));
    m_scheduled = new QLineEdit(page);
    m_scheduled->setObjectName(QStringLiteral("排产"));
    m_status = new QLineEdit(page);
    m_status->setObjectName(QStringLiteral("状态"));
    // Read-only and without focus, these boxes stay out of the Tab order. The window only shows
    // them.
    for (QLineEdit* shown : {m_numberBox, m_finished, m_scheduled, m_status}) {
        shown->setReadOnly(true);
        shown->setFocusPolicy(Qt::NoFocus);
    }
    const std::pair<QString, QWidget*> boxes[] = {{QStringLiteral("订单编号"), m_numberBox},
                                                  {QStringLiteral("订单日期"), m_date},
                                                  {QStringLiteral("计划完成日期"), m_due},
                                                  {QStringLiteral("客户名称"), m_customer},
                                                  {QStringLiteral("城市"), m_city},
                                                  {QStringLiteral("检验员"), m_inspector},
                                                  {QStringLiteral("实际完成时间"), m_finished},
                                                  {QStringLiteral("排产"), m_scheduled},
                                                  {QStringLiteral("状态"), m_status}};
    // Three caption/box pairs per grid row. For example, slot 4 (城市) goes to row 1, with its
    // caption in column 2 and its box in column 3.
    int slot = 0;
    for (const auto& [caption, w] : boxes) {
        auto* label = new QLabel(caption, page);
        label->setBuddy(w);
        header->addWidget(label, slot / 3, (slot % 3) * 2);
        header->addWidget(w, slot / 3, (slot % 3) * 2 + 1);
        ++slot;
    }
    // Only the box columns stretch; the caption columns keep their width.
    for (int c : {1, 3, 5})
        header->setColumnStretch(c, 1);
    layout->addLayout(header);

    for (QComboBox* combo : {m_customer, m_city}) {
        // Activation and editingFinished can both fire for one change. writeHeader() returns early
        // when nothing differs from the stored header.
        connect(combo, &QComboBox::activated, this, &OrderWindow::writeHeader);
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, &OrderWindow::writeHeader);
    }
    connect(m_inspector, &QLineEdit::editingFinished, this, &OrderWindow::writeHeader);
    for (QDateEdit* d : {m_date, m_due})
        connect(d, &QDateEdit::userDateChanged, this, &OrderWindow::writeHeader);

    auto* quickRow = new QHBoxLayout;
    auto* quickLabel = new QLabel(QStringLiteral("编号/条码/名称/拼音码/五笔码"), page);
    m_quick = new QLineEdit(page);
    m_quick->setObjectName(QStringLiteral("quickEntry"));
    quickLabel->setBuddy(m_quick);
    quickRow->addWidget(quickLabel);
    quickRow->addWidget(m_quick, 1);
    layout->addLayout(quickRow);
    connect(m_quick, &QLineEdit::returnPressed, this, &OrderWindow::runQuickEntry);

    // Enter goes on through the header as Tab does, and from the last box to the quick entry:
    // a code scanned right after the header lands in the quick entry, not in a box.
    m_enterChain = {m_customer, m_city, m_inspector, m_due};
    // Key presses on the combos arrive at their line edits, so the filter goes on those as well.
    // eventFilter() maps a line edit back to its combo through parentWidget().
    for (QWidget* w : m_enterChain)
        w->installEventFilter(this);
    for (QComboBox* combo : {m_customer, m_city})
        combo->lineEdit()->installEventFilter(this);

    m_lines = new DataGrid(page);
    m_lines->setObjectName(QStringLiteral("orderLines"));
    // The proxy must exist before setUpLineGrid(), which binds it to the model through a
    // static_cast to QIdentityProxyModel.
    m_lineView = new TickedLines(this);
    setUpLineGrid(m_lines, false);
    m_lines->setMemoryKey(QStringLiteral("orders/lines"));
    m_lines->setWrapInRow(true);
    m_lines->setEditButton(QStringLiteral("商品编号"));
    // The writer returns whether Orders accepted the value, which tells DataGrid if the cell was
    // written.
    m_lines->setCellWriter([this](int row, const QString& field, const QVariant& value) {
        return writeLineCell(m_lineModel, row, field, value);
    });
    // Requerying the model loses the current cell, so the row and field are saved first and
    // restored afterwards.
    connect(m_lines, &DataGrid::cellEdited, this, [this] {
        const int row = m_lines->currentRow();
        const QString field = m_lines->currentField();
        reloadLines();
        m_lines->setCurrent(row, field);
    });
    // A code scanned into the grid goes through the quick entry, as if typed there.
    connect(m_lines, &DataGrid::scanned, this, [this](const QString& code) {
        m_quick->setText(code);
        runQuickEntry();
    });
    connect(m_lines, &DataGrid::editButtonClicked, this, &OrderWindow::pickProducts);
    // A double-click on the tick column ticks the line; on any other column it opens the product
    // picker.
    connect(m_lines, &DataGrid::rowDoubleClicked, this, [this] {
        if (m_lines->currentField() == kTick)
            toggleTick();
        else
            pickProducts();
    });
    QMenu* menu = DocumentWindowParts::lineMenu(
        this, m_lines,
        {[this] { pickProducts(); }, [this] { addEmptyLine(); }, [this] { deleteLine(); }});
    connect(menu->addAction(QStringLiteral("勾选/取消 &T")), &QAction::triggered, this,
            &OrderWindow::toggleTick);
    // By keyboard besides: Ctrl+Insert adds an empty line, Space on the tick column ticks the
    // line.
    auto* insertKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert), m_lines);
    insertKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(insertKey, &QShortcut::activated, this, &OrderWindow::addEmptyLine);
    // The view gets the filter so Space can be caught before the grid opens an editor.
    m_lines->view()->installEventFilter(this);
    layout->addWidget(m_lines, 1);
    return page;
}

void OrderWindow::setUpLineGrid(DataGrid* grid, bool withDelivery) {
    // withDelivery selects the records tab's model and proxy. Both proxies are created as
    // TickedLines just before each call.
    QSqlQueryModel& model = withDelivery ? m_recordLineModel : m_lineModel;
    QAbstractItemModel* shown = withDelivery ? m_recordLineView : m_lineView;
    static_cast<QIdentityProxyModel*>(shown)->setSourceModel(&model);
    grid->setModel(shown);
    QStringList columns = shownLineColumns();
    if (withDelivery) columns << QStringLiteral("送货数量") << QStringLiteral("剩余数量");
    grid->setColumns(columns);
    for (const QString& c : columns)
        grid->setCaption(c, Orders::caption(c));
    grid->setCaption(kTick, QStringLiteral("选"));
    grid->setColumnWidth(kTick, 28);
    grid->setFooterText(QStringLiteral("单位"), QStringLiteral("合计："));
    grid->setFooterSum(QStringLiteral("数量"));
    grid->setFooterSum(QStringLiteral("金额"));
    if (withDelivery) {
        grid->setFooterSum(QStringLiteral("送货数量"));
        grid->setFooterSum(QStringLiteral("剩余数量"));
    }
    grid->setSampleWidth(QStringLiteral("商品编号"), QStringLiteral("6901234567890"));
    grid->setSampleWidth(QStringLiteral("名称"), QStringLiteral("不锈钢球阀DN50"));
    grid->setSampleWidth(QStringLiteral("数量"), QStringLiteral("10000"));
    grid->setSampleWidth(QStringLiteral("备注"), QStringLiteral("按图纸加工"));
    const Settings settings(m_ctx.db);
    // Typed quantities and prices are bounded by the limits in the settings.
    grid->setUpperBound(QStringLiteral("数量"), settings.quantityLimit());
    grid->setUpperBound(QStringLiteral("售价"), settings.priceLimit());
    grid->setHighlighted(QStringLiteral("数量"));
    // On the entry grid applyAudited() sets this again, clearing it while no order is shown.
    grid->setEditable(editableLineColumns());
}

QWidget* OrderWindow::buildRecordsPage() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("智能查询："), page);
    m_search = new QLineEdit(page);
    m_search->setObjectName(QStringLiteral("orderSearch"));
    m_search->setToolTip(QStringLiteral("订单日期、订单编号、客户名称、城市、检验员、状态"));
    label->setBuddy(m_search);
    m_remainingOnly = new QCheckBox(QStringLiteral("只显示有剩余数量的订单"), page);
    m_remainingOnly->setObjectName(QStringLiteral("remainingOnly"));
    row->addWidget(label);
    row->addWidget(m_search, 1);
    row->addWidget(m_remainingOnly);
    layout->addLayout(row);
    connect(m_search, &QLineEdit::textChanged, this, &OrderWindow::search);
    connect(m_remainingOnly, &QCheckBox::toggled, this, &OrderWindow::search);

    m_records = new DataGrid(page);
    m_records->setObjectName(QStringLiteral("orderRecords"));
    QStringList fields;
    for (const auto& [field, caption] : recordColumns())
        fields << field;
    // The header labels are the field names, so the grid can address columns by field. The
    // captions are set separately below.
    m_recordModel.setHorizontalHeaderLabels(fields);
    m_records->setModel(&m_recordModel);
    m_records->setColumns(fields);
    for (const auto& [field, caption] : recordColumns())
        m_records->setCaption(field, caption);
    for (const char* date : {"日期", "计划完成日期", "实际完成时间"})
        m_records->setSampleWidth(QString::fromUtf8(date), QStringLiteral("2026-12-31"));
    m_records->setSampleWidth(QStringLiteral("单据编号"), QStringLiteral("DD2026120001"));
    m_records->setSampleWidth(QStringLiteral("客户名称"), QStringLiteral("上海某某阀门有限公司"));
    m_records->setMemoryKey(QStringLiteral("orders/records"));
    // Exactly the fields that writeRecordCell() handles; any other field would be ignored there.
    m_records->setEditable({QStringLiteral("日期"), QStringLiteral("计划完成日期"),
                            QStringLiteral("实际完成时间"), QStringLiteral("客户名称"),
                            QStringLiteral("仓库名称"), QStringLiteral("工号")});
    m_records->setHighlighted(QStringLiteral("实际完成时间"));
    // Enter outside a cell opens the order on the entry tab; typed dates are written by Enter.
    m_records->setEnterAction(DataGrid::EnterAction::Activate);
    m_records->setCellWriter([this](int r, const QString& field, const QVariant& value) {
        return writeRecordCell(r, field, value);
    });
    // search() rebuilds the record list after a write, so the cell is restored and the lines are
    // shown again.
    connect(m_records, &DataGrid::cellEdited, this, [this] {
        const int r = m_records->currentRow();
        const QString field = m_records->currentField();
        search();
        m_records->setCurrent(r, field);
        showRecordLines();
    });
    connect(m_records, &DataGrid::currentRowChanged, this, &OrderWindow::showRecordLines);
    const auto openRow = [this](int r) {
        const QString number = recordNumber(r);
        if (number.isEmpty()) return;
        m_number = number;
        // The tab change triggers loadOrder() through the currentChanged handler.
        m_tabs->setCurrentIndex(0);  // loads it
        m_quick->setFocus();
    };
    connect(m_records, &DataGrid::rowActivated, this, openRow);
    connect(m_records, &DataGrid::rowDoubleClicked, this, openRow);
    // Enter or Down from the search box goes into the list.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        m_records->view()->setFocus();
        // When no row was current (currentRow below zero), the list starts at row 0.
        if (m_records->rowCount() > 0)
            m_records->setCurrent(std::max(0, m_records->currentRow()),
                                  QStringLiteral("实际完成时间"));
    });
    layout->addWidget(m_records, 1);

    m_recordLines = new DataGrid(page);
    m_recordLines->setObjectName(QStringLiteral("recordLines"));
    m_recordLineView = new TickedLines(this);
    setUpLineGrid(m_recordLines, true);
    m_recordLines->setMemoryKey(QStringLiteral("orders/record-lines"));
    m_recordLines->setCellWriter([this](int r, const QString& field, const QVariant& value) {
        return writeLineCell(m_recordLineModel, r, field, value);
    });
    // Delivery grid edits go through the same line writer as the entry grid, then the lines are
    // requeried.
    connect(m_recordLines, &DataGrid::cellEdited, this, [this] {
        const int r = m_recordLines->currentRow();
        const QString field = m_recordLines->currentField();
        showRecordLines();
        m_recordLines->setCurrent(r, field);
    });
    layout->addWidget(m_recordLines, 1);
    return page;
}

bool OrderWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* e = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out, so keypad Enter counts as a plain Enter.
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        auto* w = qobject_cast<QWidget*>(watched);
        // A combo's line edit is not in the chain itself, so it is looked up through its parent
        // combo.
        int at = m_enterChain.indexOf(w);
        if (at < 0 && w && qobject_cast<QLineEdit*>(w))
            at = m_enterChain.indexOf(w->parentWidget());
        if (enter && mods == Qt::NoModifier && at >= 0) {
            if (at + 1 < m_enterChain.size()) {
                QWidget* next = m_enterChain.at(at + 1);
                next->setFocus(Qt::TabFocusReason);
                // Selecting the next box's text lets typing replace it. A combo's text is selected
                // through its line edit.
                if (auto* line = qobject_cast<QLineEdit*>(next)) line->selectAll();
                if (auto* combo = qobject_cast<QComboBox*>(next)) combo->lineEdit()->selectAll();
            } else {
                // m_due is the last link, so Enter there moves on to the quick entry.
                m_quick->setFocus(Qt::TabFocusReason);
            }
            return true;
        }
        // Space on the tick column ticks the line (elsewhere it opens the cell as any key does).
        if (watched == m_lines->view() && e->key() == Qt::Key_Space && mods == Qt::NoModifier &&
            m_lines->currentField() == kTick && !m_lines->isEditing()) {
            toggleTick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void OrderWindow::reloadChoices() {
    ScreenAction::run(this, [&] {
        Orders o(m_ctx.db, m_ctx.session, m_ctx.clock);
        // clear() empties the edit text, so the typed texts are saved first and put back. The
        // combos' signals are blocked meanwhile.
        const QString customer = m_customer->currentText();
        const QString city = m_city->currentText();
        const QSignalBlocker b1(m_customer), b2(m_city);
        m_customer->clear();
        m_customer->addItems(o.customers());
        m_customer->setCurrentText(customer);
        m_city->clear();
        m_city->addItems(o.cities());
        m_city->setCurrentText(city);
        BasicLists lists(m_ctx.db);
        for (const auto& [field, kind] : pickKinds()) {
            const QStringList items = lists.pickList(kind);
            m_lines->setPickList(field, items);
            m_recordLines->setPickList(field, items);
        }
    });
}

void OrderWindow::showOrder(const QString& number) {
    // Open editors are committed while m_number still names the order they belong to.
    commitLines();
    m_number = number;
    loadOrder();
}

bool OrderWindow::commitLines() {
    // What was typed into a cell belongs to the order shown so far.
    bool ok = true;
    for (DataGrid* grid : {m_lines, m_records, m_recordLines})
        if (grid->isEditing()) ok = grid->commitEditor() && ok;
    return ok;
}

void OrderWindow::loadOrder() {
    // While m_loading is set, writeHeader() ignores signals from widgets whose signals are not
    // blocked, such as the combos' line edits.
    m_loading = true;
    ScreenAction::run(this, [&] {
        const auto h = Orders(m_ctx.db, m_ctx.session, m_ctx.clock).header(m_number);
        // An unknown number is cleared, so the window shows no order and applyAudited() disables
        // the boxes.
        if (!h) m_number.clear();
        const QSignalBlocker b1(m_customer), b2(m_city), b3(m_date), b4(m_due), b5(m_inspector);
        m_numberBox->setText(h ? h->number : QString());
        m_customer->setCurrentText(h ? h->customer : QString());
        m_city->setCurrentText(h ? h->city : QString());
        m_inspector->setText(h ? h->inspector : QString());
        m_date->setDate(h && h->date.isValid() ? h->date : m_ctx.clock.today());
        m_due->setDate(h && h->due.isValid() ? h->due : m_ctx.clock.today());
        // The shown dates are kept so writeHeader() can tell an untouched "today" from a day the
        // user chose.
        m_shownDate = m_date->date();
        m_shownDue = m_due->date();
        m_finished->setText(h ? dayText(h->finished) : QString());
        m_scheduled->setText(h ? h->scheduled : QString());
        m_status->setText(h ? h->status : QString());
        applyAudited(h && h->status == Orders::audited());
        // The tick-all toggle starts again at "select all" for each loaded order.
        m_allTicked = false;
        m_tickButton->setText(QStringLiteral("全选 &L"));
        reloadLines();
    });
    m_loading = false;
}

void OrderWindow::reloadLines() {
    ScreenAction::run(this, [&] {
        m_lineModel.setQuery(m_ctx.db.query(lineQuery(), {{QStringLiteral("n"), m_number}}));
    });
}

// Only the absence of an order disables the header boxes and the grid editing. Audited status
// removes only the product-code edit button.
void OrderWindow::applyAudited(bool audited) {
    m_audited = audited;
    const bool none = m_number.isEmpty();
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_customer, m_city, m_inspector, m_date, m_due, m_quick})
        w->setEnabled(!none);
    m_lines->setEditable(none ? QStringList() : editableLineColumns());
    m_lines->setEditButton(QStringLiteral("商品编号"), !none && !audited);
}

void OrderWindow::writeHeader() {
    // Nothing is written while loading or without an order.
    if (m_loading || m_number.isEmpty()) return;
    ScreenAction::run(this, [&] {
        Orders o(m_ctx.db, m_ctx.session, m_ctx.clock);
        auto h = o.header(m_number);
        if (!h) return;
        const QString customer = m_customer->currentText().trimmed();
        const QString city = m_city->currentText().trimmed();
        const QString inspector = m_inspector->text().trimmed();
        // A day the order has none of shows as today: it is written only once the user changes it.
        const QDate date =
            m_date->date() == m_shownDate && !h->date.isValid() ? QDate() : m_date->date();
        const QDate due =
            m_due->date() == m_shownDue && !h->due.isValid() ? QDate() : m_due->date();
        if (h->customer == customer && h->city == city && h->inspector == inspector &&
            h->date == date && h->due == due)
            return;
        // Checked before the update, against the list as it was, to see whether the city is new to
        // the list.
        const bool newCity = !city.isEmpty() && m_city->findText(city) < 0;
        h->customer = customer;
        h->city = city;
        h->inspector = inspector;
        h->date = date;
        h->due = due;
        if (const Result r = o.updateHeader(*h); !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            // After a refusal the boxes are reloaded, so they show the stored values again.
            loadOrder();
            return;
        }
        if (newCity) reloadChoices();  // the city joined the list "城市"
    });
}

void OrderWindow::newOrder() {
    commitLines();
    ScreenAction::run(this, [&] {
        m_tabs->setCurrentIndex(0);
        reloadChoices();
        // The new order starts from an empty header; the user fills it in afterwards.
        const auto made = Orders(m_ctx.db, m_ctx.session, m_ctx.clock).create({});
        if (!made.ok()) {
            MessageBoxes::show(this, made.refusal());
            return;
        }
        showOrder(*made);
        m_customer->setFocus();
        m_customer->lineEdit()->selectAll();
    });
}

void OrderWindow::editOrder() {
    if (m_number.isEmpty()) return;
    m_tabs->setCurrentIndex(0);
    m_customer->setFocus();
    m_customer->lineEdit()->selectAll();
}

void OrderWindow::copyOrder() {
    if (m_number.isEmpty()) return;
    // The editors and the header are written first, so the copy includes input not yet stored.
    if (!commitLines()) return;
    writeHeader();
    ScreenAction::run(this, [&] {
        const auto made = Orders(m_ctx.db, m_ctx.session, m_ctx.clock).copy(m_number);
        if (!made.ok()) {
            MessageBoxes::show(this, made.refusal());
            return;
        }
        showOrder(*made);
        MessageBoxes::info(this, Orders::copyConfirmation());
        m_quick->setFocus();
    });
}

void OrderWindow::saveOrder() {
    // Input is written as it is typed, so saving commits open editors, writes the header and
    // reloads. There is no confirmation when the reload found the order gone.
    if (m_number.isEmpty()) return;
    if (!commitLines()) return;
    writeHeader();
    ScreenAction::run(this, [&] {
        loadOrder();
        if (!m_number.isEmpty()) MessageBoxes::info(this, Orders::saveConfirmation());
    });
}

void OrderWindow::deleteOrder() {
    if (m_number.isEmpty()) return;
    // A failed commit does not stop the deletion, unlike most other actions here.
    commitLines();
    if (m_audited) {
        // Refused before the question, as the order is not going anywhere.
        if (const Result allowed = Rights::check(m_ctx.session, Action::DeleteAuditedOrder);
            !allowed) {
            MessageBoxes::show(this, allowed.refusal());
            return;
        }
    }
    if (!MessageBoxes::ask(this, Orders::deleteQuestion())) return;
    ScreenAction::run(this, [&] {
        const Result r = Orders(m_ctx.db, m_ctx.session, m_ctx.clock).remove(m_number);
        if (!r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        // After deletion the greatest DD number is shown, or no order when none is left.
        const QVariant newest =
            m_ctx.db.scalar(QStringLiteral("SELECT MAX(单据编号) FROM ddM WHERE 单据编号 LIKE "
                                           "'DD%'"));
        showOrder(newest.isNull() ? QString() : newest.toString());
    });
}

void OrderWindow::auditOrder() {
    if (m_number.isEmpty()) return;
    if (!commitLines()) return;
    writeHeader();
    ScreenAction::run(this, [&] {
        const Result r = Orders(m_ctx.db, m_ctx.session, m_ctx.clock).audit(m_number);
        // The order is reloaded before the result is looked at, so the status box shows what is
        // stored, refused or not.
        loadOrder();
        if (!r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        MessageBoxes::info(this, Orders::auditConfirmation());
    });
}

void OrderWindow::withdrawAudit() {
    if (m_number.isEmpty()) return;
    // Open editors are not committed before withdrawing the audit.
    ScreenAction::run(this, [&] {
        const Result r = Orders(m_ctx.db, m_ctx.session, m_ctx.clock).withdrawAudit(m_number);
        loadOrder();
        if (!r.ok()) MessageBoxes::show(this, r.refusal());
    });
}

void OrderWindow::print(const QString& format) {
    if (m_number.isEmpty()) return;
    if (!commitLines()) return;
    writeHeader();
    ScreenAction::run(this, [&] {
        auto r = OrderPrint(m_ctx.db, m_ctx.session).prepare(m_number, format);
        // The scheduled mark is written before prepare()'s result is checked, and the order is
        // reloaded to show it.
        if (format == OrderPrint::productionFormat()) {
            // The workshop is told about the order, also when no notice template is stored.
            const Result marked =
                Orders(m_ctx.db, m_ctx.session, m_ctx.clock).markScheduled(m_number);
            if (!marked.ok()) MessageBoxes::show(this, marked.refusal());
            loadOrder();
        }
        if (!r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        QString error;
        if (!r->validate(&error)) {
            MessageBoxes::warning(this, error);
            return;
        }
        if (m_preview) m_preview(*r);
    });
}

void OrderWindow::importLines() {
    if (m_number.isEmpty()) {
        MessageBoxes::show(this,
                           Refusal::error(QStringLiteral("订单号不能为空，请先按增加按钮！")));
        return;
    }
    if (!commitLines()) return;
    writeHeader();
    if (m_customer->currentText().trimmed().isEmpty()) {
        MessageBoxes::show(this, Refusal::error(Orders::noCustomer()));
        m_customer->setFocus();
        return;
    }
    const QString path = m_chooseFile ? m_chooseFile() : QString();
    if (path.isEmpty()) return;
    ScreenAction::run(this, [&] {
        // A maximum of 0 shows a busy indicator until the first callback sets the total.
        QProgressDialog progress(QStringLiteral("正在导入客户订单产品…"), QString(), 0, 0, this);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(300);
        const auto added = Orders(m_ctx.db, m_ctx.session, m_ctx.clock)
                               .importLines(m_number, path, [&](int done, int total) {
                                   progress.setMaximum(total);
                                   progress.setValue(done);
                               });
        progress.reset();
        // The lines are reloaded before the result is checked, so anything the import wrote shows
        // even when it is refused.
        reloadLines();
        if (!added.ok()) {
            Refusal refusal = added.refusal();
            refusal.caption = QStringLiteral("错误提示");
            MessageBoxes::show(this, refusal);
            return;
        }
        MessageBoxes::info(this, Orders::importConfirmation(), QStringLiteral("操作提示"));
        m_quick->setFocus();
    });
}

void OrderWindow::runQuickEntry() {
    const QString text = m_quick->text();
    // The untrimmed text is passed on; only the emptiness test trims it.
    if (text.trimmed().isEmpty() || m_number.isEmpty()) return;
    if (!commitLines()) return;
    ScreenAction::run(this, [&] {
        Orders o(m_ctx.db, m_ctx.session, m_ctx.clock);
        auto entry = o.quickEntry(m_number, text);
        // The box is cleared before the result is known, so the next scan starts empty even after
        // a refusal.
        m_quick->clear();
        if (!entry.ok()) {
            MessageBoxes::show(this, entry.refusal());
            m_quick->setFocus();
            return;
        }
        qint64 lineId = entry->lineId;
        // The code chosen in the catalogue is entered through a second quickEntry(), and the
        // cursor then goes to that line. Cancelling the picker enters nothing.
        if (entry->kind == OrderEntry::Kind::OpenPicker) {
            // Several products match: the one picked in the catalogue is entered by its code.
            const auto picked = ProductCatalogue::pickForPurchase(m_ctx, this, entry->filter);
            const QString code =
                picked ? picked->value(QStringLiteral("商品编号")).toString() : QString();
            if (!code.trimmed().isEmpty()) {
                entry = o.quickEntry(m_number, code);
                if (!entry.ok())
                    MessageBoxes::show(this, entry.refusal());
                else
                    lineId = entry->lineId;
            }
        }
        reloadLines();
        // The cursor goes to the 数量 cell of the entered line. When no row has that ID, the cursor
        // stays where it was.
        for (int row = 0; row < m_lineModel.rowCount(); ++row)
            if (m_lineModel.record(row).value(QStringLiteral("ID")).toLongLong() == lineId)
                m_lines->setCurrent(row, QStringLiteral("数量"));
        m_quick->setFocus();
    });
}

qint64 OrderWindow::currentLineId() const {
    const int row = m_lines->currentRow();
    // 0 stands for "no line"; every caller tests for it.
    if (row < 0 || row >= m_lineModel.rowCount()) return 0;
    return m_lineModel.record(row).value(QStringLiteral("ID")).toLongLong();
}

bool OrderWindow::writeLineCell(const QSqlQueryModel& model, int row, const QString& field,
                                const QVariant& value) {
    bool written = false;
    ScreenAction::run(this, [&] {
        // The model of the edited grid is passed in, so the line ID comes from the row the user
        // edited on either tab.
        const qint64 id = model.record(row).value(QStringLiteral("ID")).toLongLong();
        const Result r =
            Orders(m_ctx.db, m_ctx.session, m_ctx.clock).setLineValue(id, field, value);
        if (!r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        written = true;
    });
    return written;
}

QString OrderWindow::recordNumber(int row) const {
    if (row < 0 || row >= m_recordModel.rowCount()) return {};
    // Column 3 matches the place of 单据编号 in recordColumns(). An empty model gives no number.
    const int column = m_recordModel.columnCount() > 0 ? 3 : -1;  // 单据编号
    return column < 0 ? QString() : m_recordModel.item(row, column)->text();
}

bool OrderWindow::writeRecordCell(int row, const QString& field, const QVariant& value) {
    const QString number = recordNumber(row);
    if (number.isEmpty()) return false;
    bool written = false;
    ScreenAction::run(this, [&] {
        Orders o(m_ctx.db, m_ctx.session, m_ctx.clock);
        auto h = o.header(number);
        if (!h) {
            MessageBoxes::show(this, Refusal::warning(Orders::missingText(number)));
            return;
        }
        const QString text = value.toString().trimmed();
        QDate day;
        const bool isDate = field == QStringLiteral("日期") ||
                            field == QStringLiteral("计划完成日期") ||
                            field == QStringLiteral("实际完成时间");
        // Empty text leaves day invalid, which clears the date. Typed text is tried in turn as
        // zero-padded with dashes, unpadded with dashes, and eight digits without separators.
        if (isDate && !text.isEmpty()) {
            day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (!day.isValid()) day = QDate::fromString(text, QStringLiteral("yyyy-M-d"));
            if (!day.isValid()) day = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
            if (!day.isValid()) {
                MessageBoxes::show(
                    this,
                    Refusal::warning(
                        QStringLiteral("%1 不是日期: %2")
                            .arg(field == "日期" ? QStringLiteral("订单日期") : field, text)));
                return;
            }
        }
        if (field == QStringLiteral("日期"))
            h->date = day;
        else if (field == QStringLiteral("计划完成日期"))
            h->due = day;
        else if (field == QStringLiteral("实际完成时间"))
            h->finished = day;
        else if (field == QStringLiteral("客户名称"))
            h->customer = text;
        else if (field == QStringLiteral("仓库名称"))
            h->city = text;
        else if (field == QStringLiteral("工号"))
            h->inspector = text;
        else
            return;
        if (const Result r = o.updateHeader(*h); !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        written = true;
    });
    return written;
}

void OrderWindow::addEmptyLine() {
    if (m_number.isEmpty()) return;
    if (!commitLines()) return;
    writeHeader();
    // The customer check follows writeHeader(), so a name typed but not yet stored counts.
    if (m_customer->currentText().trimmed().isEmpty()) {
        MessageBoxes::show(this, Refusal::error(Orders::noCustomer()));
        m_customer->setFocus();
        return;
    }
    ScreenAction::run(this, [&] {
        const auto id = Orders(m_ctx.db, m_ctx.session, m_ctx.clock).addLine(m_number);
        if (!id.ok()) {
            MessageBoxes::show(this, id.refusal());
            return;
        }
        reloadLines();
        // The query orders lines by ID, and the cursor goes to the last row in the product-code
        // cell.
        m_lines->setCurrent(m_lineModel.rowCount() - 1, QStringLiteral("商品编号"));
        m_lines->view()->setFocus();
    });
}

void OrderWindow::deleteLine() {
    const qint64 id = currentLineId();
    if (id == 0) return;
    if (!MessageBoxes::ask(this, Orders::lineDeleteQuestion())) return;
    ScreenAction::run(this, [&] {
        const int row = m_lines->currentRow();
        const Result r = Orders(m_ctx.db, m_ctx.session, m_ctx.clock).removeLine(id);
        if (!r.ok()) MessageBoxes::show(this, r.refusal());
        reloadLines();
        if (m_lineModel.rowCount() > 0)
            m_lines->setCurrent(std::min(row, m_lineModel.rowCount() - 1), m_lines->currentField());
    });
}

void OrderWindow::toggleAllTicks() {
    if (m_number.isEmpty()) return;
    if (!commitLines()) return;
    ScreenAction::run(this, [&] {
        const Result r =
            Orders(m_ctx.db, m_ctx.session, m_ctx.clock).tickAll(m_number, !m_allTicked);
        if (!r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        m_allTicked = !m_allTicked;
        m_tickButton->setText(m_allTicked ? QStringLiteral("反选 &L") : QStringLiteral("全选 &L"));
        reloadLines();
    });
}

void OrderWindow::toggleTick() {
    const qint64 id = currentLineId();
    if (id == 0) return;
    ScreenAction::run(this, [&] {
        const int row = m_lines->currentRow();
        const QString field = m_lines->currentField();
        // The current state is read from the model with the same test the grid uses to show "√",
        // and the opposite is written.
        const bool ticked = TickedLines::isTicked(m_lineModel.record(row).value(kTick));
        const Result r = Orders(m_ctx.db, m_ctx.session, m_ctx.clock).tickLine(id, !ticked);
        if (!r.ok()) MessageBoxes::show(this, r.refusal());
        reloadLines();
        m_lines->setCurrent(row, field);
    });
}

void OrderWindow::deleteTicked() {
    if (m_number.isEmpty()) return;
    if (!commitLines()) return;
    ScreenAction::run(this, [&] {
        Orders o(m_ctx.db, m_ctx.session, m_ctx.clock);
        const auto h = o.header(m_number);
        // The status is read fresh from the database, not from m_audited.
        if (h && h->status == Orders::audited()) {
            MessageBoxes::show(
                this, Refusal::warning(QStringLiteral("订单已审核，要管理员才可以删除！")));
            return;
        }
        // The ticked lines are read from the database, so only ticks already stored are deleted.
        const QList<qint64> ticked = o.tickedLines(m_number);
        if (ticked.isEmpty()) {
            MessageBoxes::info(this, QStringLiteral("请先勾选要删除的订单产品!"));
            return;
        }
        if (!MessageBoxes::ask(this, QStringLiteral("您确定要删除所选订单产品吗?"))) return;
        const auto removed = o.removeLines(m_number, ticked);
        if (!removed.ok()) MessageBoxes::show(this, removed.refusal());
        reloadLines();
    });
}

void OrderWindow::pickProducts() {
    if (m_number.isEmpty()) return;
    if (m_audited) {
        MessageBoxes::show(this, Refusal::info(QStringLiteral("订单已审核，不能再增加商品!")));
        return;
    }
    if (!commitLines()) return;
    writeHeader();
    // The callback reloads the lines after each pick, and they are reloaded once more when the
    // picker closes.
    PickerDialogs::orderProducts(m_ctx, this, m_number, [this] { reloadLines(); });
    reloadLines();
}

void OrderWindow::search() {
    ScreenAction::run(this, [&] {
        const QList<QSqlRecord> rows = Orders(m_ctx.db, m_ctx.session, m_ctx.clock)
                                           .search(m_search->text(), m_remainingOnly->isChecked());
        // The record list is rebuilt from scratch, and cellText() gives the text of each field.
        m_recordModel.removeRows(0, m_recordModel.rowCount());
        for (const QSqlRecord& r : rows) {
            QList<QStandardItem*> items;
            for (const auto& [field, caption] : recordColumns())
                items << new QStandardItem(DocumentWindowParts::cellText(r.value(field)));
            m_recordModel.appendRow(items);
        }
        // The first record becomes current, and its lines are shown below.
        if (m_recordModel.rowCount() > 0) m_records->setCurrent(0, m_records->currentField());
        showRecordLines();
    });
}

void OrderWindow::showRecordLines() {
    ScreenAction::run(this, [&] {
        // With no current record the number is empty, and the line query is run with it.
        const QString number = recordNumber(m_records->currentRow());
        m_recordLineModel.setQuery(m_ctx.db.query(lineQuery(), {{QStringLiteral("n"), number}}));
    });
}

}  // namespace dd
