#pragma once

#include <QDialog>

#include "data/Session.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace dd {

class Database;

// The login screen shown before the main window. Accepted with the session of the logged-in
// user; rejected through "&X 退出", which ends the program.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(Database& db, QWidget* parent = nullptr);

    Session session() const { return m_session; }

    // For tests and the start-up code.
    QComboBox* idBox() const { return m_id; }
    QLineEdit* passwordBox() const { return m_password; }
    QPushButton* loginButton() const { return m_login; }
    QPushButton* exitButton() const { return m_exit; }

public Q_SLOTS:
    void tryLogin();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Database& m_db;
    Session m_session;
    QComboBox* m_id = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_login = nullptr;
    QPushButton* m_exit = nullptr;
};

}  // namespace dd
