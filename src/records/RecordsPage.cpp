/*
 * Drives the record tab: filter boxes, a product search box, the note list fed by RecordListModel,
 * and a grid of the current note's lines. Typing in any box records which search was last typed in
 * and restarts one single-shot timer. When the timer fires, runQuery builds a statement through
 * RecordSearch and setListStatement hands it to the model, keeping it as the base that header
 * clicks re-sort. The model's loaded, totalsChanged and failed signals then update the current
 * row, lines, footer and message. Actions on a note go through StatusWorkflow, NoteEditor or
 * dialogs, reload the list and emit notesChanged, which rereads the drop-down values on a
 * background thread.
 */
#include "RecordsPage.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSqlQuery>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "BatchDialog.h"
#include "NoteEditDialog.h"
#include "NoteEditor.h"
#include "RecordListModel.h"
#include "StatusWorkflow.h"
#include "core/NoteStatus.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"

namespace dd {

namespace {

// A keystroke restarts the wait; the query runs once typing pauses this long.
constexpr int kDebounceMs = 120;

// The box keys are also the names the date and query boxes are stored under in m_boxes and
// m_boxLabels, and their object names.
const QString kQueryBox = QStringLiteral("智能查询");
const QString kFromBox = QStringLiteral("日期从");
const QString kToBox = QStringLiteral("日期到");

// Record-list columns whose captions the screen labels set: setlm column -> list field.
const QList<std::pair<QString, QString>> kHeaderCaptions = {
    {QStringLiteral("送货车牌"), QStringLiteral("送货车牌")},
    {QStringLiteral("送货地址"), QStringLiteral("送货地址")},
    {QStringLiteral("收款方式"), QStringLiteral("收款方式")},
    {QStringLiteral("发货方式"), QStringLiteral("发货方式")},
    {QStringLiteral("联系电话"), QStringLiteral("联系电话")},
    {QStringLiteral("开单人员"), QStringLiteral("开票方式")},
    {QStringLiteral("业务员"), QStringLiteral("业务员")},
    {QStringLiteral("客户编号"), QStringLiteral("客户编号")},
    {QStringLiteral("订单号码"), QStringLiteral("订单号码")},
    {QStringLiteral("客户备注"), QStringLiteral("备注")}};

// A blank or missing label falls back. For example, a labels row without a 业务员 column gives the
// fallback text.
QString labelText(const QSqlRecord& labels, const QString& column, const QString& fallback) {
    const int i = labels.indexOf(column);
    const QString text = i >= 0 ? labels.value(i).toString().trimmed() : QString();
    return text.isEmpty() ? fallback : text;
}

}  // namespace

RecordsPage::RecordsPage(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    m_calendarTo = ctx.clock.today();
    // The calendars open at these days when their box holds no date: the last 30 days, ending
    // today.
    m_calendarFrom = m_calendarTo.addDays(-30);
    m_model = new RecordListModel(ctx.db.url(), this);
    // One timer serves the filter boxes and the product box; m_source decides which search it
    // runs.
    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    connect(m_debounce, &QTimer::timeout, this, &RecordsPage::runQuery);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildFilters());

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("recordMessage"));
    m_message->setStyleSheet(QStringLiteral("color: #c00000;"));
    m_message->hide();
    layout->addWidget(m_message);

    auto* buttons = new QHBoxLayout;
    auto* batch = new QPushButton(QStringLiteral("批量处理&L"), this);
    auto* copy = new QPushButton(QStringLiteral("复制送货单&F"), this);
    auto* modify = new QPushButton(QStringLiteral("修改送货单&E"), this);
    m_printButton = new QPushButton(QStringLiteral("送货单记录打印&D"), this);
    // Disabled until setPrintHandler supplies a handler.
    m_printButton->setEnabled(false);
    for (QPushButton* b : {batch, copy, modify, m_printButton}) {
        // The object name is the caption without the mnemonic mark, for example "批量处理&L" becomes
        // "批量处理L".
        b->setObjectName(b->text().remove(QLatin1Char('&')));
        buttons->addWidget(b);
    }
    buttons->addStretch();
    auto* hint = new QLabel(QStringLiteral("按 每栏标题 可以排序"), this);
    buttons->addWidget(hint);
    layout->addLayout(buttons);
    connect(batch, &QPushButton::clicked, this, &RecordsPage::openBatch);
    connect(copy, &QPushButton::clicked, this, &RecordsPage::copyCurrent);
    connect(modify, &QPushButton::clicked, this, &RecordsPage::modifyCurrent);
    connect(m_printButton, &QPushButton::clicked, this, [this] {
        const QString n = currentNumber();
        if (!n.isEmpty() && m_print) m_print(n);
    });

    // The record list.
    m_records = new DataGrid(this);
    m_records->setObjectName(QStringLiteral("shdgrid"));
    m_records->setModel(m_model);
    m_records->setColumns(RecordSearch::listColumns());
    m_records->setSampleWidth(QStringLiteral("送货单号"), QStringLiteral("20261210000"));
    m_records->setSampleWidth(QStringLiteral("日期"), QStringLiteral("2026年12月12日"));
    m_records->setSampleWidth(QStringLiteral("客户名称"), QStringLiteral("杭州恒通管业有限公司"));
    m_records->setMemoryKey(QStringLiteral("records/notes"));
    // The selection column stays in the list's columns but is hidden.
    m_records->setColumnVisible(QStringLiteral("选择"), false);
    m_records->setFooterText(QStringLiteral("状态"), QStringLiteral("合计："));
    // Each row's colour is looked up from its status value as the model shows it.
    m_records->setRowColour([this](int row) {
        return StatusWorkflow::colourOf(m_model->value(row, QStringLiteral("状态")).toString());
    });
    m_records->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Header clicks re-run the base statement sorted, through onSort, instead of sorting the
    // fetched rows.
    m_records->setSortHandler([this](const QString& field, Qt::SortOrder) { onSort(field); });
    connect(m_records, &DataGrid::sortRequested, this, [this](const QString& field) {
        QHeaderView* header = m_records->view()->horizontalHeader();
        // Only sortable columns show an indicator; its direction follows m_sortDescending.
        const bool sorted = RecordSearch::sortableColumns().contains(field);
        header->setSortIndicatorShown(sorted);
        if (sorted)
            header->setSortIndicator(m_records->columnOf(field),
                                     m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(m_records, &DataGrid::rowDoubleClicked, this, &RecordsPage::modifyCurrent);
    connect(m_records, &DataGrid::currentRowChanged, this, &RecordsPage::reloadLines);
    // The page watches focus entering the list, which ends line editing (eventFilter).
    m_records->view()->installEventFilter(this);
    connect(m_model, &RecordListModel::loaded, this, [this] {
        m_message->hide();
        // The first row is picked only when nothing is current, so a rerun keeps the row the user
        // was on. The lines and footer then follow the new rows.
        if (m_records->currentRow() < 0 && m_model->rowCount() > 0) m_records->setCurrent(0);
        reloadLines();
        updateFooter();
    });
    connect(m_model, &RecordListModel::totalsChanged, this, &RecordsPage::updateFooter);
    // On failure the previous rows stay, and the error stands in the message label.
    connect(m_model, &RecordListModel::failed, this, [this](const QString& message) {
        m_message->setText(QStringLiteral("查询出错: ") + message);
        m_message->show();
    });

    m_statusMenu = new QMenu(this);
    const QList<std::pair<QString, QString>> items = {
        {QStringLiteral("未打印 &W"), NoteStatus::unprinted()},
        {QStringLiteral("已打印 &Y"), NoteStatus::printed()},
        {QStringLiteral("已签回 &Q"), NoteStatus::signedBack()},
        {QStringLiteral("已收款 &S"), NoteStatus::paid()},
        {QStringLiteral("已过账 &G"), NoteStatus::posted()},
        {QStringLiteral("已作废 &F"), NoteStatus::voided()},
        {QStringLiteral("外发单 &E"), NoteStatus::outside()}};
    for (const auto& [caption, status] : items) {
        QAction* a = m_statusMenu->addAction(caption);
        // Copied into the lambda by value, so each action carries its own status.
        const QString s = status;
        connect(a, &QAction::triggered, this, [this, s] { changeStatus(s); });
    }
    connect(m_statusMenu->addAction(QStringLiteral("删除   &D")), &QAction::triggered, this,
            &RecordsPage::deleteCurrent);
    m_records->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_records->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                // The current row moves to the clicked row, keeping the column, so the menu acts
                // on the clicked note. A click on empty space leaves the current row as it was.
                const QModelIndex i = m_records->view()->indexAt(pos);
                if (i.isValid()) m_records->setCurrent(i.row(), m_records->currentField());
                m_statusMenu->popup(m_records->view()->viewport()->mapToGlobal(pos));
            });
    layout->addWidget(m_records, 3);

    // Product search and the lines.
    auto* productBar = new QHBoxLayout;
    productBar->addWidget(new QLabel(QStringLiteral("商品编号、品名、规格型号 智能查找："), this));
    m_productBox = new QLineEdit(this);
    m_productBox->setObjectName(QStringLiteral("productSearch"));
    productBar->addWidget(m_productBox, 1);
    layout->addLayout(productBar);
    connect(m_productBox, &QLineEdit::textChanged, this, &RecordsPage::scheduleProducts);

    m_lines = new DataGrid(this);
    m_lines->setObjectName(QStringLiteral("cpgrid"));
    m_lines->setModel(&m_lineModel);
    m_lines->setColumns(NoteEditor::lineFields());
    m_lines->setSampleWidth(QStringLiteral("商品编号"), QStringLiteral("6901234567890"));
    m_lines->setMemoryKey(QStringLiteral("records/lines"));
    m_lines->setFooterText(QStringLiteral("单位"), QStringLiteral("合计："));
    m_lines->setFooterSum(QStringLiteral("数量"));
    m_lines->setFooterSum(QStringLiteral("金额"));
    // Returning false rejects the edit: always outside edit mode, and also when NoteEditor
    // refuses. written turns true only after the line was stored. The line is found by the sid of
    // that row in the line model.
    m_lines->setCellWriter([this](int row, const QString& field, const QVariant& value) {
        if (!m_linesEditable) return false;
        bool written = false;
        ScreenAction::run(this, [&] {
            const qint64 sid = m_lineModel.record(row).value(QStringLiteral("sid")).toLongLong();
            NoteEditor editor(m_ctx.db, m_ctx.session, m_ctx.clock);
            const auto r = editor.setLineValue(m_linesOf, sid, field, value, true);
            if (!r.ok()) {
                MessageBoxes::show(this, r.refusal());
                return;
            }
            written = true;
        });
        return written;
    });
    connect(m_lines, &DataGrid::cellEdited, this, [this] {
        // The note's total changed with the line: both lists show the stored values again.
        const int row = m_lines->currentRow();
        const QString field = m_lines->currentField();
        m_model->refresh();
        reloadLines();
        m_lines->setCurrent(row, field);
    });
    m_lineMenu = new QMenu(this);
    connect(m_lineMenu->addAction(QStringLiteral("修改")), &QAction::triggered, this,
            &RecordsPage::editLines);
    connect(m_lineMenu->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            &RecordsPage::deleteLine);
    m_lines->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_lines->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex i = m_lines->view()->indexAt(pos);
        if (i.isValid()) m_lines->setCurrent(i.row(), m_lines->currentField());
        m_lineMenu->popup(m_lines->view()->viewport()->mapToGlobal(pos));
    });
    layout->addWidget(m_lines, 2);

    // Captions come from the database's screen labels and fall back to fixed texts.
    applyScreenLabels();
    // The list is read when the page is first shown (or asked for before): a desk that is
    // never switched to the records does not read them. The lines grid has its columns from
    // the start.
    reloadLines();
    // Notes changed here: the drop-downs offer the values as they are now.
    connect(this, &RecordsPage::notesChanged, this, &RecordsPage::loadDropDowns);
}

