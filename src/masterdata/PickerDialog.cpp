/*
 * A ticking picker over a PickList. PickListModel shows the list's query with a check box in the
 * 选择 column. PickerDialog turns clicks, Space, Enter, "全选"/"反选" and the search box into tick
 * writes on the PickList, then reads the rows again. With a master Config, a second grid above
 * lists the masters that match the search. Its current row goes to master->select before the rows
 * below are read with an empty search. done clears the list's ticks however the dialog closes.
 */
#include "PickerDialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QSqlRecord>
#include <QTableView>
#include <QVBoxLayout>

#include "data/DbError.h"
#include "masterdata/PickList.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"

namespace dd {

namespace {

const QString kTick = QStringLiteral("选择");
const QString kKey = QStringLiteral("rk");

// The tick column comes first when requested, captioned 选择 and 44 wide. An empty caption or a
// width of 0 or less leaves the grid's default.
void applyColumns(DataGrid* grid, const QList<PickerDialog::Column>& columns, bool tick) {
    QStringList fields;
    if (tick) fields << kTick;
    for (const PickerDialog::Column& c : columns)
        fields << c.field;
    grid->setColumns(fields);
    if (tick) {
        grid->setCaption(kTick, kTick);
        grid->setColumnWidth(kTick, 44);
    }
    for (const PickerDialog::Column& c : columns) {
        if (!c.caption.isEmpty()) grid->setCaption(c.field, c.caption);
        if (c.width > 0) grid->setColumnWidth(c.field, c.width);
    }
}

}  // namespace

void PickListModel::reload(QSqlQuery&& query) {
    beginResetModel();
    // m_shown holds the ticks toggled since the last read; clearing it lets the new query's 选择
    // value count again.
    m_shown.clear();
    setQuery(std::move(query));
    endResetModel();
}

QVariant PickListModel::data(const QModelIndex& index, int role) const {
    if (index.isValid() && index.column() == record().indexOf(kTick)) {
        // The 选择 column shows only a check box: its 0/1 text is hidden, and isTicked gives the
        // state.
        if (role == Qt::CheckStateRole) return isTicked(index.row()) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole || role == Qt::EditRole) return QVariant();
    }
    return QSqlQueryModel::data(index, role);
}

QString PickListModel::key(int row) const {
    const int column = record().indexOf(kKey);
    if (row < 0 || column < 0) return {};
    return QSqlQueryModel::data(index(row, column)).toString();
}

bool PickListModel::isTicked(int row) const {
    const auto it = m_shown.constFind(row);
    // A tick toggled since the last reload overrides the query's value, so the change shows
    // without rereading.
    if (it != m_shown.cend()) return *it;
    return QSqlQueryModel::data(index(row, record().indexOf(kTick))).toInt() != 0;
}

// Changes only what the model shows; toggleRow makes the database write before calling this.
void PickListModel::setTickShown(int row, bool ticked) {
    m_shown.insert(row, ticked);
    const QModelIndex i = index(row, record().indexOf(kTick));
    emit dataChanged(i, i, {Qt::CheckStateRole});
}

