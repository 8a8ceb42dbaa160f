#pragma once

#include <QDate>
#include <QHash>
#include <QSqlQueryModel>
#include <QWidget>
#include <functional>

#include "RecordSearch.h"
#include "data/AppContext.h"
#include "masterdata/BasicLists.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QThread;
class QTimer;

namespace dd {

class BatchDialog;
class DataGrid;
class RecordListModel;

// The "送货单记录" tab: the filter boxes, the record list with its status menu, the product
// search and the lines of the focused note. Lists are filled in the background (RecordListModel)
// so typing never waits for the database; the last box changed decides the list.
class RecordsPage : public QWidget {
    Q_OBJECT
public:
    explicit RecordsPage(AppContext& ctx, QWidget* parent = nullptr);
    ~RecordsPage() override;

    // Start-up values: the days the calendars open on and the basic-data lists of the pick lists.
    void setStartValues(const QDate& from, const QDate& to, const BasicLists::Snapshot& lists);
    // Re-reads the screen-label settings into the captions and labels.
    void applyScreenLabels();

    // The latest 200 notes (the list when the tab opens).
    void showLatest();
    // The notes of a customer clicked in the customer tree.
    void showCustomer(const QString& name);
    // Runs the list's current statement again (after notes changed elsewhere).
    void reload();

    // The note with the focus (empty when none).
    QString currentNumber() const;

    // "送货单记录打印&D" prints the focused note through this handler; the button is disabled
    // until one is set.
    void setPrintHandler(std::function<void(const QString& number)> handler);
    // When note numbers are typed by hand, a copy takes the desk's number field from here.
    void setNoteNumberSource(std::function<QString()> source) {
        m_numberSource = std::move(source);
    }

    // Actions of the buttons and menus (public for the main window and tests).
    void changeStatus(const QString& status);
    void deleteCurrent();
    void copyCurrent();
    void modifyCurrent();
    void openBatch();
    void editLines();
    void deleteLine();

    // Widgets, for the hosting window and tests.
    RecordListModel* listModel() const { return m_model; }
    DataGrid* recordGrid() const { return m_records; }
    DataGrid* lineGrid() const { return m_lines; }
    // A filter box by its field (客户名称, 状态, 日期从, 日期到, 送货车牌, 开单人员, 业务员,
    // 收款方式, 签回人员) or "智能查询".
    QLineEdit* filterBox(const QString& field) const { return m_boxes.value(field); }
    QLineEdit* productBox() const { return m_productBox; }
    QLabel* messageLabel() const { return m_message; }
    QMenu* statusMenu() const { return m_statusMenu; }
    QMenu* lineMenu() const { return m_lineMenu; }

signals:
    // Notes were changed, copied or deleted here (other screens reopen their lists).
    void notesChanged();
    // A copy was stored; `nextNumber` is what the desk's number field shows next (empty: keep).
    void noteCopied(const QString& number, const QString& nextNumber);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildFilters();
    QWidget* addFilter(QWidget* parent, const QString& field, bool dropDown, bool calendar);
    void scheduleFilter();
    void scheduleProducts();
    void runQuery();
    void setListStatement(const ListStatement& s);
    void onSort(const QString& field);
    void updateFooter();
    void reloadLines();
    RecordFilter currentFilter() const;
    QString focusedNumber() const;
    // Reads the filter boxes' drop-down values on a connection of its own.
    void loadDropDowns();

    AppContext& m_ctx;
    RecordListModel* m_model = nullptr;
    QSqlQueryModel m_lineModel;
    DataGrid* m_records = nullptr;
    DataGrid* m_lines = nullptr;
    QHash<QString, QLineEdit*> m_boxes;
    QHash<QString, QLabel*> m_boxLabels;
    QLineEdit* m_productBox = nullptr;
    QLabel* m_message = nullptr;
    QMenu* m_statusMenu = nullptr;
    QMenu* m_lineMenu = nullptr;
    QPushButton* m_printButton = nullptr;
    QTimer* m_debounce = nullptr;
    BatchDialog* m_batch = nullptr;
    QThread* m_dropDownLoader = nullptr;
    // The drop-downs' values are read from the page's first showing on (each is a pass over
    // every note: not worth it at start-up for a page that may never be opened).
    bool m_shown = false;
    bool m_listed = false;                    // a list statement was set
    QHash<QString, QStringList> m_dropDowns;  // by field, as last read

    enum class Source { Filter, Products };
    Source m_source = Source::Filter;
    ListStatement m_base;  // the list before any title sort
    QString m_sortField;
    bool m_sortDescending = true;
    QString m_linesOf;  // the note whose lines are shown
    bool m_linesEditable = false;
    QDate m_calendarFrom;
    QDate m_calendarTo;
    BasicLists::Snapshot m_lists;
    std::function<void(const QString&)> m_print;
    std::function<QString()> m_numberSource;
};

}  // namespace dd