RecordsPage::~RecordsPage() {
    // The loader thread posts its result to the page, so the page waits for it before it goes.
    if (m_dropDownLoader) m_dropDownLoader->wait();
}

void RecordsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // m_listed is false only until a first statement is set, so the first show lists the latest
    // notes. m_shown starts the drop-down load once, on the first show.
    if (!m_listed) showLatest();
    if (m_shown) return;
    m_shown = true;
    loadDropDowns();
}

void RecordsPage::loadDropDowns() {
    // Nothing loads before the first show or while a load is running; a change made during a
    // running load is not read again by this call. The previous, finished thread is deleted before
    // a new one is made.
    if (!m_shown || (m_dropDownLoader && m_dropDownLoader->isRunning())) return;
    delete m_dropDownLoader;
    const QString url = m_ctx.db.url();
    RecordsPage* page = this;
    m_dropDownLoader = QThread::create([url, page] {
        QHash<QString, QStringList> lists;
        try {
            // The thread opens its own connection from the URL instead of using the page's.
            auto db = Database::open(url, Database::OpenMode::MustExist);
            RecordSearch search(*db);
            for (const QString& field :
                 {QStringLiteral("客户名称"), QStringLiteral("状态"), QStringLiteral("送货车牌"),
                  QStringLiteral("开单人员"), QStringLiteral("业务员"), QStringLiteral("收款方式"),
                  QStringLiteral("签回人员")})
                lists.insert(field, search.dropDown(field));
        } catch (const DbError&) {
            return;  // the drop-downs read the lists when they open
        }
        // The page waits for this thread before it goes, so it is alive here.
        QMetaObject::invokeMethod(
            page, [page, lists] { page->m_dropDowns = lists; }, Qt::QueuedConnection);
    });
    m_dropDownLoader->start();
}

