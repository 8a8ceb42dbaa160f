#include "DataGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "data/Database.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenMemory.h"

namespace dd {

namespace {

// The first rows a column is fitted to when no width is set for it.
constexpr int kMeasuredRows = 200;

bool isNumberType(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            return true;
        default:
            return false;
    }
}

// A cell's value as the editor shows it: numbers in their plain form, never with an exponent for
// the sizes a delivery note has.
QString editText(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// A number typed into a cell, for the sane-bound question.
std::optional<double> typedNumber(const QString& text) {
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

bool isModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

bool isPrintable(const QKeyEvent* e) {
    const QString t = e->text();
    return !t.isEmpty() && t.at(0).isPrint() &&
           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

// The rows in title-click order. Sorting happens once per click (and again after a reload), never
// while the user types: a row being edited never jumps away under the cursor.
class DataGridSorter : public QSortFilterProxyModel {
public:
    explicit DataGridSorter(QObject* parent) : QSortFilterProxyModel(parent) {
        setDynamicSortFilter(false);
        m_collator.setNumericMode(true);
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    }

    void sortRows(int column, Qt::SortOrder order) {
        QAbstractItemModel* source = sourceModel();
        if (!source || column < 0) return;
        const int rows = source->rowCount();
        m_empty.assign(size_t(rows), false);
        m_numbers.assign(size_t(rows), 0.0);
        m_keys.clear();
        std::vector<QString> texts;
        texts.resize(size_t(rows));
        m_numeric = true;
        for (int r = 0; r < rows; ++r) {
            const QVariant v = source->index(r, column).data(Qt::DisplayRole);
            const QString t = v.isNull() ? QString() : v.toString().trimmed();
            m_empty[size_t(r)] = t.isEmpty();
            if (t.isEmpty()) continue;
            bool ok = isNumberType(v);
            double d = ok ? v.toDouble() : t.toDouble(&ok);
            if (!ok) m_numeric = false;
            m_numbers[size_t(r)] = d;
            texts[size_t(r)] = t;
        }
        if (!m_numeric) {
            m_keys.reserve(size_t(rows));
            for (int r = 0; r < rows; ++r)
                m_keys.push_back(m_collator.sortKey(texts[size_t(r)]));
        }
        sort(column, order);
        m_keys.clear();
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // Row numbers count the rows as shown.
        if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
        return QSortFilterProxyModel::headerData(section, orientation, role);
    }

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override {
        const size_t l = size_t(left.row()), r = size_t(right.row());
        if (l >= m_empty.size() || r >= m_empty.size()) return left.row() < right.row();
        if (m_empty[l] || m_empty[r]) return m_empty[l] && !m_empty[r];
        if (m_numeric) return m_numbers[l] < m_numbers[r];
        return m_keys[l].compare(m_keys[r]) < 0;
    }

private:
    // Chinese text sorts by pinyin, as Chinese users look names up.
    QCollator m_collator{QLocale(QLocale::Chinese, QLocale::China)};
    bool m_numeric = true;
    std::vector<bool> m_empty;
    std::vector<double> m_numbers;
    std::vector<QCollatorSortKey> m_keys;
};

// Presents the rows with the grid's captions, colours and editability; writes go to the grid's
// cell writer, never into the source model (query models are read-only).
class DataGridProxy : public QIdentityProxyModel {
public:
    explicit DataGridProxy(DataGrid* grid) : QIdentityProxyModel(grid), m_grid(grid) {}

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
            const QString field = m_grid->fieldOf(section);
            auto custom = m_grid->m_customCaptions.constFind(field);
            if (custom != m_grid->m_customCaptions.constEnd()) return *custom;
            auto it = m_grid->m_captions.constFind(field);
            if (it != m_grid->m_captions.constEnd() && !it->isEmpty()) return *it;
            return field;
        }
        return QIdentityProxyModel::headerData(section, orientation, role);
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::BackgroundRole) {
            const QString field = m_grid->fieldOf(index.column());
            auto it = m_grid->m_highlight.constFind(field);
            if (it != m_grid->m_highlight.constEnd()) return *it;
            if (m_grid->m_rowColour) {
                const QColor c = m_grid->m_rowColour(index.row());
                if (c.isValid()) return c;
            }
        }
        if (role == Qt::TextAlignmentRole) {
            const QVariant v = QIdentityProxyModel::data(index, Qt::DisplayRole);
            if (isNumberType(v)) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        }
        if (role == Qt::EditRole) return QIdentityProxyModel::data(index, Qt::DisplayRole);
        return QIdentityProxyModel::data(index, role);
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QIdentityProxyModel::flags(index);
        const QString field = m_grid->fieldOf(index.column());
        if (m_grid->m_writer && m_grid->m_editable.contains(field) &&
            !m_grid->m_readOnly.contains(field))
            f |= Qt::ItemIsEditable;
        else
            f &= ~Qt::ItemIsEditable;
        return f;
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::EditRole || !index.isValid()) return false;
        return m_grid->writeCell(index.row(), index.column(), value);
    }

private:
    DataGrid* m_grid;
};