PickerDialog::PickerDialog(AppContext& ctx, PickList& list, Config config, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_list(list), m_config(std::move(config)) {
    setWindowTitle(m_config.title);
    buildUi();
    resize(m_config.master ? QSize(900, 620) : QSize(760, 560));
    // The masters are read first, because selectMaster then reads the rows below.
    if (m_config.master)
        reloadMaster();
    else
        reload();
}

PickerDialog::~PickerDialog() = default;

void PickerDialog::buildUi() {
    auto* layout = new QVBoxLayout(this);
    auto* searchRow = new QHBoxLayout;
    auto* label = new QLabel(m_config.searchLabel, this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("pickerSearch"));
    label->setBuddy(m_search);
    searchRow->addWidget(label);
    searchRow->addWidget(m_search, 1);
    layout->addLayout(searchRow);

    m_model = new PickListModel(this);
    m_grid = new DataGrid(this);
    m_grid->setModel(m_model);
    applyColumns(m_grid, m_config.columns, true);
    // Cells are editable only when there are both editable fields and a writer. The writer gets
    // the row's rk key, and its result decides whether the grid keeps the value.
    if (!m_config.editable.isEmpty() && m_config.writer) {
        m_grid->setEditable(m_config.editable);
        m_grid->setCellWriter([this](int row, const QString& field, const QVariant& value) {
            bool ok = false;
            ScreenAction::run(this, [&] {
                const Result r = m_config.writer(m_model->key(row), field, value);
                if (!r)
                    MessageBoxes::show(this, r.refusal());
                else
                    ok = true;
            });
            return ok;
        });
        // Each accepted edit rereads the rows, which also clears m_shown.
        connect(m_grid, &DataGrid::cellEdited, this, [this] { reload(); });
    }
    connect(m_grid->view(), &QTableView::clicked, this, [this](const QModelIndex& index) {
        // A click on the 选择 column toggles the tick; a click elsewhere only moves the current
        // cell.
        if (m_grid->fieldOf(index.column()) == kTick) toggleRow(index.row());
    });
    m_grid->view()->installEventFilter(this);
    m_search->installEventFilter(this);

    if (m_config.master) {
        auto* splitter = new QSplitter(Qt::Vertical, this);
        m_masterModel = new QSqlQueryModel(this);
        m_masterGrid = new DataGrid(splitter);
        m_masterGrid->setModel(m_masterModel);
        applyColumns(m_masterGrid, m_config.master->columns, false);
        connect(m_masterGrid, &DataGrid::currentRowChanged, this,
                [this](int row) { selectMaster(row); });
        m_masterGrid->view()->installEventFilter(this);
        splitter->addWidget(m_masterGrid);
        // Moving the grid into the splitter puts it under the master grid, with stretch 1:2.
        m_grid->setParent(splitter);
        splitter->addWidget(m_grid);
        splitter->setStretchFactor(0, 1);
        splitter->setStretchFactor(1, 2);
        layout->addWidget(splitter, 1);
    } else {
        layout->addWidget(m_grid, 1);
    }

    m_buttons = new QHBoxLayout;
    m_toggle = new QPushButton(QStringLiteral("全选"), this);
    m_toggle->setAutoDefault(false);
    connect(m_toggle, &QPushButton::clicked, this, [this] { toggleAll(); });
    m_buttons->addWidget(m_toggle);
    m_buttons->addStretch(1);
    m_confirm = new QPushButton(QStringLiteral("确定&T"), this);
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    auto* close = new QPushButton(QStringLiteral("关闭&X"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    m_buttons->addWidget(m_confirm);
    m_buttons->addWidget(close);
    layout->addLayout(m_buttons);

    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { search(text); });
    m_search->setFocus();
}

QPushButton* PickerDialog::addButton(const QString& text, std::function<void()> action) {
    auto* b = new QPushButton(text, this);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, action = std::move(action)] {
        ScreenAction::run(this, action);
        // The rows are read again even when the action failed.
        reload();
    });
    // After "全选" and the stretch, before "确定&T".
    m_buttons->insertWidget(2 + m_extraButtons++, b);
    return b;
}

QString PickerDialog::listSearch() const {
    // With a master list the search box looks for masters; the rows below are all shown.
    return m_config.master ? QString() : m_search->text();
}

void PickerDialog::reload() {
    ScreenAction::run(this, [this] { m_model->reload(m_list.list(listSearch())); });
    if (m_grid->currentRow() < 0 && m_model->rowCount() > 0) m_grid->setCurrent(0);
}

void PickerDialog::reloadMaster() {
    ScreenAction::run(this,
                      [this] { m_masterModel->setQuery(m_config.master->list(m_search->text())); });
    // After each read the first master becomes current. selectMaster still runs when there are
    // none, with row -1.
    if (m_masterModel->rowCount() > 0) m_masterGrid->setCurrent(0);
    selectMaster(m_masterGrid->currentRow());
}

