#pragma once

#include <QSqlQueryModel>
#include <QWidget>
#include <functional>

#include "data/AppContext.h"

class QPushButton;

namespace dd {

class DataGrid;
class EditableListModel;

// The editor of the basic-data lists ("选择资料设置"): the kinds on the left (caption "项目"), the
// entries of the focused kind on the right, with "增加选择项&A", "修改&E", "删除&D", "保存&S" and
// the entries' context menu "增加", "修改", "删除". Self-contained: a settings screen embeds it as
// it is.
//
// Every entry typed is written when its cell is left (Enter moves down the entries and from the
// last one on to a new one); "删除&D" deletes the focused entry at once. Kinds the program reads by
// name cannot be renamed. The desk, the records and the note editor read the lists at start: a
// change shows there at the next start; purchases and orders read them each time they open.
class BasicDataEditor : public QWidget {
    Q_OBJECT
public:
    explicit BasicDataEditor(AppContext& ctx, QWidget* parent = nullptr);
    ~BasicDataEditor() override;

    // Reads the kinds and the focused kind's entries again.
    void reload();
    // Focuses a kind by name; false when there is none.
    bool selectKind(const QString& kind);
    QString currentKind() const;

    // The actions of the buttons and the menu, also driven by tests.
    void addEntry();
    void editEntry();
    void editKind();
    void deleteEntry();
    void save();

    DataGrid* kindsGrid() const { return m_kinds; }
    DataGrid* entriesGrid() const { return m_entries; }
    QPushButton* button(const QString& text) const;

signals:
    // An entry was added, renamed or deleted.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void reloadEntries();
    qint64 currentZid() const;
    void commitEditors();

    AppContext& m_ctx;
    DataGrid* m_kinds = nullptr;
    QSqlQueryModel* m_kindsModel = nullptr;
    DataGrid* m_entries = nullptr;
    EditableListModel* m_entriesModel = nullptr;
    QList<QPushButton*> m_buttons;
};

}  // namespace dd