// The view: Enter, Tab, Delete and Esc are the grid's; printable keys open the current cell's
// editor or do nothing at all.
class DataGridView : public QTableView {
public:
    explicit DataGridView(DataGrid* grid) : QTableView(grid), m_grid(grid) {}

    // Moves the cursor as an arrow or page key would (after an editor was closed by one).
    void navigate(int key, Qt::KeyboardModifiers modifiers) {
        CursorAction action;
        switch (key) {
            case Qt::Key_Up:
                action = MoveUp;
                break;
            case Qt::Key_Down:
                action = MoveDown;
                break;
            case Qt::Key_PageUp:
                action = MovePageUp;
                break;
            case Qt::Key_PageDown:
                action = MovePageDown;
                break;
            default:
                return;
        }
        const QModelIndex next = moveCursor(action, modifiers);
        if (next.isValid()) setCurrentIndex(next);
    }

    using QTableView::edit;

    bool isEditing() const { return state() == EditingState; }

    void closeEditorQuietly(QWidget* editor) {
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // A value is being written (its message box may be open): keys reach nothing here.
        if (m_grid->m_finishing) {
            e->accept();
            return;
        }
        const int k = e->key();
        const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            if (m_grid->takeScan(e)) {
                e->accept();
                return;
            }
            if (mods == Qt::NoModifier) {
                if (m_grid->m_enterAction == DataGrid::EnterAction::Activate) {
                    const int row = m_grid->currentRow();
                    if (row >= 0) emit m_grid->rowActivated(row);
                } else {
                    m_grid->moveToNextCell(true);
                }
                e->accept();
                return;
            }
        }
        m_grid->noteKey(e);
        // Ctrl+Tab belongs to the tab pages the grid sits on.
        if ((k == Qt::Key_Tab || k == Qt::Key_Backtab) && (mods & Qt::ControlModifier)) {
            e->ignore();
            return;
        }
        if (k == Qt::Key_Tab && mods == Qt::NoModifier) {
            m_grid->moveToNextCell(true);
            e->accept();
            return;
        }
        if (k == Qt::Key_Backtab || (k == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
            m_grid->moveToNextCell(false);
            e->accept();
            return;
        }
        if (k == Qt::Key_Delete && mods == Qt::NoModifier) {
            m_grid->clearCurrentCell();
            e->accept();
            return;
        }
        if (k == Qt::Key_Escape && mods == Qt::NoModifier) {
            if (m_grid->isSignalConnected(QMetaMethod::fromSignal(&DataGrid::escapePressed))) {
                emit m_grid->escapePressed();
                e->accept();
            } else {
                e->ignore();  // the window's own Esc (a dialog closes)
            }
            return;
        }
        if (isPrintable(e)) {
            // Typing opens the current cell's editor with the key; anywhere else it does nothing
            // (no search that moves the cursor to another row).
            const QModelIndex current = currentIndex();
            if (current.isValid() && (current.flags() & Qt::ItemIsEditable)) {
                m_forwarding = true;
                QTableView::keyPressEvent(e);
                m_forwarding = false;
            }
            e->accept();
            return;
        }
        QTableView::keyPressEvent(e);
    }

    void keyboardSearch(const QString&) override {}

    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        if (m_grid->m_finishing) return false;
        return QTableView::edit(index, trigger, event);
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint) override {
        // Moving on after an edit is the grid's decision, never the delegate's hint.
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

    void commitData(QWidget* editor) override {
        // Editors are written by the grid after they are closed (finishEditing); Qt's own commit
        // while the editor is still open is what a message box could interrupt.
        if (editor && editor == m_grid->openEditor() && !m_grid->m_finishing)
            m_grid->finishEditing(editor, DataGrid::Move::None);
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        if (QWidget* editor = m_grid->openEditor(); editor && !m_grid->m_finishing) {
            // Writing the value may reload the list: the two cells are held as persistent
            // indexes, which a reload turns invalid instead of leaving them on freed rows.
            const QPersistentModelIndex now(current);
            const QPersistentModelIndex before(previous);
            m_grid->finishEditing(editor, DataGrid::Move::None);
            QTableView::currentChanged(now, before);
            return;
        }
        QTableView::currentChanged(current, previous);
    }

    bool focusNextPrevChild(bool next) override {
        // Tab stays inside the grid (it moves between cells) instead of leaving the widget.
        if (next && state() != EditingState) return false;
        return QTableView::focusNextPrevChild(next);
    }

    void scrollContentsBy(int dx, int dy) override;

public:
    bool m_forwarding = false;  // a key is being handed to the editor it opens

private:
    DataGrid* m_grid;
};

