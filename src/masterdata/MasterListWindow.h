#pragma once

#include <QDialog>
#include <QHash>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "data/AppContext.h"
#include "data/Refusal.h"
#include "masterdata/ListChange.h"

class QLineEdit;
class QPushButton;
class QUrl;

namespace dd {

class DataGrid;
class EditableListModel;

// The list windows of master data ("客户资料", "供应商资料"): one editable list with a search box
// searched on every keystroke, "增加&A", "修改&E", "保存&S", "删除&D", export (and import where
// the list has one), configured per list.
//
// The list is read-only until "增加&A" or "修改&E"; then Enter and Tab move to the next column and
// from the last column to the first of the next row, appending a row after the last one. "保存&S"
// writes every pending change at once; searching, exporting, importing and closing write them
// first (a refused change keeps the window as it is).
class MasterListWindow : public QDialog {
    Q_OBJECT
public:
    struct Config {
        QString title;
        QStringList columns;               // shown, in order
        QHash<QString, QString> captions;  // column -> caption, where it differs
        QHash<QString, int> widths;
        QStringList hidden;  // listed but not shown
        std::function<QSqlQuery(const QString& search)> list;
        std::function<Result(const QList<ListChange>&)> save;
        std::function<Result(const QString& key)> remove;
        QString deleteQuestion;
        QString exportName;  // file name stem of an export
        // Writes the list for the search into the file; throws SpreadsheetError.
        std::function<void(const QString& file, const QString& search)> exportTo;
        // Optional import: button text, success text, the import itself with progress.
        QString importText;
        QString importSuccess;
        std::function<Outcome<int>(const QString& file, const std::function<void(int, int)>&)>
            importFrom;
    };

    MasterListWindow(AppContext& ctx, Config config, QWidget* parent = nullptr);
    ~MasterListWindow() override;

    // How an exported file is opened (the desktop's program by default); false when it could not
    // be.
    void setFileOpener(std::function<bool(const QUrl&)> open) { m_openFile = std::move(open); }

    // The buttons' actions, also driven by tests.
    void search(const QString& text);
    void addRow();
    void editRow();
    bool saveRows();
    void deleteRow();
    void exportTo(const QString& file);
    void importFrom(const QString& file);
    void reload();

    bool isEditing() const { return m_editing; }
    DataGrid* grid() const { return m_grid; }
    EditableListModel* model() const { return m_model; }
    QLineEdit* searchBox() const { return m_search; }
    QPushButton* button(const QString& text) const;

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void setEditing(bool on);
    bool savePendingFirst();

    AppContext& m_ctx;
    Config m_config;
    QLineEdit* m_search = nullptr;
    DataGrid* m_grid = nullptr;
    EditableListModel* m_model = nullptr;
    QList<QPushButton*> m_buttons;
    bool m_editing = false;
    std::function<bool(const QUrl&)> m_openFile;
};

}  // namespace dd