QWidget* RecordsPage::buildFilters() {
    auto* box = new QGroupBox(QStringLiteral("送货单记录查询"), this);
    auto* grid = new QGridLayout(box);
    struct FilterBox {
        QString field;
        QString label;
        bool dropDown;
        bool calendar;
    };
    const QList<FilterBox> boxes = {
        {kQueryBox, QStringLiteral("智能查询"), false, false},
        {QStringLiteral("客户名称"), QStringLiteral("客户名称"), true, false},
        {QStringLiteral("状态"), QStringLiteral("状态"), true, false},
        {kFromBox, QStringLiteral("日期从"), false, true},
        {kToBox, QStringLiteral("日期到"), false, true},
        {QStringLiteral("送货车牌"), QStringLiteral("车牌"), true, false},
        {QStringLiteral("开单人员"), QStringLiteral("开单人"), true, false},
        {QStringLiteral("业务员"), QStringLiteral("业务员"), true, false},
        {QStringLiteral("收款方式"), QStringLiteral("付款方式"), true, false},
        {QStringLiteral("签回人员"), QStringLiteral("签回人"), true, false}};
    // Five boxes per grid row, each label left of its box. Box 6 lands in row 1, with its label in
    // column 2 and its box in column 3.
    for (int i = 0; i < boxes.size(); ++i) {
        const FilterBox& s = boxes[i];
        auto* label = new QLabel(s.label, box);
        m_boxLabels.insert(s.field, label);
        grid->addWidget(label, i / 5, (i % 5) * 2);
        grid->addWidget(addFilter(box, s.field, s.dropDown, s.calendar), i / 5, (i % 5) * 2 + 1);
    }
    // Enter in the start date box moves on to the end date box.
    connect(m_boxes.value(kFromBox), &QLineEdit::returnPressed, this,
            [this] { m_boxes.value(kToBox)->setFocus(); });
    return box;
}

