#include "DataGrid.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "data/Database.h"

namespace dd {

// Presents the source model with the grid's captions, colours and editability; writes go to the
// grid's cell writer, never into the source model (query models are read-only).
class DataGridProxy : public QIdentityProxyModel {
public:
    DataGridProxy(DataGrid* grid) : QIdentityProxyModel(grid), m_grid(grid) {}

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

// Enter and Tab move to the next cell, also out of an open editor.
class DataGridView : public QTableView {
public:
    DataGridView(DataGrid* grid) : QTableView(grid), m_grid(grid) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        const int k = e->key();
        if ((k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab) &&
            e->modifiers() == Qt::NoModifier) {
            m_grid->moveToNextCell();
            e->accept();
            return;
        }
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            m_grid->moveToNextCell();
            e->accept();
            return;
        }
        QTableView::keyPressEvent(e);
    }

    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        const bool advance = hint == QAbstractItemDelegate::EditNextItem ||
                             hint == QAbstractItemDelegate::SubmitModelCache;
        QTableView::closeEditor(editor, advance ? QAbstractItemDelegate::NoHint : hint);
        if (advance) m_grid->moveToNextCell();
    }

    bool focusNextPrevChild(bool next) override {
        // Tab stays inside the grid (it moves between cells) instead of leaving the widget.
        if (next && state() != EditingState) return false;
        return QTableView::focusNextPrevChild(next);
    }

    void scrollContentsBy(int dx, int dy) override;

private:
    DataGrid* m_grid;
};

// One row under the grid, aligned with the columns: sums and texts.
class DataGridFooter : public QWidget {
public:
    DataGridFooter(DataGrid* grid) : QWidget(grid), m_grid(grid) {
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

// Editors: an editable drop-down for pick lists, a line edit with a "…" button for edit buttons.
class DataGridDelegate : public QStyledItemDelegate {
public:
    DataGridDelegate(DataGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const QString field = m_grid->fieldOf(index.column());
        if (m_grid->m_pickLists.contains(field)) {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->addItems(m_grid->m_pickLists.value(field));
            return box;
        }
        if (m_grid->m_editButtons.contains(field)) {
            auto* holder = new QWidget(parent);
            holder->setAutoFillBackground(true);
            auto* lay = new QHBoxLayout(holder);
            lay->setContentsMargins(0, 0, 0, 0);
            lay->setSpacing(0);
            auto* edit = new QLineEdit(holder);
            edit->setObjectName(QStringLiteral("edit"));
            auto* button = new QToolButton(holder);
            button->setText(QStringLiteral("…"));
            lay->addWidget(edit);
            lay->addWidget(button);
            holder->setFocusProxy(edit);
            const int row = index.row();
            DataGrid* grid = m_grid;
            QObject::connect(button, &QToolButton::clicked, grid,
                             [grid, row, field] { emit grid->editButtonClicked(row, field); });
            return holder;
        }
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            box->setCurrentText(text);
            return;
        }
        if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("edit"))) {
            edit->setText(text);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* box = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, box->currentText(), Qt::EditRole);
            return;
        }
        if (auto* edit = editor->findChild<QLineEdit*>(QStringLiteral("edit"))) {
            model->setData(index, edit->text(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    DataGrid* m_grid;
};

DataGrid::DataGrid(QWidget* parent) : QWidget(parent) {
    m_view = new DataGridView(this);
    m_footer = new DataGridFooter(this);
    m_proxy = new DataGridProxy(this);
    m_view->setModel(m_proxy);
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
    connect(header, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            qOverload<>(&QWidget::update));
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!(index.flags() & Qt::ItemIsEditable)) emit rowDoubleClicked(index.row());
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                emit currentRowChanged(current.isValid() ? current.row() : -1);
            });
}

DataGrid::~DataGrid() {
    // The view asks the proxy (and so this grid's members) for headers while it is torn down;
    // take it down while the members still exist.
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    delete m_footer;
    delete m_view;
    m_proxy->setSourceModel(nullptr);
}

QTableView* DataGrid::view() const {
    return m_view;
}

