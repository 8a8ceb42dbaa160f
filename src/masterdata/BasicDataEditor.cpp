/*
 * Shows two grids side by side: the kinds of basic list on the left and the entries of the
 * selected kind on the right, both read through BasicLists. Choosing a kind reloads the entries;
 * currentZid gives that kind's rk key, or -1 when none is selected. Writes happen as a cell is
 * left, through each grid's cell writer, and entry writes and deletions emit changed(). A row
 * appended in EditableListModel has an empty key until its first write inserts it. The event
 * filter and the Esc handler move keys between the two grids and the enclosing dialog.
 */
#include "BasicDataEditor.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "data/DbError.h"
#include "masterdata/BasicLists.h"
#include "masterdata/EditableListModel.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"

namespace dd {

namespace {

const QString kKind = QStringLiteral("资料类别");
const QString kName = QStringLiteral("名称");

}  // namespace

BasicDataEditor::BasicDataEditor(AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_kindsModel = new QSqlQueryModel(this);
    m_kinds = new DataGrid(splitter);
    m_kinds->setObjectName(QStringLiteral("basicKinds"));
    m_kinds->setModel(m_kindsModel);
    m_kinds->setColumns({kKind});
    m_kinds->setCaption(kKind, QStringLiteral("项目"));
    m_kinds->setColumnWidth(kKind, 140);
    // A kind is renamed by the row's rk value, not by its visible text. The writer returns whether
    // the rename was written.
    m_kinds->setCellWriter([this](int row, const QString&, const QVariant& value) {
        bool ok = false;
        ScreenAction::run(this, [&] {
            const Result r = BasicLists(m_ctx.db).renameKind(
                m_kinds->value(row, QStringLiteral("rk")).toLongLong(), value.toString());
            if (!r)
                MessageBoxes::show(this, r.refusal());
            else
                ok = true;
        });
        return ok;
    });
    // After a kind edit the whole editor is reloaded, so the kinds grid shows the stored name and
    // the entries follow it.
    connect(m_kinds, &DataGrid::cellEdited, this, [this] { reload(); });
    connect(m_kinds, &DataGrid::currentRowChanged, this, [this] { reloadEntries(); });
    splitter->addWidget(m_kinds);

    m_entriesModel = new EditableListModel(this);
    m_entries = new DataGrid(splitter);
    m_entries->setObjectName(QStringLiteral("basicEntries"));
    m_entries->setModel(m_entriesModel);
    m_entries->setColumns({kName});
    m_entries->setColumnWidth(kName, 240);
    m_entries->setEditable({kName});
    m_entries->setAppendOnLastRow(true);
    // An empty key marks a row appended but not stored yet: it is inserted under the current kind.
    // Any other row is renamed by its key. The result stays done() unless the add or the rename
    // refuses.
    m_entries->setCellWriter([this](int row, const QString&, const QVariant& value) {
        bool ok = false;
        ScreenAction::run(this, [&] {
            BasicLists lists(m_ctx.db);
            const QString key = m_entriesModel->key(row);
            Result r = done();
            if (key.isEmpty()) {
                const Outcome<qint64> added = lists.addEntry(currentZid(), value.toString());
                if (!added) r = added.refusal();
            } else {
                r = lists.renameEntry(key.toLongLong(), value.toString());
            }
            if (!r)
                MessageBoxes::show(this, r.refusal());
            else
                ok = true;
        });
        if (!ok) return false;
        // Shown as written until the list is read again: Enter past it opens a new entry
        // instead of taking this one for an empty one.
        m_entriesModel->setPending(row, kName, value);
        emit changed();
        return ok;
    });
    connect(m_entries, &DataGrid::cellEdited, this, [this](int row) {
        // Read again (a new entry now has its key). When Enter already went on to a new entry,
        // the operator goes on typing there.
        const int current = m_entries->currentRow();
        // goingOn is worked out before reloadEntries, because it depends on the current row as it
        // was when the edit finished.
        const bool goingOn = current != row && m_entriesModel->isAppended(current);
        reloadEntries();
        if (goingOn)
            addEntry();
        else
            m_entries->setCurrent(row);
    });
    connect(m_entries, &DataGrid::appendRowRequested, this, [this] { addEntry(); });
    // Esc drops a new entry not written yet (one refused, or never typed); on a written one it
    // is the window's Esc.
    connect(m_entries, &DataGrid::escapePressed, this, [this] {
        // When discardAppended takes the row out, the cursor moves to the same index or to the new
        // last row, and the dialog stays open. Otherwise Esc rejects the enclosing window, but
        // only when that window is a QDialog.
        const int row = m_entries->currentRow();
        if (row >= 0 && m_entriesModel->discardAppended(row)) {
            if (m_entriesModel->rowCount() > 0)
                m_entries->setCurrent(std::min(row, m_entriesModel->rowCount() - 1), kName);
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->reject();
    });
    m_entries->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_entries->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) {
                QMenu menu(this);
                menu.addAction(QStringLiteral("增加"), this, [this] { addEntry(); });
                menu.addAction(QStringLiteral("修改"), this, [this] { editEntry(); });
                menu.addAction(QStringLiteral("删除"), this, [this] { deleteEntry(); });
                // The signal gives the position in viewport coordinates, so it is mapped from the
                // viewport to place the menu at the click.
                menu.exec(m_entries->view()->viewport()->mapToGlobal(pos));
            });
    splitter->addWidget(m_entries);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    // The buttons are not auto-default, so Enter in a dialog never presses whichever button last
    // had focus. Each button is kept in m_buttons so it can be found by its text.
    auto button = [&](const QString& text, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        m_buttons << b;
    };
    button(QStringLiteral("增加选择项&A"), [this] { addEntry(); });
    // 修改 edits a kind only while the kinds grid has focus; otherwise it edits the current entry.
    button(QStringLiteral("修改&E"), [this] {
        if (m_kinds->view()->hasFocus())
            editKind();
        else
            editEntry();
    });
    button(QStringLiteral("删除&D"), [this] { deleteEntry(); });
    button(QStringLiteral("保存&S"), [this] { save(); });
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_kinds->view()->installEventFilter(this);
    m_entries->view()->installEventFilter(this);
    // Focus given to the editor goes to the kinds grid. reload() then picks the first kind and
    // loads its entries.
    setFocusProxy(m_kinds);
    reload();
}