// One row under the grid, aligned with the columns: sums and texts.
class DataGridFooter : public QWidget {
public:
    explicit DataGridFooter(DataGrid* grid) : QWidget(grid), m_grid(grid) {
        setFixedHeight(fontMetrics().height() + 8);
    }
    QHash<QString, QString> values;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().alternateBase());
        p.setPen(palette().mid().color());
        p.drawLine(0, 0, width(), 0);
        QHeaderView* header = m_grid->m_view->horizontalHeader();
        const int offset = m_grid->m_view->verticalHeader()->isVisible()
                               ? m_grid->m_view->verticalHeader()->width()
                               : 0;
        const int frame = m_grid->m_view->frameWidth();
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(palette().text().color());
        for (int c = 0; c < header->count(); ++c) {
            if (header->isSectionHidden(c)) continue;
            const QString text = values.value(m_grid->fieldOf(c));
            if (text.isEmpty()) continue;
            const int x = header->sectionViewportPosition(c) + offset + frame;
            const QRect cell(x + 3, 1, header->sectionSize(c) - 6, height() - 2);
            const auto kind = m_grid->m_footerCells.value(m_grid->fieldOf(c)).kind;
            const Qt::Alignment align =
                kind == DataGrid::Footer::Text ? Qt::AlignLeft : Qt::AlignRight;
            p.drawText(cell, align | Qt::AlignVCenter, text);
        }
    }

private:
    DataGrid* m_grid;
};

void DataGridView::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0) m_grid->m_footer->update();
}

// Editors: a line edit for every cell (numbers too: an emptied cell is an empty value, and what
// was typed is what the service reads), an editable drop-down for pick lists, a line edit with a
// "…" button for edit buttons. The keys that end an edit are the grid's.
class DataGridDelegate : public QStyledItemDelegate {
public:
    explicit DataGridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QString displayText(const QVariant& value, const QLocale& locale) const override {
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return editText(value);
        return QStyledItemDelegate::displayText(value, locale);
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        const QString field = m_grid->fieldOf(index.column());
        QWidget* editor = nullptr;
        QLineEdit* line = nullptr;
        if (m_grid->m_pickLists.contains(field)) {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            box->addItems(m_grid->m_pickLists.value(field));
            editor = box;
            line = box->lineEdit();
        } else if (m_grid->m_editButtons.contains(field)) {
            auto* holder = new QWidget(parent);
            holder->setAutoFillBackground(true);
            auto* lay = new QHBoxLayout(holder);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->setSpacing(0);
            line = new QLineEdit(holder);
            line->setObjectName(QStringLiteral("edit"));
            auto* button = new QToolButton(holder);
            button->setText(QStringLiteral("…"));
            button->setFocusPolicy(Qt::NoFocus);
            lay->addWidget(line);
            lay->addWidget(button);
            holder->setFocusProxy(line);
            const int row = m_grid->toSourceRow(index.row());
            DataGrid* grid = m_grid;
            QObject::connect(button, &QToolButton::clicked, grid,
                             [grid, row, field] { emit grid->editButtonClicked(row, field); });
            editor = holder;
        } else {
            line = new QLineEdit(parent);
            line->setFrame(false);
            editor = line;
        }
        // The view filters the editor itself; keys typed into an inner line edit are watched too.
        if (line && line != editor) line->installEventFilter(const_cast<DataGridDelegate*>(this));
        m_grid->m_editor = editor;
        m_grid->m_editorIndex = index;
        return editor;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        setText(editor, editText(index.data(Qt::EditRole)));
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        model->setData(index, m_grid->editorText(editor), Qt::EditRole);
    }