QWidget* RecordsPage::addFilter(QWidget* parent, const QString& field, bool dropDown,
                                bool calendar) {
    auto* holder = new QWidget(parent);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* edit = new QLineEdit(holder);
    edit->setObjectName(field);
    row->addWidget(edit, 1);
    m_boxes.insert(field, edit);
    connect(edit, &QLineEdit::textChanged, this, &RecordsPage::scheduleFilter);
    // The free-text box has neither a list nor a calendar, so it gets no button.
    if (!dropDown && !calendar) return holder;

    auto* button = new QToolButton(holder);
    button->setArrowType(Qt::DownArrow);
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    button->setMenu(menu);
    row->addWidget(button);
    if (calendar) {
        auto* calendarWidget = new QCalendarWidget(menu);
        auto* action = new QWidgetAction(menu);
        action->setDefaultWidget(calendarWidget);
        menu->addAction(action);
        connect(menu, &QMenu::aboutToShow, this, [this, calendarWidget, edit, field] {
            const auto typed = RecordSearch::parseDate(edit->text());
            // The calendar opens at the typed day when the box parses, otherwise at that box's
            // default day.
            calendarWidget->setSelectedDate(
                typed ? *typed : (field == kFromBox ? m_calendarFrom : m_calendarTo));
        });
        connect(calendarWidget, &QCalendarWidget::clicked, this, [edit, menu](const QDate& d) {
            // Writing the text fires textChanged, which schedules the filter.
            edit->setText(RecordSearch::dateBoxText(d));
            menu->close();
        });
    } else {
        // The values already present in the notes, read when the list opens.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, edit, field] {
            // The menu is rebuilt each time it opens. It takes the background lists when present,
            // otherwise it reads the column now on the page's own connection.
            menu->clear();
            const QStringList values = m_dropDowns.contains(field)
                                           ? m_dropDowns.value(field)
                                           : RecordSearch(m_ctx.db).dropDown(field);
            for (const QString& v : values) {
                QAction* a = menu->addAction(v);
                // Picking a value sets the text, which schedules the filter like typing would.
                connect(a, &QAction::triggered, edit, [edit, v] { edit->setText(v); });
            }
        });
    }
    return holder;
}

