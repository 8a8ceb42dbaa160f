/*
 * Shows the customer hierarchy and edits it. CustomerTreeWidget draws the tree and turns a drop
 * into a CustomerTree::move, changing its items only after the database accepts the move.
 * CustomerPanel adds the search box and the buttons for new, sub, rename, delete and import. Each
 * action calls CustomerTree or CustomersTransfer against the shared Database, then patches the
 * tree items in place; import instead rebuilds the whole tree. Every item keeps its psid under
 * kPsidRole, read back by psidOf, and a change of current item is relayed as customerSelected.
 * DbError is caught and shown in a message box, never passed on.
 */
#include "CustomerPanel.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "data/Database.h"
#include "data/DbError.h"
#include "desk/CustomerTree.h"
#include "desk/NewCustomerDialog.h"
#include "masterdata/ProductsTransfer.h"
#include "widgets/MessageBoxes.h"

namespace dd {

namespace {
// Role on column 0 that holds each item's psid.
constexpr int kPsidRole = Qt::UserRole + 1;

// Builds the item and all descendants recursively; the caller owns the returned item until it is
// put into a tree.
QTreeWidgetItem* makeItem(const CustomerNode& n) {
    auto* item = new QTreeWidgetItem(QStringList(n.name));
    item->setData(0, kPsidRole, n.psid);
    for (const CustomerNode& c : n.children)
        item->addChild(makeItem(c));
    return item;
}
}  // namespace

CustomerTreeWidget::CustomerTreeWidget(Database& db, QWidget* parent)
    : QTreeWidget(parent), m_db(db) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    // InternalMove only allows the drag inside this tree; the items are actually moved in
    // dropEvent.
    setDragDropMode(QAbstractItemView::InternalMove);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // One line of text per customer: the tree of a few thousand lays out without measuring each.
    setUniformRowHeights(true);
    // The current customer is drawn in red, also while the focus is elsewhere.
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Highlight, QColor(222, 232, 246));
        p.setColor(group, QPalette::HighlightedText, QColor(Qt::red));
    }
    setPalette(p);
}

// Refuses missing items, and a target that is the dragged item or lies beneath it, which would
// make a cycle. It checks by walking up from the target through its parents.
bool CustomerTreeWidget::acceptable(QTreeWidgetItem* dragged, QTreeWidgetItem* target) const {
    if (!dragged || !target) return false;
    for (QTreeWidgetItem* t = target; t; t = t->parent())
        if (t == dragged) return false;
    return true;
}

void CustomerTreeWidget::dragMoveEvent(QDragMoveEvent* e) {
    // itemAt gives null over empty space, so a drop below the last row is refused.
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    // Only drags started in this tree are taken, and the dragged item is taken to be the current
    // item (single selection).
    if (e->source() == this && acceptable(currentItem(), target)) {
        e->setDropAction(Qt::MoveAction);
        e->accept();
    } else {
        e->ignore();
    }
}

void CustomerTreeWidget::dropEvent(QDropEvent* e) {
    QTreeWidgetItem* dragged = currentItem();
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    // The tree is changed by hand below, never by the view's own move.
    e->setDropAction(Qt::IgnoreAction);
    // Accepting even a refused drop ends the drag without the view acting on it.
    e->accept();
    if (e->source() != this || !acceptable(dragged, target)) return;
    try {
        // The database move comes first; a refusal or DbError returns before any item is touched,
        // so the tree and the table stay in step.
        const Result r =
            CustomerTree(m_db).move(CustomerPanel::psidOf(dragged), CustomerPanel::psidOf(target));
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
    } catch (const DbError& err) {
        MessageBoxes::error(this, err.message());
        return;
    }
    // The item must be detached from its parent, or from the top level, before it can be inserted
    // again; insertChild(0) puts it first under the target.
    QTreeWidgetItem* parent = dragged->parent();
    if (parent)
        parent->removeChild(dragged);
    else
        takeTopLevelItem(indexOfTopLevelItem(dragged));
    target->insertChild(0, dragged);
    target->setExpanded(true);
    // Making the target current emits currentItemChanged, so the panel announces the new parent as
    // the selected customer.
    setCurrentItem(target);
    emit moved(dragged, target);
}

