/*
 * Lists the notes that match the 智能查询 text in a sortable grid with a tick column, keeps the ticks
 * through a StatusWorkflow, and applies the status or deletion chosen in the radio group to the
 * ticked notes. The list statement m_base is rebuilt on each show, and again 120 ms after the last
 * keystroke in the search box. Header clicks re-sort that same statement, so the filter stays in
 * place. Single ticks are written through the workflow and mirrored into the model row. 全选/反选 and
 * 批处理&P refresh the model from the database, and the ticks are cleared when the dialog is
 * destroyed.
 */
#include "BatchDialog.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "RecordListModel.h"
#include "StatusWorkflow.h"
#include "core/NoteStatus.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"

namespace dd {

BatchDialog::BatchDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_flow(std::make_unique<StatusWorkflow>(ctx.db, ctx.session, ctx.clock)) {
    setWindowTitle(QStringLiteral("批量处理"));
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("智能查询："), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("batchSearch"));
    top->addWidget(m_search, 1);
    m_select = new QPushButton(QStringLiteral("全选"), this);
    m_select->setObjectName(QStringLiteral("selectAll"));
    top->addWidget(m_select);
    layout->addLayout(top);

    m_model = new RecordListModel(ctx.db.url(), this);
    // The tick column is the model's check field; toggleTick and selectOrInvert are what change
    // its values.
    m_model->setCheckField(QStringLiteral("选择"));
    m_grid = new DataGrid(this);
    m_grid->setObjectName(QStringLiteral("batchGrid"));
    m_grid->setModel(m_model);
    m_grid->setColumns({QStringLiteral("选择"), QStringLiteral("状态"), QStringLiteral("日期"),
                        QStringLiteral("送货单号"), QStringLiteral("客户名称"),
                        QStringLiteral("收款方式"), QStringLiteral("发货方式"),
                        QStringLiteral("备注")});
    m_grid->setCaption(QStringLiteral("日期"), QStringLiteral("送货日期"));
    m_grid->setRowColour([this](int row) {
        // Each row's colour comes from its 状态 text through StatusWorkflow::colourOf.
        return StatusWorkflow::colourOf(m_model->value(row, QStringLiteral("状态")).toString());
    });
    m_grid->setSortHandler([this](const QString& field, Qt::SortOrder) {
        // The tick column never sorts. Clicking the column already sorted flips the direction, and
        // any other column starts descending: 日期 clicked twice gives descending, then ascending.
        // The sort is always built from m_base, so the search filter is kept.
        if (field == QStringLiteral("选择")) return;
        m_sortDescending = field == m_sortField ? !m_sortDescending : true;
        m_sortField = field;
        m_model->setStatement(m_base.sortedBy(field, m_sortDescending), false);
    });
    connect(m_grid, &DataGrid::sortRequested, this, [this](const QString& field) {
        QHeaderView* header = m_grid->view()->horizontalHeader();
        // The indicator follows m_sortDescending and is hidden for the tick column.
        header->setSortIndicatorShown(field != QStringLiteral("选择"));
        header->setSortIndicator(m_grid->columnOf(field),
                                 m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    });
    connect(m_grid->view(), &QTableView::clicked, this, [this](const QModelIndex& index) {
        // One click on a 选择 cell toggles that row's tick; clicks on other columns only move the
        // selection.
        if (m_grid->fieldOf(index.column()) == QStringLiteral("选择")) toggleTick(index.row());
    });
    layout->addWidget(m_grid, 1);

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    status->addWidget(new QLabel(QStringLiteral("  点击栏目标题可以排序"), status));
    status->addWidget(new QLabel(QStringLiteral("删除说明：未打印状态送货单才能删除，"
                                                "其它状态送货单需先修改为未打印再删除！"),
                                 status),
                      1);
    layout->addWidget(status);

    auto* bottom = new QHBoxLayout;
    auto* group = new QGroupBox(QStringLiteral("状态"), this);
    auto* radios = new QGridLayout(group);
    m_items = new QButtonGroup(this);
    // Deletion is the last radio, after every note status, and each button's id is its index in
    // items.
    const QStringList items = NoteStatus::all() << StatusWorkflow::deleteItem();
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i], group);
        m_items->addButton(r, i);
        // The radios go four to a row, so the sixth item (i = 5) lands in row 1, column 1.
        radios->addWidget(r, i / 4, i % 4);
    }
    bottom->addWidget(group, 1);
    auto* run = new QPushButton(QStringLiteral("批处理&P"), this);
    auto* close = new QPushButton(QStringLiteral("关闭&X"), this);
    bottom->addWidget(run);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    m_debounce = new QTimer(this);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(120);
    connect(m_debounce, &QTimer::timeout, this, &BatchDialog::reopen);
    // Each textChanged restarts the single-shot timer, so typing several keys quickly reopens the
    // list only once, 120 ms after the last key.
    connect(m_search, &QLineEdit::textChanged, m_debounce, qOverload<>(&QTimer::start));
    connect(m_select, &QPushButton::clicked, this, &BatchDialog::selectOrInvert);
    connect(run, &QPushButton::clicked, this, &BatchDialog::runBatch);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

BatchDialog::~BatchDialog() {
    // Ticks live as long as this screen (the program's run); none are left behind for later.
    try {
        m_flow->clearTicks();
    } catch (const DbError&) {
        // The connection may already be gone at shutdown; leftover ticks belong to no one.
    }
}

void BatchDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The list is reopened on every show, so a dialog shown again lists the notes as they are at
    // that moment.
    reopen();
}

void BatchDialog::reopen() {
    ScreenAction::run(this, [&] {
        // Stopping a pending debounce keeps a reopen from showEvent from being followed by a
        // second one.
        m_debounce->stop();
        m_base = m_flow->batchList(m_search->text());
        // Clearing the sort field makes the next header click start descending on the new
        // statement.
        m_sortField.clear();
        m_grid->view()->horizontalHeader()->setSortIndicatorShown(false);
        m_model->setStatement(m_base, false);
    });
}

void BatchDialog::toggleTick(int row) {
    ScreenAction::run(this, [&] {
        const QString number = m_model->value(row, QStringLiteral("送货单号")).toString();
        // A row without a 送货单号 is left as it is and not ticked.
        if (number.isEmpty()) return;
        const bool ticked = !m_model->value(row, QStringLiteral("选择")).toBool();
        m_flow->setTicked(number, ticked);
        // The new tick is also set in the model's row, so it shows at once without reopening the
        // list.
        m_model->setLocalValue(row, QStringLiteral("选择"), ticked ? 1 : 0);
    });
}

void BatchDialog::selectOrInvert() {
    ScreenAction::run(this, [&] {
        // The button's caption holds the mode. 全选 passes true and switches the caption to 反选; the
        // next click passes false and switches it back.
        const bool selectAll = m_select->text() == QStringLiteral("全选");
        m_flow->tickMatching(m_search->text(), selectAll);
        m_select->setText(selectAll ? QStringLiteral("反选") : QStringLiteral("全选"));
        m_model->refresh();
    });
}

void BatchDialog::runBatch() {
    ScreenAction::run(this, [&] {
        QAbstractButton* chosen = m_items->checkedButton();
        // If no radio is checked, an empty item text is passed to the workflow.
        const auto r = m_flow->runBatch(chosen ? chosen->text() : QString());
        if (!r.ok()) MessageBoxes::show(this, r.refusal());
        // The list is refreshed and batchDone is emitted whether the batch ran or was refused.
        m_model->refresh();
        emit batchDone();
    });
}

}  // namespace dd