    static void setText(QWidget* editor, const QString& text) {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            box->setCurrentText(text);
        } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(text);
        } else if (auto* inner = editor->findChild<QLineEdit*>(QStringLiteral("edit"))) {
            inner->setText(text);
        }
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        QWidget* editor = m_grid->openEditor();
        auto* w = qobject_cast<QWidget*>(object);
        if (!editor || !w || (w != editor && !editor->isAncestorOf(w)))
            return QStyledItemDelegate::eventFilter(object, event);

        if (event->type() == QEvent::KeyPress) {
            auto* e = static_cast<QKeyEvent*>(event);
            if (m_grid->m_finishing) return true;
            const int k = e->key();
            const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
            auto* box = qobject_cast<QComboBox*>(editor);
            const bool popupOpen = box && box->view() && box->view()->isVisible();
            if ((k == Qt::Key_Return || k == Qt::Key_Enter) && !popupOpen) {
                if (m_grid->takeScan(e)) {
                    // takeScan has emitted the code; the editor's text is dropped.
                    m_grid->cancelEditing(editor);
                    return true;
                }
                m_grid->finishEditing(editor, DataGrid::Move::Next);
                return true;
            }
            if (k == Qt::Key_Tab && mods == Qt::NoModifier) {
                m_grid->finishEditing(editor, DataGrid::Move::Next);
                return true;
            }
            if (k == Qt::Key_Backtab || (k == Qt::Key_Tab && mods == Qt::ShiftModifier)) {
                m_grid->finishEditing(editor, DataGrid::Move::Previous);
                return true;
            }
            if (k == Qt::Key_Escape && !popupOpen) {
                m_grid->cancelEditing(editor);
                return true;
            }
            if (box && box->lineEdit() && !popupOpen &&
                (k == Qt::Key_F4 ||
                 ((k == Qt::Key_Down || k == Qt::Key_Up) && (mods & Qt::AltModifier)))) {
                // The list is about to open. What was typed, with the rest of a completion
                // still marked, comes back when it is closed without a choice: the next key
                // goes on from there instead of into the middle of the completed text.
                const QLineEdit* line = box->lineEdit();
                m_beforeList = BeforeList{editor, line->text(), line->selectionStart(),
                                          int(line->selectedText().size()), line->cursorPosition()};
            }
            if ((k == Qt::Key_Up || k == Qt::Key_Down || k == Qt::Key_PageUp ||
                 k == Qt::Key_PageDown) &&
                !popupOpen && !(mods & Qt::AltModifier)) {
                if (m_grid->finishEditing(editor, DataGrid::Move::None))
                    m_grid->m_view->navigate(k, mods);
                return true;
            }
            if (!m_grid->m_view->m_forwarding) m_grid->noteKey(e);
            m_grid->m_view->m_forwarding = false;
            return false;
        }
        if (event->type() == QEvent::FocusIn && m_beforeList) {
            // Back from the list (the focus is only ever there while it is open), once the
            // combo box has done its own part of closing it.
            auto* box = qobject_cast<QComboBox*>(editor);
            const BeforeList before = *std::exchange(m_beforeList, std::nullopt);
            if (box && box->lineEdit() && before.editor == editor)
                QTimer::singleShot(0, box, [box, before] {
                    QLineEdit* line = box->lineEdit();
                    if (!line || line->text() != before.text) return;  // a choice was made
                    if (before.selectionStart >= 0)
                        line->setSelection(before.selectionStart, before.selectionLength);
                    else
                        line->setCursorPosition(before.cursor);
                });
        }
        if (event->type() == QEvent::FocusOut) {
            if (m_grid->m_finishing) return false;
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // A popup of the editor, or another window (a message box, the window manager):
            // the editor stays open with what was typed.
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                return false;
            // The editor's own drop-down list is a window of its own that the editor owns:
            // the focus going there stays in the cell.
            QWidget* now = QApplication::focusWidget();
            if (auto* box = qobject_cast<QComboBox*>(editor); box && now == box->view()) {
                // The list marks the entry the cell shows, or none: Enter there without a
                // move chooses nothing that was not already in the cell.
                const int shown = box->findText(box->currentText());
                box->view()->setCurrentIndex(
                    shown >= 0 ? box->model()->index(shown, box->modelColumn()) : QModelIndex());
                return false;
            }
            for (QWidget* up = now; up; up = up->parentWidget())
                if (up == editor) return false;
            // The user went elsewhere in the window: the value is written where it was typed.
            m_grid->finishEditing(editor, DataGrid::Move::None);
            return false;
        }
        if (event->type() == QEvent::KeyRelease) return false;
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // The editor's text as it was when its drop-down list was opened by a key.
    struct BeforeList {
        QPointer<QWidget> editor;
        QString text;
        int selectionStart;
        int selectionLength;
        int cursor;
    };
    std::optional<BeforeList> m_beforeList;
    DataGrid* m_grid;
};

DataGrid::DataGrid(QWidget* parent) : QWidget(parent) {
    m_clock.start();
    m_view = new DataGridView(this);
    m_footer = new DataGridFooter(this);
    // model → proxy (captions, colours, writes; its rows are the model's) → sorter → view. The
    // sorter sits on the proxy, never on the model itself: a model that goes away before the grid
    // (a screen's member model) leaves the proxy empty, and the sorter and the view stay whole.
    m_proxy = new DataGridProxy(this);
    m_sorter = new DataGridSorter(this);
    m_sorter->setSourceModel(m_proxy);
    m_view->setModel(m_sorter);
    m_view->setItemDelegate(new DataGridDelegate(this));
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_view->setAlternatingRowColors(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setSectionsMovable(false);
    m_view->horizontalHeader()->setHighlightSections(false);
    setFocusProxy(m_view);

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_view, 1);
    lay->addWidget(m_footer);

    QHeaderView* header = m_view->horizontalHeader();
    connect(header, &QHeaderView::sectionClicked, this, &DataGrid::onHeaderClicked);
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        m_footer->update();
        // A width the user dragged is remembered for this user.
        const QString field = fieldOf(column);
        if (m_applyingWidths || m_memoryKey.isEmpty() || field.isEmpty() || size <= 0) return;
        m_userWidths.insert(field, size);
        ScreenMemory::setColumnWidth(m_memoryKey, field, size);
    });
    connect(header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!(index.flags() & Qt::ItemIsEditable)) emit rowDoubleClicked(toSourceRow(index.row()));
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                emit currentRowChanged(current.isValid() ? toSourceRow(current.row()) : -1);
            });
}

DataGrid::~DataGrid() {
    // The view asks the proxy (and so this grid's members) for headers while it is torn down;
    // take it down while the members still exist.
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_finishing = true;
    m_tearingDown = true;
    delete m_footer;
    delete m_view;
    m_sorter->setSourceModel(nullptr);
    m_proxy->setSourceModel(nullptr);
}

QTableView* DataGrid::view() const {
    return m_view;
}

