#pragma once

#include <QDialog>
#include <QHash>
#include <QList>
#include <QSqlQueryModel>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "data/AppContext.h"
#include "data/Refusal.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;

namespace dd {

class DataGrid;
class PickList;

// The rows of a selection list with the ticks drawn as check boxes; a tick changed on screen shows
// at once, without reading the list again.
class PickListModel : public QSqlQueryModel {
    Q_OBJECT
public:
    using QSqlQueryModel::QSqlQueryModel;
    void reload(QSqlQuery&& query);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QString key(int row) const;
    bool isTicked(int row) const;
    void setTickShown(int row, bool ticked);

private:
    QHash<int, bool> m_shown;
};

// The one selection dialog of the program, configured per use: a search box, a list with a tick
// column, "全选"/"反选" over the rows the search shows, "确定&T" and "关闭&X". Optionally a master
// list above (the order-line picker: orders above, the current order's lines below), editable
// columns written through the configuration, and extra buttons.
//
// Keys: typing in the search box narrows the list at once; Enter there ticks the only row left
// (a scanned code) or moves into the list; in the list Space ticks or unticks the current row,
// Enter does the same and moves on (in a list with editable columns Enter moves between cells);
// Alt+T confirms; Esc closes. Ticks belong to this dialog and are cleared when it closes.
class PickerDialog : public QDialog {
    Q_OBJECT
public:
    struct Column {
        QString field;
        QString caption;  // empty: the field name
        int width = 0;    // 0: the grid's default
    };
    // The master list (optional): its rows, what becomes of the current one.
    struct Master {
        QList<Column> columns;
        QString keyField;
        std::function<QSqlQuery(const QString& search)> list;
        std::function<void(const QString& key)> select;
    };
    struct Config {
        QString title;        // "选择客户"
        QString searchLabel;  // "客户查询"
        QList<Column> columns;
        QStringList editable;
        std::function<Result(const QString& key, const QString& field, const QVariant& value)>
            writer;
        // "确定&T": the message to show, or the refusal.
        std::function<Outcome<QString>()> confirm;
        // After lines were added (the caller reloads its own list).
        std::function<void()> added;
        std::optional<Master> master;
    };

    PickerDialog(AppContext& ctx, PickList& list, Config config, QWidget* parent = nullptr);
    ~PickerDialog() override;

    // An extra button left of "确定&T"; its action runs guarded and the list is read again.
    QPushButton* addButton(const QString& text, std::function<void()> action);

    // The actions, also driven by tests.
    void search(const QString& text);
    void toggleRow(int row);
    void toggleAll();
    bool confirm();
    void reload();

    QLineEdit* searchBox() const { return m_search; }
    DataGrid* grid() const { return m_grid; }
    DataGrid* masterGrid() const { return m_masterGrid; }
    QPushButton* selectAllButton() const { return m_toggle; }
    QPushButton* confirmButton() const { return m_confirm; }
    PickListModel* model() const { return m_model; }
    PickList& pickList() { return m_list; }

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void reloadMaster();
    void selectMaster(int row);
    QString listSearch() const;
    bool isEditableField(const QString& field) const;

    AppContext& m_ctx;
    PickList& m_list;
    Config m_config;
    QLineEdit* m_search = nullptr;
    DataGrid* m_grid = nullptr;
    PickListModel* m_model = nullptr;
    DataGrid* m_masterGrid = nullptr;
    QSqlQueryModel* m_masterModel = nullptr;
    QPushButton* m_toggle = nullptr;
    QPushButton* m_confirm = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    int m_extraButtons = 0;
    bool m_selectAll = true;  // what the toggle button does next
};

}  // namespace dd
