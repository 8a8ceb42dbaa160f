#pragma once

#include <QWidget>

#include "data/AppContext.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStandardItemModel;

namespace dd {

class DataGrid;

// "增加用户、设置权限、密码": the list of operator accounts with add, edit, save and delete.
// Passwords typed here are stored hashed; editing leaves a password unchanged unless a new one
// is typed or "清除密码" is ticked.
class UserManagement : public QWidget {
    Q_OBJECT
public:
    explicit UserManagement(AppContext& ctx, QWidget* parent = nullptr);

    QPushButton* addButton() const { return m_add; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* deleteButton() const { return m_delete; }
    QLineEdit* idEdit() const { return m_id; }
    QLineEdit* passwordEdit() const { return m_password; }
    QLineEdit* postEdit() const { return m_post; }
    QComboBox* rightBox() const { return m_right; }
    QCheckBox* clearPasswordBox() const { return m_clearPassword; }
    DataGrid* list() const { return m_list; }

    // Rereads the list and focuses the user `id` (the first row when empty or gone).
    void reload(const QString& id = {});
    void selectUser(const QString& id);

public Q_SLOTS:
    void startAdd();
    void startEdit();
    void save();
    void removeFocused();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Mode { Browse, Add, Edit };
    void setMode(Mode mode);
    void showFocused();
    QString focusedId() const;

    AppContext& m_ctx;
    Mode m_mode = Mode::Browse;
    QString m_editing;  // ID of the user being edited
    QPushButton* m_add = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_close = nullptr;
    QLineEdit* m_id = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_post = nullptr;
    QComboBox* m_right = nullptr;
    QCheckBox* m_clearPassword = nullptr;
    DataGrid* m_list = nullptr;
    QStandardItemModel* m_model = nullptr;
};

}  // namespace dd