CustomerPanel::CustomerPanel(Database& db, QWidget* parent) : QWidget(parent), m_db(db) {
    auto* hint = new QLabel(QStringLiteral("(客户编号、名称、地址、电话、手机)"), this);
    auto* searchLabel = new QLabel(QStringLiteral("客户查询"), this);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("customerSearch"));
    auto* add = new QPushButton(QStringLiteral("新建客户"), this);
    auto* sub = new QPushButton(QStringLiteral("下级客户"), this);
    auto* rename = new QPushButton(QStringLiteral("改名"), this);
    m_import = new QPushButton(QStringLiteral("导入客户"), this);
    auto* remove = new QPushButton(QStringLiteral("删除"), this);
    m_tree = new CustomerTreeWidget(db, this);

    auto* searchRow = new QHBoxLayout;
    searchRow->addWidget(searchLabel);
    searchRow->addWidget(m_search, 1);
    auto* buttons = new QGridLayout;
    buttons->setSpacing(4);
    buttons->addWidget(add, 0, 0);
    buttons->addWidget(sub, 0, 1);
    buttons->addWidget(rename, 0, 2);
    buttons->addWidget(m_import, 1, 0);
    buttons->addWidget(remove, 1, 1);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(hint);
    lay->addLayout(searchRow);
    lay->addLayout(buttons);
    lay->addWidget(m_tree, 1);

    // The search runs on every change of the text, not on Enter.
    connect(m_search, &QLineEdit::textChanged, this, &CustomerPanel::search);
    connect(add, &QPushButton::clicked, this, [this] { newCustomer(false); });
    connect(sub, &QPushButton::clicked, this, [this] { newCustomer(true); });
    connect(rename, &QPushButton::clicked, this, &CustomerPanel::renameCurrent);
    connect(remove, &QPushButton::clicked, this, &CustomerPanel::deleteCurrent);
    connect(m_import, &QPushButton::clicked, this, &CustomerPanel::importCustomers);
    // markCurrent needs both items to move the red text. A null current item, as while the tree is
    // cleared, emits nothing.
    connect(m_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                markCurrent(current, previous);
                if (current) emit customerSelected(psidOf(current), current->text(0));
            });
    // itemClicked fires even when the clicked item is already current, which currentItemChanged
    // does not.
    connect(m_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item) emit customerClicked(psidOf(item), item->text(0));
    });
}

// A null item, or one without psid data, gives 0, which no lookup here treats as a customer.
qint64 CustomerPanel::psidOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kPsidRole).toLongLong() : 0;
}

void CustomerPanel::markCurrent(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
    // Clearing ForegroundRole returns the previous item to the palette's text colour.
    if (previous) previous->setData(0, Qt::ForegroundRole, QVariant());
    if (current) current->setForeground(0, QColor(Qt::red));
}

void CustomerPanel::rebuild() {
    // The customer the desk is on stays current (renamed, perhaps); the first customer only when
    // it is gone or none was chosen yet.
    const qint64 kept = currentPsid();
    // The forest is built before the tree is cleared, so a DbError from build leaves the old items
    // in place.
    const QList<CustomerNode> forest = CustomerTree(m_db).build();
    const QSignalBlocker block(m_tree);
    m_tree->clear();
    for (const CustomerNode& n : forest)
        m_tree->addTopLevelItem(makeItem(n));
    m_tree->expandAll();
    m_tree->setFocus();
    const CustomerNode* leaf = CustomerTree::firstLeaf(forest);
    QTreeWidgetItem* item = nullptr;
    // Tries the kept customer first, then the first leaf; a psid of 0 or less is skipped, and so
    // is the second candidate once an item is found. Example: nothing chosen yet, so kept is 0 and
    // the first leaf is looked up.
    for (const qint64 wanted : {kept, leaf ? leaf->psid : qint64(0)}) {
        if (wanted <= 0 || item) continue;
        // A linear walk over every item, parents before children.
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            if (psidOf(*it) == wanted) {
                item = *it;
                break;
            }
    }
    // An empty tree, or neither candidate found, leaves no current item and announces nothing.
    if (!item) return;
    m_tree->setCurrentItem(item);
    // Called by hand because the blocked signals keep the currentItemChanged handler from running.
    markCurrent(item, nullptr);
    m_tree->scrollToItem(item);
    // Signals were blocked while filling; announce the selection once.
    QMetaObject::invokeMethod(
        this,
        [this, psid = psidOf(item), name = item->text(0)] {
            if (currentPsid() == psid) emit customerSelected(psid, name);
        },
        Qt::QueuedConnection);
}

qint64 CustomerPanel::currentPsid() const {
    return psidOf(m_tree->currentItem());
}

QString CustomerPanel::currentName() const {
    return m_tree->currentItem() ? m_tree->currentItem()->text(0) : QString();
}

