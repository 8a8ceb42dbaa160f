#pragma once

#include <QDialog>
#include <QSqlQueryModel>
#include <QStandardItemModel>

#include "data/AppContext.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace dd {

class DataGrid;

// "进货管理": purchase documents. The entry tab ("录入进货") holds the current document's header,
// the quick-entry box and its lines; the browse tab ("进货浏览") searches the documents and shows
// the lines of the one selected. A booked document is shown read-only.
class PurchaseWindow : public QDialog {
    Q_OBJECT
public:
    explicit PurchaseWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~PurchaseWindow() override;

    static void open(AppContext& ctx, QWidget* parent);

    // The document shown on the entry tab (empty: none).
    QString currentNumber() const { return m_number; }
    void showDocument(const QString& number);
    DataGrid* lines() const { return m_lines; }
    QLineEdit* quickEntry() const { return m_quick; }
    QTabWidget* tabs() const { return m_tabs; }

private:
    QWidget* buildEntryPage();
    QWidget* buildBrowsePage();
    void reloadChoices();
    void loadDocument();
    void reloadLines();
    void applyClosed(bool closed);
    void writeHeader();

    void newDocument();
    void copyDocument();
    void saveDocument();
    void deleteDocument();
    void postDocument();
    void printDocument();
    void runQuickEntry();
    void addEmptyLine();
    void deleteLine();
    void pickProducts();
    void search();
    void showBrowseLines();
    qint64 currentLineId() const;

    AppContext& m_ctx;
    QString m_number;
    bool m_closed = false;
    bool m_loading = false;

    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_numberBox = nullptr;
    QComboBox* m_warehouse = nullptr;
    QLineEdit* m_clerk = nullptr;
    QDateEdit* m_date = nullptr;
    QComboBox* m_supplier = nullptr;
    QLineEdit* m_status = nullptr;
    QLineEdit* m_quick = nullptr;
    DataGrid* m_lines = nullptr;
    QSqlQueryModel m_lineModel;

    QLineEdit* m_search = nullptr;
    QTableView* m_headers = nullptr;
    QStandardItemModel m_headerModel;
    DataGrid* m_browseLines = nullptr;
    QSqlQueryModel m_browseLineModel;
};

}  // namespace dd
