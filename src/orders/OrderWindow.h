#pragma once

#include <QDate>
#include <QDialog>
#include <QSqlQueryModel>
#include <QStandardItemModel>
#include <functional>

#include "data/AppContext.h"
#include "report/Report.h"

class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;

namespace dd {

class DataGrid;

// "订单管理": customer orders. The entry tab ("录入订单") holds the current order's header, the
// quick-entry box and its lines; the records tab ("订单记录、送货数量 查询") searches the orders,
// shows what each line has delivered and left, and takes the 实际完成时间. An audited order takes
// no more products and loses no lines; its line values stay editable.
class OrderWindow : public QDialog {
    Q_OBJECT
public:
    explicit OrderWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~OrderWindow() override;

    static void open(AppContext& ctx, QWidget* parent);

    // The order shown on the entry tab (empty: none).
    QString currentNumber() const { return m_number; }
    void showOrder(const QString& number);
    DataGrid* lines() const { return m_lines; }
    QLineEdit* quickEntry() const { return m_quick; }
    QTabWidget* tabs() const { return m_tabs; }
    DataGrid* records() const { return m_records; }
    DataGrid* recordLines() const { return m_recordLines; }
    QMenu* printMenu() const { return m_printMenu; }

    // Where a prepared print goes; the preview window unless a test replaces it.
    using PreviewHandler = std::function<void(const report::Report&)>;
    void setPreviewHandler(PreviewHandler handler) { m_preview = std::move(handler); }
    // The spreadsheet to import lines from; the file dialog unless a test replaces it.
    using FileChooser = std::function<QString()>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildEntryPage();
    QWidget* buildRecordsPage();
    void setUpLineGrid(DataGrid* grid, bool withDelivery);
    void reloadChoices();
    void loadOrder();
    void reloadLines();
    void applyAudited(bool audited);
    void writeHeader();
    bool commitLines();

    void newOrder();
    void editOrder();
    void copyOrder();
    void saveOrder();
    void deleteOrder();
    void auditOrder();
    void withdrawAudit();
    void print(const QString& format);
    void importLines();
    void runQuickEntry();
    void addEmptyLine();
    void deleteLine();
    void toggleAllTicks();
    void toggleTick();
    void deleteTicked();
    void pickProducts();
    void search();
    void showRecordLines();
    QString recordNumber(int row) const;
    bool writeLineCell(const QSqlQueryModel& model, int row, const QString& field,
                       const QVariant& value);
    bool writeRecordCell(int row, const QString& field, const QVariant& value);
    qint64 currentLineId() const;

    AppContext& m_ctx;
    QString m_number;
    bool m_audited = false;
    bool m_loading = false;
    bool m_allTicked = false;
    QDate m_shownDate;  // the days the date boxes showed when the order was loaded
    QDate m_shownDue;
    PreviewHandler m_preview;
    FileChooser m_chooseFile;

    QTabWidget* m_tabs = nullptr;
    QLineEdit* m_numberBox = nullptr;
    QDateEdit* m_date = nullptr;
    QDateEdit* m_due = nullptr;
    QComboBox* m_customer = nullptr;
    QComboBox* m_city = nullptr;
    QLineEdit* m_inspector = nullptr;
    QLineEdit* m_finished = nullptr;
    QLineEdit* m_scheduled = nullptr;
    QLineEdit* m_status = nullptr;
    QLineEdit* m_quick = nullptr;
    QPushButton* m_tickButton = nullptr;
    QMenu* m_printMenu = nullptr;
    DataGrid* m_lines = nullptr;
    QSqlQueryModel m_lineModel;
    QAbstractItemModel* m_lineView = nullptr;
    QList<QWidget*> m_enterChain;

    QLineEdit* m_search = nullptr;
    QCheckBox* m_remainingOnly = nullptr;
    DataGrid* m_records = nullptr;
    QStandardItemModel m_recordModel;
    DataGrid* m_recordLines = nullptr;
    QSqlQueryModel m_recordLineModel;
    QAbstractItemModel* m_recordLineView = nullptr;
};

}  // namespace dd
