#pragma once

#include <QTreeWidget>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace dd {

class Database;

// The tree of customers: only drops of its own nodes onto a node outside the dragged subtree are
// accepted, and the move goes through the service before the tree changes.
class CustomerTreeWidget : public QTreeWidget {
    Q_OBJECT
public:
    CustomerTreeWidget(Database& db, QWidget* parent = nullptr);

signals:
    void moved(QTreeWidgetItem* item, QTreeWidgetItem* target);

protected:
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    bool acceptable(QTreeWidgetItem* dragged, QTreeWidgetItem* target) const;
    Database& m_db;
};

// The customer panel of the desk: hint, search box, the five buttons and the tree.
class CustomerPanel : public QWidget {
    Q_OBJECT
public:
    explicit CustomerPanel(Database& db, QWidget* parent = nullptr);

    // Builds the tree from the database and selects the first leaf.
    void rebuild();
    qint64 currentPsid() const;
    QString currentName() const;
    bool select(qint64 psid);

    QTreeWidget* tree() const { return m_tree; }
    QLineEdit* searchBox() const { return m_search; }

    static qint64 psidOf(const QTreeWidgetItem* item);

    // The buttons' actions (public so the main window's menus can reach them).
    void newCustomer(bool sub);
    void renameCurrent();
    void deleteCurrent();
    void importCustomers();
    void search(const QString& text);

signals:
    // The current customer changed (or was renamed): load its card and list.
    void customerSelected(qint64 psid, const QString& name);
    // A mouse click on a node (after customerSelected when it changed the selection).
    void customerClicked(qint64 psid, const QString& name);

private:
    void markCurrent(QTreeWidgetItem* current, QTreeWidgetItem* previous);

    Database& m_db;
    QLineEdit* m_search;
    CustomerTreeWidget* m_tree;
    QPushButton* m_import;
};

}  // namespace dd