// Returns false when the psid is not in the tree; on success the current-item connection emits
// customerSelected.
bool CustomerPanel::select(qint64 psid) {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if (psidOf(*it) == psid) {
            m_tree->setCurrentItem(*it);
            m_tree->scrollToItem(*it);
            return true;
        }
    return false;
}

void CustomerPanel::search(const QString& text) {
    try {
        // CustomerTree::search turns the typed text into a customer name; no name leaves the
        // selection alone. The first item in tree order whose text contains that name becomes
        // current.
        const auto name = CustomerTree(m_db).search(text);
        if (!name) return;
        for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
            if ((*it)->text(0).contains(*name)) {
                m_tree->setCurrentItem(*it);
                m_tree->scrollToItem(*it);
                return;
            }
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
}

void CustomerPanel::newCustomer(bool sub) {
    QTreeWidgetItem* selected = m_tree->currentItem();
    // A sub-customer needs a selected parent. A plain new customer goes beside the selected one,
    // under the same parent, or at the top level when nothing is selected.
    if (sub && !selected) return;
    NewCustomerDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted) return;
    QTreeWidgetItem* parentItem = sub ? selected : (selected ? selected->parent() : nullptr);
    const qint64 father = psidOf(parentItem);
    try {
        const auto psid = CustomerTree(m_db).add(dialog.customer(), father);
        if (!psid) return;
        // The item text is taken from the dialog's name, trimmed and cut to kMaxNameLength,
        // without reading the row back.
        CustomerNode node{
            *psid, father, dialog.customer().name.trimmed().left(CustomerTree::kMaxNameLength), {}};
        QTreeWidgetItem* item = makeItem(node);
        if (parentItem) {
            parentItem->addChild(item);
            parentItem->setExpanded(true);
        } else {
            m_tree->addTopLevelItem(item);
        }
        // Making the new item current announces it through customerSelected.
        m_tree->setCurrentItem(item);
        m_tree->scrollToItem(item);
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
}

void CustomerPanel::renameCurrent() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    bool ok = false;
    const QString answer = QInputDialog::getText(this, QStringLiteral("修改客户名称"),
                                                 QStringLiteral("请输入新的客户名称： "),
                                                 QLineEdit::Normal, QString(), &ok);
    // Cancel stops here; any entered text, empty included, is left to CustomerTree::rename to
    // accept or refuse.
    if (!ok) return;
    try {
        const auto name = CustomerTree(m_db).rename(psidOf(item), answer);
        if (!name) return;
        item->setText(0, *name);
        // The current item does not change on a rename, so customerSelected is emitted by hand to
        // pass on the new name.
        emit customerSelected(psidOf(item), *name);
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
    }
}

void CustomerPanel::deleteCurrent() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return;
    if (!MessageBoxes::ask(this, QStringLiteral("是否删除客户？"), QStringLiteral("提示"))) return;
    try {
        const Result r = CustomerTree(m_db).remove(psidOf(item));
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
    } catch (const DbError& e) {
        MessageBoxes::error(this, e.message());
        return;
    }
    // Deleting the item also deletes its child items.
    delete item;  // the tree moves its current item to a neighbour
    // When no neighbour became current, the first top-level item is taken, if there is one.
    if (!m_tree->currentItem() && m_tree->topLevelItemCount() > 0)
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
}

void CustomerPanel::importCustomers() {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("导入客户"), QString(),
        QStringLiteral("电子表格 (*.xlsx *.xls *.csv *.XLSX *.XLS *.CSV)"));
    if (!path.isEmpty()) {
        // A range of 0 to 0 shows a busy bar until the callback sets a maximum. The empty text
        // leaves no cancel button, and the dialog appears only if the import lasts over 300 ms.
        QProgressDialog progress(QStringLiteral("正在导入客户…"), QString(), 0, 0, this);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(300);
        try {
            const auto added = CustomersTransfer(m_db).importFile(path, [&](int done, int total) {
                progress.setMaximum(total);
                progress.setValue(done);
            });
            // The progress dialog is closed before any message box, so the two are never shown
            // together.
            progress.reset();
            if (added)
                MessageBoxes::info(this, CustomersTransfer::successText(),
                                   QStringLiteral("操作提示"));
            else
                MessageBoxes::show(this, added.refusal());
        } catch (const DbError& e) {
            progress.reset();
            MessageBoxes::error(this, e.message(), QStringLiteral("错误提示"));
        }
    }
    // Runs even after a cancelled, refused or failed import, reloading the tree from the database
    // and keeping the current customer when it still exists.
    rebuild();
}

}  // namespace dd