void PickerDialog::selectMaster(int row) {
    if (!m_config.master) return;
    const QString key =
        row < 0 ? QString() : m_masterGrid->value(row, m_config.master->keyField).toString();
    m_config.master->select(key);
    reload();
}

void PickerDialog::search(const QString& text) {
    Q_UNUSED(text);
    if (m_config.master)
        reloadMaster();
    else
        reload();
    // A new search starts with "全选".
    m_selectAll = true;
    m_toggle->setText(QStringLiteral("全选"));
}

void PickerDialog::toggleRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    const QString key = m_model->key(row);
    // A row without a key cannot be ticked.
    if (key.isEmpty()) return;
    const bool ticked = !m_model->isTicked(row);
    // The shown state changes only after the database write has completed.
    if (ScreenAction::run(this, [&] { m_list.setTicked(key, ticked); }))
        m_model->setTickShown(row, ticked);
}

void PickerDialog::toggleAll() {
    const bool tick = m_selectAll;
    // listSearch makes the action cover every row below when there is a master list. m_selectAll
    // and the button text flip only when the write succeeds.
    if (!ScreenAction::run(this, [&] { m_list.tickMatching(listSearch(), tick); })) return;
    m_selectAll = !tick;
    m_toggle->setText(m_selectAll ? QStringLiteral("全选") : QStringLiteral("反选"));
    reload();
}

bool PickerDialog::confirm() {
    bool ok = false;
    ScreenAction::run(this, [&] {
        const Outcome<QString> r = m_config.confirm();
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        ok = true;
        // The added callback runs only after an accepted confirm, and r.value() is the text shown
        // to the user.
        if (m_config.added) m_config.added();
        reload();
        m_selectAll = true;
        m_toggle->setText(QStringLiteral("全选"));
        MessageBoxes::info(this, r.value());
    });
    // Runs outside the lambda, once the message box has closed, and moves to the first master
    // again.
    if (m_config.master && ok) reloadMaster();
    m_search->setFocus();
    // The search text is selected, so the next code typed replaces it.
    m_search->selectAll();
    return ok;
}

// Every way of closing passes through done, so the ticks are cleared here.
void PickerDialog::done(int result) {
    // Ticks live as long as the dialog; none are left behind for the next opening.
    try {
        m_list.clearTicks();
    } catch (const DbError&) {
        // The connection may be gone; leftover ticks belong to no one.
    }
    QDialog::done(result);
}

bool PickerDialog::isEditableField(const QString& field) const {
    return m_config.editable.contains(field) && m_config.writer;
}

bool PickerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier counts as plain, so keypad Enter behaves like Return.
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == m_search && plain) {
        if (enter) {
            if (m_model->rowCount() == 1 && !m_config.master) {
                // A scanned or typed code that leaves one row: tick it and wait for the next.
                if (!m_model->isTicked(0)) toggleRow(0);
                m_search->selectAll();
            } else {
                (m_config.master ? m_masterGrid : m_grid)->setFocus();
            }
            return true;
        }
        if (key->key() == Qt::Key_Down) {
            (m_config.master ? m_masterGrid : m_grid)->setFocus();
            return true;
        }
    }
    // Enter on the master grid moves down to the rows, selecting the first row when none is
    // current.
    if (m_masterGrid && watched == m_masterGrid->view() && plain && enter) {
        m_grid->setFocus();
        if (m_grid->currentRow() < 0) m_grid->setCurrent(0);
        return true;
    }
    if (watched == m_grid->view() && plain) {
        const int row = m_grid->currentRow();
        const bool editable = isEditableField(m_grid->currentField());
        // On an editable cell, Space is left to the grid for typing.
        if (key->key() == Qt::Key_Space && !editable) {
            toggleRow(row);
            return true;
        }
        // Enter ticks and moves down only when no field is editable; otherwise the grid's editing
        // handles Enter.
        if (enter && m_config.editable.isEmpty()) {
            toggleRow(row);
            if (row + 1 < m_grid->rowCount()) m_grid->setCurrent(row + 1, m_grid->currentField());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace dd