BasicDataEditor::~BasicDataEditor() = default;

// Matches the exact caption, mnemonic included, for example "保存&S". Returns nullptr when no button
// matches.
QPushButton* BasicDataEditor::button(const QString& text) const {
    for (QPushButton* b : m_buttons)
        if (b->text() == text) return b;
    return nullptr;
}

void BasicDataEditor::reload() {
    // The kind row is kept across a reload and clamped to the new last row; with no current row it
    // starts at 0. Example: row 5 with 3 kinds left selects row 2.
    const int row = std::max(0, m_kinds->currentRow());
    ScreenAction::run(this, [this] { m_kindsModel->setQuery(BasicLists(m_ctx.db).kinds()); });
    if (m_kindsModel->rowCount() > 0)
        m_kinds->setCurrent(std::min(row, m_kindsModel->rowCount() - 1));
    reloadEntries();
}

void BasicDataEditor::reloadEntries() {
    const qint64 zid = currentZid();
    ScreenAction::run(this, [&] { m_entriesModel->reload(BasicLists(m_ctx.db).entries(zid)); });
}

qint64 BasicDataEditor::currentZid() const {
    const int row = m_kinds->currentRow();
    return row < 0 ? -1 : m_kinds->value(row, QStringLiteral("rk")).toLongLong();
}

QString BasicDataEditor::currentKind() const {
    const int row = m_kinds->currentRow();
    return row < 0 ? QString() : m_kinds->value(row, kKind).toString();
}