void DataGrid::setModel(QAbstractItemModel* model) {
    if (QWidget* e = openEditor()) cancelEditing(e);
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = model;
    m_proxy->setSourceModel(model);
    refreshFieldNames();
    applyLabelsToFields();
    if (model) {
        // Keep the operator's place, and what they were typing, across a reload of the list.
        auto saved = std::make_shared<std::pair<int, QString>>(-1, QString());
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this, saved] {
            if (QWidget* e = openEditor(); e && !m_finishing && !m_held) {
                m_held = HeldEditor{toSourceRow(m_editorIndex.row()),
                                    fieldOf(m_editorIndex.column()), editorText(e)};
                m_finishing = true;
                m_view->closeEditorQuietly(e);
                m_editor = nullptr;
                m_finishing = false;
            }
            *saved = {currentRow(), currentField()};
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this, saved] {
            m_contentWidths.clear();
            refreshFieldNames();
            applyLabelsToFields();
            applyColumns();
            if (m_sortSection >= 0 && !m_sortHandler) sortRows();
            recomputeFooter();
            if (saved->first >= 0)
                setCurrent(std::min(saved->first, rowCount() - 1), saved->second);
            if (m_held)
                QTimer::singleShot(0, this, [this] {
                    const std::optional<HeldEditor> held = std::exchange(m_held, std::nullopt);
                    if (!held || m_finishing || openEditor() || held->row >= rowCount()) return;
                    const QModelIndex index = viewIndex(held->row, held->field);
                    if (!index.isValid() || !(index.flags() & Qt::ItemIsEditable)) return;
                    m_view->setCurrentIndex(index);
                    m_view->edit(index);
                    if (QWidget* e = openEditor()) DataGridDelegate::setText(e, held->text);
                });
        });
        connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) {
            if (from.row() < kMeasuredRows) m_contentWidths.clear();
            recomputeFooter();
        });
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int first) {
                    if (first < kMeasuredRows) m_contentWidths.clear();
                    recomputeFooter();
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] {
            m_contentWidths.clear();
            recomputeFooter();
        });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] {
            m_contentWidths.clear();
            recomputeFooter();
        });
    }
    m_contentWidths.clear();
    refreshFieldNames();
    applyColumns();
    if (m_sortSection >= 0 && !m_sortHandler) sortRows();
    recomputeFooter();
}

void DataGrid::refreshFieldNames() {
    m_fields.clear();
    if (!m_source) return;
    for (int c = 0; c < m_source->columnCount(); ++c)
        m_fields << m_source->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
}