void RecordsPage::setStartValues(const QDate& from, const QDate& to,
                                 const BasicLists::Snapshot& lists) {
    m_calendarFrom = from;
    m_calendarTo = to;
    m_lists = lists;
    // The line grid's pick lists: 单位 from its own list, 其它1 from 连接方式 and 其它2 from 颜色.
    m_lines->setPickList(QStringLiteral("单位"), lists.pick(QStringLiteral("单位")));
    m_lines->setPickList(QStringLiteral("其它1"), lists.pick(QStringLiteral("连接方式")));
    m_lines->setPickList(QStringLiteral("其它2"), lists.pick(QStringLiteral("颜色")));
}

void RecordsPage::applyScreenLabels() {
    const QSqlRecord labels = DataGrid::readScreenLabels(m_ctx.db);
    // These two captions are fixed; the loop below takes the others from the screen labels.
    m_records->setCaption(QStringLiteral("录入人员"), QStringLiteral("开单人员"));
    m_records->setCaption(QStringLiteral("录入时间"), QStringLiteral("开单时间"));
    for (const auto& [column, field] : kHeaderCaptions) {
        // Only 收款方式 falls back to a different text; every other field falls back to its own name.
        const QString fallback =
            column == QStringLiteral("收款方式") ? QStringLiteral("付款方式") : field;
        m_records->setCaption(field, labelText(labels, column, fallback));
    }
    m_boxLabels.value(QStringLiteral("送货车牌"))
        ->setText(labelText(labels, QStringLiteral("送货车牌"), QStringLiteral("车牌")));
    m_boxLabels.value(QStringLiteral("业务员"))
        ->setText(labelText(labels, QStringLiteral("业务员"), QStringLiteral("业务员")));
    m_boxLabels.value(QStringLiteral("收款方式"))
        ->setText(labelText(labels, QStringLiteral("收款方式"), QStringLiteral("付款方式")));
    m_lines->applyScreenLabels(labels,
                               {{QStringLiteral("商品编号"), QStringLiteral("产品编号/条码")},
                                {QStringLiteral("名称"), QStringLiteral("品名")},
                                {QStringLiteral("售价"), QStringLiteral("单价")}});
}

void RecordsPage::showLatest() {
    setListStatement(RecordSearch(m_ctx.db).latest());
}

void RecordsPage::showCustomer(const QString& name) {
    setListStatement(RecordSearch(m_ctx.db).ofCustomer(name));
}

void RecordsPage::reload() {
    // A listed statement is run again as it is, sort included; before any listing the latest notes
    // are shown.
    if (m_listed)
        m_model->refresh();
    else
        showLatest();
    loadDropDowns();
}

void RecordsPage::setListStatement(const ListStatement& s) {
    // A pending timer is stopped so typing that has not run yet cannot replace a statement set
    // directly, such as a customer's notes.
    m_debounce->stop();
    m_listed = true;
    m_base = s;
    // A new base starts unsorted; its sort field and indicator are cleared.
    m_sortField.clear();
    m_records->view()->horizontalHeader()->setSortIndicatorShown(false);
    m_model->setStatement(s);
}

void RecordsPage::scheduleFilter() {
    // Whichever box was typed in last decides. A keystroke in the product box after filter typing
    // runs only the product search.
    m_source = Source::Filter;
    m_debounce->start();
}

void RecordsPage::scheduleProducts() {
    m_source = Source::Products;
    m_debounce->start();
}

