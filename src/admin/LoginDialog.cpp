/*
 * Login dialog that lists the user IDs from Users, checks the typed ID and password through
 * Users::login and, on success, keeps the returned Session and accepts. The event filter makes
 * Enter move focus through ID, password and the login button instead of pressing a button early.
 */
#include "LoginDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "Users.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"

namespace dd {

LoginDialog::LoginDialog(Database& db, QWidget* parent) : QDialog(parent), m_db(db) {
    setWindowTitle(QStringLiteral("登录"));
    // No close box: the way out is the exit button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinMaxButtonsHint);
    setObjectName(QStringLiteral("LoginDialog"));

    auto* title = new QLabel(QStringLiteral("送货单管理"));
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);

    m_id = new QComboBox;
    m_id->setEditable(true);
    // NoInsert keeps a typed ID out of the list; the edit text starts at "Admin" with no list
    // entry selected.
    m_id->setInsertPolicy(QComboBox::NoInsert);
    for (const Users::User& u : Users(m_db).list())
        m_id->addItem(u.id);
    m_id->setCurrentIndex(-1);
    m_id->setEditText(QStringLiteral("Admin"));
    m_id->setMinimumWidth(200);

    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用 户:"), m_id);
    form->addRow(QStringLiteral("密 码:"), m_password);

    m_login = new QPushButton(QStringLiteral("&L 登录"));
    m_exit = new QPushButton(QStringLiteral("&X 退出"));
    m_login->setAutoDefault(true);
    m_login->setDefault(false);
    m_exit->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_login);
    buttons->addWidget(m_exit);

    auto* status = new QStatusBar;
    status->setSizeGripEnabled(false);
    status->addPermanentWidget(new QLabel(QStringLiteral("初始密码为空")));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->addWidget(status);

    // Enter walks from the ID to the password to the login button.
    m_id->lineEdit()->installEventFilter(this);
    m_password->installEventFilter(this);
    connect(m_login, &QPushButton::clicked, this, &LoginDialog::tryLogin);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    // Focus starts on the password, since an ID is already filled in.
    m_password->setFocus();
}

bool LoginDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Returning true swallows the key, so Enter in a box never reaches the dialog's own
            // key handling.
            if (watched == m_id->lineEdit()) {
                m_password->setFocus();
                return true;
            }
            if (watched == m_password) {
                m_login->setFocus();
                return true;
            }
        }
    }
    // Every other event and watched object takes the normal path.
    return QDialog::eventFilter(watched, event);
}

void LoginDialog::tryLogin() {
    ScreenAction::run(this, [&] {
        // currentText is the edit text, so an ID that was typed but is not in the list is tried as
        // well.
        const QString id = m_id->currentText();
        if (id.trimmed().isEmpty()) {
            MessageBoxes::warning(this, QStringLiteral("请先选择或者输入用户ID!"));
            m_id->setFocus();
            return;
        }
        const Outcome<Session> result = Users(m_db).login(id, m_password->text());
        if (!result) {
            // The password is selected so the next attempt replaces it rather than appending to
            // it.
            m_password->setFocus();
            m_password->selectAll();
            MessageBoxes::show(this, result.refusal());
            return;
        }
        // The session is stored before accept, so it is set by the time exec returns.
        m_session = result.value();
        accept();
    });
}

}  // namespace dd