int DataGrid::columnOf(const QString& field) const {
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields[c].compare(field, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

QString DataGrid::fieldOf(int column) const {
    return column >= 0 && column < m_fields.size() ? m_fields[column] : QString();
}

int DataGrid::toSourceRow(int viewRow) const {
    if (viewRow < 0) return -1;
    const QModelIndex s = m_sorter->mapToSource(m_sorter->index(viewRow, 0));
    return s.isValid() ? s.row() : viewRow;
}

int DataGrid::toViewRow(int sourceRow) const {
    if (!m_source || sourceRow < 0) return -1;
    const QModelIndex v = m_sorter->mapFromSource(m_proxy->index(sourceRow, 0));
    return v.isValid() ? v.row() : -1;
}

QModelIndex DataGrid::viewIndex(int row, const QString& field) const {
    const int c = columnOf(field);
    const int v = toViewRow(row);
    if (c < 0 || v < 0) return {};
    return m_sorter->index(v, c);
}

void DataGrid::applyColumns() {
    // Showing a hidden column resizes its section: the program's doing, nothing to remember.
    const bool applying = std::exchange(m_applyingWidths, true);
    QHeaderView* header = m_view->horizontalHeader();
    for (int c = 0; c < m_fields.size(); ++c) {
        const QString& f = m_fields[c];
        const bool listed = m_order.isEmpty() || m_order.contains(f, Qt::CaseInsensitive);
        m_view->setColumnHidden(c, !listed || m_hidden.contains(f));
    }
    // Visual order follows the wanted order.
    int visual = 0;
    for (const QString& f : m_order) {
        const int c = columnOf(f);
        if (c < 0) continue;
        const int from = header->visualIndex(c);
        if (from != visual) header->moveSection(from, visual);
        ++visual;
    }
    if (!m_fields.isEmpty() && m_proxy->columnCount() == m_fields.size())
        emit m_proxy->headerDataChanged(Qt::Horizontal, 0, int(m_fields.size()) - 1);
    applyWidths();
    m_applyingWidths = applying;
    m_footer->update();
}

void DataGrid::applyWidths() {
    const bool applying = std::exchange(m_applyingWidths, true);
    const QFontMetrics header(m_view->horizontalHeader()->font());
    for (int c = 0; c < m_fields.size(); ++c) {
        if (m_view->isColumnHidden(c)) continue;
        const QString& f = m_fields[c];
        int w = m_userWidths.value(f, 0);
        if (w <= 0) {
            // Without a width of the user's a column is as wide as the screen's default, its
            // caption, its footer and (up to a limit) what its first rows hold; it only grows
            // as longer values come, so it never jumps back and forth between reloads.
            const QString caption =
                m_proxy->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            w = std::max({36, m_widths.value(f, 0), header.horizontalAdvance(caption) + 12,
                          header.horizontalAdvance(m_footer->values.value(f)) + 12,
                          m_autoWidths.value(f, 0)});
            if (!m_widths.contains(f)) {
                auto content = m_contentWidths.constFind(f);
                if (content == m_contentWidths.cend()) {
                    const QFontMetrics cells(m_view->font());
                    const int rows = std::min(m_proxy->rowCount(), kMeasuredRows);
                    int widest = 0;
                    for (int r = 0; r < rows; ++r)
                        widest = std::max(widest, cells.horizontalAdvance(editText(
                                                      m_proxy->index(r, c).data(Qt::DisplayRole))));
                    content = m_contentWidths.insert(f, widest);
                }
                w = std::max(w, std::min(*content + 12, 260));
            }
            m_autoWidths.insert(f, w);
        }
        if (m_view->columnWidth(c) != w) m_view->setColumnWidth(c, w);
    }
    m_applyingWidths = applying;
}

void DataGrid::setColumns(const QStringList& fields) {
    m_order = fields;
    applyColumns();
}

void DataGrid::setCaption(const QString& field, const QString& caption) {
    m_captions.insert(field, caption);
    applyColumns();
}

QString DataGrid::caption(const QString& field) const {
    const int c = columnOf(field);
    if (c >= 0) return m_proxy->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    return m_captions.value(field, field);
}

void DataGrid::setColumnVisible(const QString& field, bool visible) {
    if (visible)
        m_hidden.remove(field);
    else
        m_hidden.insert(field);
    applyColumns();
}

bool DataGrid::isColumnVisible(const QString& field) const {
    const int c = columnOf(field);
    return c >= 0 && !m_view->isColumnHidden(c);
}

void DataGrid::setColumnWidth(const QString& field, int width) {
    m_widths.insert(field, width);
    applyWidths();
}

void DataGrid::setSampleWidth(const QString& field, const QString& sample) {
    const QFontMetrics cells(m_view->font());
    const QFontMetrics header(m_view->horizontalHeader()->font());
    const int c = columnOf(field);
    const QString caption = c >= 0 ? this->caption(field) : m_captions.value(field, field);
    setColumnWidth(field, std::max(cells.horizontalAdvance(sample) + 12,
                                   header.horizontalAdvance(caption) + 12));
}

int DataGrid::columnWidth(const QString& field) const {
    const int c = columnOf(field);
    return c >= 0 ? m_view->columnWidth(c) : 0;
}

void DataGrid::setMemoryKey(const QString& key) {
    m_memoryKey = key;
    m_userWidths = key.isEmpty() ? QHash<QString, int>() : ScreenMemory::columnWidths(key);
    applyWidths();
}

void DataGrid::setEditable(const QStringList& fields) {
    m_editable = QSet<QString>(fields.begin(), fields.end());
}

void DataGrid::setReadOnly(const QString& field, bool readOnly) {
    if (readOnly)
        m_readOnly.insert(field);
    else
        m_readOnly.remove(field);
}

void DataGrid::setPickList(const QString& field, const QStringList& items) {
    m_pickLists.insert(field, items);
}

QStringList DataGrid::pickList(const QString& field) const {
    return m_pickLists.value(field);
}

void DataGrid::setEditButton(const QString& field, bool on) {
    if (on)
        m_editButtons.insert(field);
    else
        m_editButtons.remove(field);
}

void DataGrid::setHighlighted(const QString& field, const QColor& colour) {
    m_highlight.insert(field, colour);
    m_view->viewport()->update();
}

void DataGrid::setUpperBound(const QString& field, double limit) {
    if (limit > 0)
        m_bounds.insert(field, limit);
    else
        m_bounds.remove(field);
}

void DataGrid::setFooterText(const QString& field, const QString& text) {
    m_footerCells.insert(field, {Footer::Text, text, 0});
    recomputeFooter();
}

void DataGrid::setFooterSum(const QString& field, int decimals) {
    m_footerCells.insert(field, {Footer::Sum, {}, decimals});
    recomputeFooter();
}

void DataGrid::setFooterValue(const QString& field, const QVariant& value) {
    m_footerCells.insert(field, {Footer::Value, value.toString(), 0});
    recomputeFooter();
}

QString DataGrid::footerText(const QString& field) const {
    return m_footer->values.value(field);
}

double DataGrid::columnSum(const QString& field) const {
    const int c = columnOf(field);
    if (!m_source || c < 0) return 0;
    while (m_source->canFetchMore({}))
        m_source->fetchMore({});
    double sum = 0;
    for (int r = 0; r < m_source->rowCount(); ++r)
        sum += m_source->index(r, c).data().toDouble();
    return sum;
}

void DataGrid::recomputeFooter() {
    m_footer->values.clear();
    for (auto it = m_footerCells.cbegin(); it != m_footerCells.cend(); ++it) {
        switch (it->kind) {
            case Footer::None:
                break;
            case Footer::Text:
            case Footer::Value:
                m_footer->values.insert(it.key(), it->text);
                break;
            case Footer::Sum:
                m_footer->values.insert(it.key(),
                                        QString::number(columnSum(it.key()), 'f', it->decimals));
                break;
        }
    }
    applyWidths();  // a sum that outgrew its column widens it
    m_footer->update();
}

void DataGrid::applyScreenLabels(const QSqlRecord& labels,
                                 const QHash<QString, QString>& defaults) {
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_captions.insert(it.key(), it.value());
    m_labels = labels;
    applyLabelsToFields();
    applyColumns();
}

void DataGrid::applyLabelsToFields() {
    if (m_labels.isEmpty()) return;
    for (const QString& f : std::as_const(m_fields)) {
        const int shown = m_labels.indexOf(f);
        if (shown >= 0 && !m_labels.isNull(shown)) {
            if (m_labels.value(shown).toBool())
                m_hidden.remove(f);
            else
                m_hidden.insert(f);
        }
        const int cap = m_labels.indexOf(f + QLatin1Char('s'));
        if (cap >= 0) {
            const QString text = m_labels.value(cap).toString().trimmed();
            if (!text.isEmpty())
                m_customCaptions.insert(f, text);
            else
                m_customCaptions.remove(f);
        }
    }
}

QSqlRecord DataGrid::readScreenLabels(Database& db) {
    QSqlQuery q = db.query(QStringLiteral("SELECT * FROM setlm"));
    if (q.next()) return q.record();
    return {};
}

void DataGrid::setRowColour(RowColour colour) {
    m_rowColour = std::move(colour);
    m_view->viewport()->update();
}

int DataGrid::currentRow() const {
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? toSourceRow(i.row()) : -1;
}

QString DataGrid::currentField() const {
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? fieldOf(i.column()) : QString();
}

void DataGrid::setCurrent(int row, const QString& field) {
    if (!m_source || row < 0) return;
    while (row >= m_source->rowCount() && m_source->canFetchMore({}))
        m_source->fetchMore({});
    if (row >= m_source->rowCount()) return;
    const int viewRow = toViewRow(row);
    if (viewRow < 0) return;
    int column = field.isEmpty() ? -1 : columnOf(field);
    if (column < 0 || m_view->isColumnHidden(column)) {
        QHeaderView* header = m_view->horizontalHeader();
        for (int v = 0; v < header->count(); ++v) {
            const int c = header->logicalIndex(v);
            if (!m_view->isColumnHidden(c)) {
                column = c;
                break;
            }
        }
    }
    if (column < 0) return;
    const QModelIndex index = m_sorter->index(viewRow, column);
    m_view->setCurrentIndex(index);
    m_view->scrollTo(index);
}

QVariant DataGrid::value(int row, const QString& field) const {
    const int c = columnOf(field);
    if (!m_source || c < 0) return {};
    return m_source->index(row, c).data();
}

int DataGrid::rowCount() const {
    return m_source ? m_source->rowCount() : 0;
}

void DataGrid::moveToNextCell(bool forward) {
    const QModelIndex current = m_view->currentIndex();
    QHeaderView* header = m_view->horizontalHeader();
    QList<int> columns;  // visible columns in the order shown
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!m_view->isColumnHidden(c)) columns << c;
    }
    if (columns.isEmpty()) return;
    auto go = [this](int viewRow, int column) {
        const QModelIndex index = m_sorter->index(viewRow, column);
        m_view->setCurrentIndex(index);
        m_view->scrollTo(index);
    };
    if (!current.isValid()) {
        if (m_sorter->rowCount() > 0) go(0, columns.first());
        return;
    }
    const int at = columns.indexOf(current.column());
    if (!forward) {
        if (at > 0)
            go(current.row(), columns[at - 1]);
        else if (m_wrapInRow)
            go(current.row(), columns.last());
        else if (current.row() > 0)
            go(current.row() - 1, columns.last());
        return;
    }
    if (at >= 0 && at + 1 < columns.size()) {
        go(current.row(), columns[at + 1]);
        return;
    }
    emit lineFinished(toSourceRow(current.row()));
    if (m_wrapInRow) {
        go(current.row(), columns.first());
        return;
    }
    const int next = current.row() + 1;
    if (next >= m_sorter->rowCount() && m_sorter->canFetchMore({})) m_sorter->fetchMore({});
    if (next < m_sorter->rowCount()) {
        go(next, columns.first());
        return;
    }
    if (m_appendOnLastRow) emit appendRowRequested();
}