RecordFilter RecordsPage::currentFilter() const {
    RecordFilter f;
    f.query = m_boxes.value(kQueryBox)->text();
    f.customer = m_boxes.value(QStringLiteral("客户名称"))->text();
    f.status = m_boxes.value(QStringLiteral("状态"))->text();
    f.dateFrom = m_boxes.value(kFromBox)->text();
    f.dateTo = m_boxes.value(kToBox)->text();
    f.plate = m_boxes.value(QStringLiteral("送货车牌"))->text();
    f.issuer = m_boxes.value(QStringLiteral("开单人员"))->text();
    f.salesman = m_boxes.value(QStringLiteral("业务员"))->text();
    f.payment = m_boxes.value(QStringLiteral("收款方式"))->text();
    f.signer = m_boxes.value(QStringLiteral("签回人员"))->text();
    return f;
}

void RecordsPage::runQuery() {
    RecordSearch search(m_ctx.db);
    if (m_source == Source::Products) {
        // The product search replaces the list whatever the filter boxes hold.
        setListStatement(search.products(m_productBox->text()));
        return;
    }
    const auto s = search.filter(currentFilter());
    if (!s.ok()) {
        // The list keeps its last result; the message stands where the boxes are.
        m_message->setText(s.refusal().message);
        m_message->show();
        return;
    }
    // The message is hidden only when the filter is accepted.
    m_message->hide();
    setListStatement(*s);
}

void RecordsPage::onSort(const QString& field) {
    if (!RecordSearch::sortableColumns().contains(field)) return;
    // Clicking the same title flips the direction, and a new title starts descending. For example,
    // 日期 clicked twice gives DESC, then ASC.
    m_sortDescending = field == m_sortField ? !m_sortDescending : true;
    m_sortField = field;
    // Sorting starts from m_base each time, so sorts do not wrap one another. The statement goes
    // straight to the model, keeping the base and sort field.
    m_model->setStatement(m_base.sortedBy(field, m_sortDescending));
}

void RecordsPage::updateFooter() {
    // Until the totals of the whole result arrive, the footer keeps its previous values.
    if (!m_model->totalsKnown()) return;
    for (const QString& f :
         {QStringLiteral("总金额"), QStringLiteral("已收金额"), QStringLiteral("欠款金额")})
        m_records->setFooterValue(f, QString::number(m_model->sum(f), 'f', 2));
}

QString RecordsPage::focusedNumber() const {
    const int row = m_records->currentRow();
    if (row < 0) return {};
    return m_model->value(row, QStringLiteral("送货单号")).toString();
}

QString RecordsPage::currentNumber() const {
    return focusedNumber();
}

void RecordsPage::reloadLines() {
    ScreenAction::run(this, [&] {
        const QString number = focusedNumber();
        // Lines of another note start read-only, so edit mode never carries over to a different
        // note.
        if (number != m_linesOf) {
            // Another note's lines: read-only until "修改" again.
            m_linesEditable = false;
            m_lines->setEditable({});
        }
        m_linesOf = number;
        const ListStatement s = RecordSearch(m_ctx.db).lines(m_linesOf);
        // The lines are read again even for the same note, so after a refresh they show the stored
        // values.
        m_lineModel.setQuery(m_ctx.db.query(s.sql(), s.params));
    });
}

bool RecordsPage::eventFilter(QObject* watched, QEvent* event) {
    // Entering the record list ends line editing.
    if (watched == m_records->view() && event->type() == QEvent::FocusIn && m_linesEditable) {
        m_linesEditable = false;
        m_lines->setEditable({});
    }
    // The event is only watched, never swallowed.
    return QWidget::eventFilter(watched, event);
}

void RecordsPage::setPrintHandler(std::function<void(const QString&)> handler) {
    m_print = std::move(handler);
    // The button is enabled exactly when a handler is set; an empty handler disables it.
    m_printButton->setEnabled(bool(m_print));
}