// Returns false, leaving the selection as it was, when no kind has exactly this text.
bool BasicDataEditor::selectKind(const QString& kind) {
    for (int r = 0; r < m_kindsModel->rowCount(); ++r)
        if (m_kinds->value(r, kKind).toString() == kind) {
            m_kinds->setCurrent(r);
            reloadEntries();
            return true;
        }
    return false;
}

// Pushes any open editor through its cell writer, so text still being typed is written before the
// action that follows.
void BasicDataEditor::commitEditors() {
    m_kinds->commitEditor();
    m_entries->commitEditor();
}

void BasicDataEditor::addEntry() {
    commitEditors();
    // With no kind selected there is nothing to add the entry under.
    if (currentZid() < 0) return;
    // An entry appended and still empty is where the next one is typed.
    const int current = m_entries->currentRow();
    // Example: asking for a new entry while on an empty appended row reuses that row instead of
    // stacking a second empty one.
    const int row = current >= 0 && m_entriesModel->isAppended(current) &&
                            m_entriesModel->value(current, kName).toString().isEmpty()
                        ? current
                        : m_entriesModel->appendRow();
    m_entries->setCurrent(row, kName);
    m_entries->view()->setFocus();
    // Opened once the key that asked for the entry is done (the grid is still closing the
    // editor it came from).
    QTimer::singleShot(0, m_entries, [grid = m_entries] {
        // The lambda captures the grid and uses it as the timer's context, so the call is dropped
        // if the grid is gone before the timer fires.
        if (!grid->isEditing()) grid->view()->edit(grid->view()->currentIndex());
    });
}

void BasicDataEditor::editEntry() {
    // With no current row the first entry is chosen; an empty list does nothing.
    if (m_entries->currentRow() < 0) {
        if (m_entriesModel->rowCount() == 0) return;
        m_entries->setCurrent(0);
    }
    m_entries->view()->setFocus();
    if (!m_entries->isEditing()) m_entries->view()->edit(m_entries->view()->currentIndex());
}

void BasicDataEditor::editKind() {
    // The kinds grid becomes editable only here, and nothing shown here turns that off again.
    m_kinds->setEditable({kKind});
    m_kinds->view()->setFocus();
    m_kinds->view()->edit(m_kinds->view()->currentIndex());
}

void BasicDataEditor::deleteEntry() {
    const int row = m_entries->currentRow();
    if (row < 0) return;
    // An appended row that was never written is simply dropped, with no database call and no
    // changed().
    if (m_entriesModel->discardAppended(row)) return;
    const QString key = m_entriesModel->key(row);
    // changed() is emitted only when ScreenAction::run reports success, but the list is read again
    // either way and the cursor kept in range.
    if (ScreenAction::run(this, [&] { BasicLists(m_ctx.db).removeEntry(key.toLongLong()); }))
        emit changed();
    reloadEntries();
    if (m_entriesModel->rowCount() > 0)
        m_entries->setCurrent(std::min(row, m_entriesModel->rowCount() - 1));
}

void BasicDataEditor::save() {
    commitEditors();
    // What was typed is written as each cell is left; what remains is to say so.
    MessageBoxes::info(this, QStringLiteral("资料已保存!"));
}

// Only unmodified keys are taken, so Shift or Ctrl with an arrow keeps its usual grid meaning.
// Every other event goes on to QWidget's filter.
bool BasicDataEditor::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Keys reach the views only outside an open cell editor.
        if (watched == m_kinds->view() && (enter || key->key() == Qt::Key_Right) &&
            key->modifiers() == Qt::NoModifier) {
            // From a kind to its entries.
            m_entries->view()->setFocus();
            // Landing on the entries with no current row selects the first one, so the keys that
            // follow have a row to act on.
            if (m_entries->currentRow() < 0 && m_entriesModel->rowCount() > 0)
                m_entries->setCurrent(0);
            return true;
        }
        if (watched == m_entries->view() && key->key() == Qt::Key_Left &&
            key->modifiers() == Qt::NoModifier) {
            m_kinds->view()->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace dd