void DataGrid::onHeaderClicked(int section) {
    const QString field = fieldOf(section);
    if (field.isEmpty()) return;
    commitEditor();
    m_sortOrder = (m_sortSection == section && m_sortOrder == Qt::AscendingOrder)
                      ? Qt::DescendingOrder
                      : Qt::AscendingOrder;
    m_sortSection = section;
    if (m_sortHandler)
        m_sortHandler(field, m_sortOrder);
    else
        sortRows();
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    m_view->horizontalHeader()->setSortIndicator(section, m_sortOrder);
    emit sortRequested(field, m_sortOrder);
}

void DataGrid::sortRows() {
    if (!m_source || m_sortSection < 0 || m_sortSection >= m_source->columnCount()) return;
    // Every row takes part: a lazily fetched list is read to its end first.
    while (m_source->canFetchMore({}))
        m_source->fetchMore({});
    m_sorter->sortRows(m_sortSection, m_sortOrder);
}

bool DataGrid::writeCell(int row, int column, const QVariant& value) {
    const QString field = fieldOf(column);
    if (!m_writer || field.isEmpty() || row < 0) return false;
    const QVariant old = this->value(row, field);
    if (editText(old) == value.toString()) return false;
    if (!m_writer(row, field, value)) return false;
    // The screen reloads the list in answer, after the key that wrote the value is done.
    QTimer::singleShot(0, this, [this, row, field] { emit cellEdited(row, field); });
    return true;
}