void RecordsPage::changeStatus(const QString& status) {
    ScreenAction::run(this, [&] {
        const QString number = currentNumber();
        // Does nothing when no row is current.
        if (number.isEmpty()) return;
        const Result r =
            StatusWorkflow(m_ctx.db, m_ctx.session, m_ctx.clock).setStatus(number, status);
        // On refusal the message shows and the list is not reloaded.
        if (!r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        reload();
        emit notesChanged();
    });
}

void RecordsPage::deleteCurrent() {
    ScreenAction::run(this, [&] {
        const QString number = currentNumber();
        if (number.isEmpty()) return;
        StatusWorkflow flow(m_ctx.db, m_ctx.session, m_ctx.clock);
        // Checked before asking, so no question is asked about a note that cannot go. deleteNote
        // can still refuse after the answer.
        if (Result r = flow.canDelete(number); !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        if (!MessageBoxes::ask(this, StatusWorkflow::deleteQuestion(), QStringLiteral("提示信息")))
            return;
        if (Result r = flow.deleteNote(number); !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        reload();
        emit notesChanged();
    });
}

void RecordsPage::copyCurrent() {
    ScreenAction::run(this, [&] {
        const QString number = currentNumber();
        if (number.isEmpty()) return;
        if (!MessageBoxes::ask(this, NoteEditor::copyQuestion(), QStringLiteral("信息"))) return;
        // The number comes from m_numberSource when one is set, else an empty string is passed.
        const QString typed = m_numberSource ? m_numberSource() : QString();
        const auto c = NoteEditor(m_ctx.db, m_ctx.session, m_ctx.clock).copy(number, typed);
        if (!c.ok()) {
            MessageBoxes::show(this, c.refusal());
            return;
        }
        // noteCopied goes out before the list reloads.
        emit noteCopied(c->number, c->nextNumber);
        reload();
        emit notesChanged();
        MessageBoxes::info(this, NoteEditor::copiedMessage());
    });
}

void RecordsPage::modifyCurrent() {
    ScreenAction::run(this, [&] {
        const QString number = currentNumber();
        if (number.isEmpty()) return;
        NoteEditDialog dialog(m_ctx, number, m_lists, this);
        dialog.exec();
        // The list reloads after the dialog whatever happened; notesChanged goes out only when the
        // dialog reports a change.
        reload();
        if (dialog.changed()) emit notesChanged();
    });
}

void RecordsPage::openBatch() {
    // The dialog is made once and reused, so batchDone is connected only once.
    if (!m_batch) {
        m_batch = new BatchDialog(m_ctx, this);
        connect(m_batch, &BatchDialog::batchDone, this, [this] {
            reload();
            emit notesChanged();
        });
    }
    m_batch->exec();
}

void RecordsPage::editLines() {
    ScreenAction::run(this, [&] {
        if (m_linesOf.isEmpty()) return;
        NoteEditor editor(m_ctx.db, m_ctx.session, m_ctx.clock);
        // Editing is allowed only when NoteEditor::requireUnprinted accepts the note.
        if (Result r = editor.requireUnprinted(m_linesOf, NoteEditor::lineEditRefusal()); !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        m_linesEditable = true;
        m_lines->setEditable(NoteEditor::lineFields());
        if (m_lines->rowCount() > 0) {
            // With no current line, std::max puts the cursor on the first one, and the view then
            // opens that cell's editor.
            m_lines->setCurrent(std::max(0, m_lines->currentRow()), m_lines->currentField());
            m_lines->view()->setFocus();
            m_lines->view()->edit(m_lines->view()->currentIndex());
        }
    });
}

void RecordsPage::deleteLine() {
    ScreenAction::run(this, [&] {
        if (m_linesOf.isEmpty()) return;
        NoteEditor editor(m_ctx.db, m_ctx.session, m_ctx.clock);
        if (Result r = editor.requireUnprinted(m_linesOf, NoteEditor::tabLineDeleteRefusal());
            !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        // Does nothing when no line is current.
        const int row = m_lines->currentRow();
        if (row < 0) return;
        m_linesEditable = true;
        m_lines->setEditable(NoteEditor::lineFields());
        if (!MessageBoxes::ask(this, QStringLiteral("您真的要删除这个商品吗?"),
                               QStringLiteral("信息")))
            return;
        const qint64 sid = m_lineModel.record(row).value(QStringLiteral("sid")).toLongLong();
        if (Result r = editor.deleteLine(m_linesOf, sid, NoteEditor::tabLineDeleteRefusal());
            !r.ok()) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        reloadLines();
        // The cursor stays on the same row, or on the new last row. Deleting row 2 of three leaves
        // two rows, so row 1 becomes current.
        m_lines->setCurrent(std::min(row, m_lines->rowCount() - 1));
    });
}

}  // namespace dd