void DataGrid::setModel(QAbstractItemModel* model) {
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = model;
    m_proxy->setSourceModel(model);
    refreshFieldNames();
    applyLabelsToFields();
    if (model) {
        // Keep the operator's place across a reload of the list.
        auto saved = std::make_shared<std::pair<int, QString>>(-1, QString());
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this, saved] {
            *saved = {currentRow(), currentField()};
        });
        connect(model, &QAbstractItemModel::modelReset, this, [this, saved] {
            refreshFieldNames();
            applyLabelsToFields();
            applyColumns();
            recomputeFooter();
            if (saved->first >= 0)
                setCurrent(std::min(saved->first, rowCount() - 1), saved->second);
        });
        connect(model, &QAbstractItemModel::dataChanged, this, [this] { recomputeFooter(); });
        connect(model, &QAbstractItemModel::rowsInserted, this, [this] { recomputeFooter(); });
        connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { recomputeFooter(); });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { recomputeFooter(); });
    }
    refreshFieldNames();
    applyColumns();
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

void DataGrid::applyColumns() {
    QHeaderView* header = m_view->horizontalHeader();
    for (int c = 0; c < m_fields.size(); ++c) {
        const QString& f = m_fields[c];
        const bool listed = m_order.isEmpty() || m_order.contains(f, Qt::CaseInsensitive);
        m_view->setColumnHidden(c, !listed || m_hidden.contains(f));
        if (m_widths.contains(f)) m_view->setColumnWidth(c, m_widths.value(f));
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
    m_proxy->headerDataChanged(Qt::Horizontal, 0, std::max(0, int(m_fields.size()) - 1));
    m_footer->update();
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
    const int c = columnOf(field);
    if (c >= 0) m_view->setColumnWidth(c, width);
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
    return i.isValid() ? i.row() : -1;
}

QString DataGrid::currentField() const {
    const QModelIndex i = m_view->currentIndex();
    return i.isValid() ? fieldOf(i.column()) : QString();
}

void DataGrid::setCurrent(int row, const QString& field) {
    if (!m_source || row < 0) return;
    while (row >= m_proxy->rowCount() && m_proxy->canFetchMore({}))
        m_proxy->fetchMore({});
    if (row >= m_proxy->rowCount()) return;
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
    const QModelIndex index = m_proxy->index(row, column);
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

void DataGrid::moveToNextCell() {
    const QModelIndex current = m_view->currentIndex();
    QHeaderView* header = m_view->horizontalHeader();
    if (!current.isValid()) {
        setCurrent(0);
        return;
    }
    for (int v = header->visualIndex(current.column()) + 1; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!m_view->isColumnHidden(c)) {
            m_view->setCurrentIndex(m_proxy->index(current.row(), c));
            return;
        }
    }
    const int next = current.row() + 1;
    if (next >= m_proxy->rowCount() && m_proxy->canFetchMore({})) m_proxy->fetchMore({});
    if (next < m_proxy->rowCount()) {
        setCurrent(next);
        return;
    }
    if (m_appendOnLastRow) emit appendRowRequested();
}

void DataGrid::onHeaderClicked(int section) {
    const QString field = fieldOf(section);
    if (field.isEmpty()) return;
    m_sortOrder = (m_sortSection == section && m_sortOrder == Qt::AscendingOrder)
                      ? Qt::DescendingOrder
                      : Qt::AscendingOrder;
    m_sortSection = section;
    if (m_sortHandler)
        m_sortHandler(field, m_sortOrder);
    else if (m_source)
        m_source->sort(section, m_sortOrder);
    m_view->horizontalHeader()->setSortIndicatorShown(true);
    m_view->horizontalHeader()->setSortIndicator(section, m_sortOrder);
    emit sortRequested(field, m_sortOrder);
}

bool DataGrid::writeCell(int row, int column, const QVariant& value) {
    const QString field = fieldOf(column);
    if (!m_writer || field.isEmpty()) return false;
    const QVariant old = this->value(row, field);
    if (old.toString() == value.toString()) return false;
    if (!m_writer(row, field, value)) return false;
    // The screen reloads the list in answer; doing it after the editor has closed keeps the view's
    // editing state consistent.
    QTimer::singleShot(0, this, [this, row, field] { emit cellEdited(row, field); });
    return true;
}

}  // namespace dd
