#pragma once

#include <QDialog>
#include <QHash>
#include <QSqlQueryModel>

#include "data/AppContext.h"
#include "masterdata/BasicLists.h"

class QDateEdit;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableWidget;
class QWidget;

namespace dd {

class DataGrid;

// "送货单记录修改": a stored note's header and lines, editable only while the note is "未打印",
// with the note's status history below.
class NoteEditDialog : public QDialog {
    Q_OBJECT
public:
    NoteEditDialog(AppContext& ctx, const QString& number, const BasicLists::Snapshot& lists,
                   QWidget* parent = nullptr);

    QString number() const { return m_number; }
    // Anything was written while the screen was open.
    bool changed() const { return m_changed; }

    // The buttons' and menus' actions (public for tests).
    void startEditing();  // "修改 &E"
    void save();          // "保存 &S"
    void editLines();     // line menu "修改"
    void deleteLine();    // line menu "删除"
    void pickDate(const QDate& day);

    QWidget* field(const QString& column) const { return m_fields.value(column); }
    QWidget* headerPanel() const { return m_header; }
    DataGrid* lineGrid() const { return m_lines; }
    QTableWidget* historyTable() const { return m_history; }

private:
    void load();
    void reloadLines();
    void loadHistory();
    void setLinesEditable(bool on);
    void updateOwed();
    QString text(const QString& column) const;
    void setText(const QString& column, const QString& value);

    AppContext& m_ctx;
    QString m_number;
    BasicLists::Snapshot m_lists;
    bool m_changed = false;
    bool m_linesEditable = false;
    QWidget* m_header = nullptr;
    QDateEdit* m_date = nullptr;
    QHash<QString, QWidget*> m_fields;
    QString m_dateText;       // 日期, not shown
    bool m_paidMark = false;  // 是否收款, not shown
    DataGrid* m_lines = nullptr;
    QSqlQueryModel m_lineModel;
    QTableWidget* m_history = nullptr;
};

}  // namespace dd