QWidget* DataGrid::openEditor() const {
    // While the view is being destroyed its editor's events still reach the delegate.
    if (!m_editor || m_tearingDown) return nullptr;
    return m_view->isEditing() ? m_editor.data() : nullptr;
}

QString DataGrid::editorText(QWidget* editor) const {
    if (auto* box = qobject_cast<QComboBox*>(editor)) return box->currentText();
    if (auto* line = qobject_cast<QLineEdit*>(editor)) return line->text();
    if (auto* inner = editor->findChild<QLineEdit*>(QStringLiteral("edit"))) return inner->text();
    return {};
}

bool DataGrid::isEditing() const {
    return openEditor() != nullptr;
}

bool DataGrid::commitEditor() {
    QWidget* e = openEditor();
    return e ? finishEditing(e, Move::None) : true;
}

bool DataGrid::finishEditing(QWidget* editor, Move move) {
    if (m_finishing || !editor) return false;
    m_finishing = true;
    const QPersistentModelIndex index = m_editorIndex;
    const QString text = editorText(editor);
    // The editor is gone before anything is written: whatever the writing shows (a message box
    // with an event loop of its own) finds no editor half-way through being committed.
    m_view->closeEditorQuietly(editor);
    m_editor = nullptr;
    resetBurst();

    bool ok = true;
    int row = -1;
    QString field;
    if (index.isValid()) {
        row = toSourceRow(index.row());
        field = fieldOf(index.column());
        if (editText(value(row, field)) != text) {
            ok = confirmBound(field, text) && writeCell(row, index.column(), text);
        }
    }
    if (move != Move::None && row >= 0 && row < rowCount()) {
        // A reload while writing may have moved the cursor; a refused value keeps it here.
        setCurrent(row, field);
        if (ok) moveToNextCell(move == Move::Next);
    }
    m_finishing = false;
    return ok;
}

void DataGrid::cancelEditing(QWidget* editor) {
    if (m_finishing || !editor) return;
    m_finishing = true;
    m_view->closeEditorQuietly(editor);
    m_editor = nullptr;
    m_finishing = false;
}

bool DataGrid::confirmBound(const QString& field, const QString& text) {
    const auto bound = m_bounds.constFind(field);
    if (bound == m_bounds.cend()) return true;
    const auto v = typedNumber(text);
    if (!v || std::fabs(*v) <= *bound) return true;
    return MessageBoxes::ask(
        this,
        QStringLiteral("%1 %2 超出常用范围（%3），可能是扫描或输入有误。\n是否确定要保留这个数值?")
            .arg(caption(field), text.trimmed(),
                 QLocale(QLocale::Chinese, QLocale::China).toString(*bound, 'f', 0)),
        QStringLiteral("提示信息"), Refusal::Icon::Warning);
}

void DataGrid::clearCurrentCell() {
    const QModelIndex current = m_view->currentIndex();
    if (!current.isValid() || !(current.flags() & Qt::ItemIsEditable) || m_finishing) return;
    const int row = toSourceRow(current.row());
    const QString field = fieldOf(current.column());
    if (editText(value(row, field)).isEmpty()) return;
    m_finishing = true;
    writeCell(row, current.column(), QString());
    m_finishing = false;
}

qint64 DataGrid::eventTime(const QKeyEvent* e) const {
    // The window system's time of the key press when it gives one (keys queued while the program
    // was busy keep their real spacing), else the time it arrives here.
    return e->timestamp() != 0 ? qint64(e->timestamp()) : m_clock.elapsed();
}

void DataGrid::noteKey(const QKeyEvent* e) {
    if (isModifierKey(e->key())) return;
    if (e->isAutoRepeat() || !isPrintable(e)) {
        resetBurst();
        return;
    }
    const qint64 now = eventTime(e);
    if (m_burstLast < 0 || now - m_burstLast > kScanMaxGapMs) m_burst.clear();
    m_burst += e->text();
    m_burstLast = now;
}

void DataGrid::resetBurst() {
    m_burst.clear();
    m_burstLast = -1;
}

bool DataGrid::takeScan(const QKeyEvent* enter) {
    const bool scan = m_burst.size() >= kScanMinLength && m_burstLast >= 0 &&
                      eventTime(enter) - m_burstLast <= kScanMaxGapMs;
    const QString code = m_burst;
    resetBurst();
    if (!scan) return false;
    if (isSignalConnected(QMetaMethod::fromSignal(&DataGrid::scanned)))
        QTimer::singleShot(0, this, [this, code] { emit scanned(code); });
    else
        QApplication::beep();
    return true;
}

}  // namespace dd
