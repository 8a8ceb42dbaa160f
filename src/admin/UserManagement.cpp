/*
 * Builds the user-account window: a button bar, an edit card (ID, password with a clear box, post,
 * right) and a read-only DataGrid fed from Users::list() through a QStandardItemModel. A mode of
 * Browse, Add or Edit decides what is enabled. In Browse the card mirrors the grid's current row
 * through showFocused; in Add and Edit the grid is locked and the card is typed into. startAdd or
 * startEdit enter an edit mode, while save and removeFocused call Users and then reload, which
 * ends by setting Browse. reload, showFocused, save and removeFocused do their work inside
 * ScreenAction::run.
 */
#include "UserManagement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "Rights.h"
#include "Users.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"
#include "widgets/ScreenMemory.h"

namespace dd {

UserManagement::UserManagement(AppContext& ctx, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx) {
    setWindowTitle(QStringLiteral("增加用户、设置权限、密码"));
    setObjectName(QStringLiteral("UserManagement"));

    m_add = new QPushButton(QStringLiteral("&A增加"));
    m_edit = new QPushButton(QStringLiteral("&E修改"));
    m_save = new QPushButton(QStringLiteral("&S保存"));
    m_delete = new QPushButton(QStringLiteral("&D删除"));
    m_close = new QPushButton(QStringLiteral("&X关闭"));
    auto* bar = new QHBoxLayout;
    for (QPushButton* b : {m_add, m_edit, m_save, m_delete, m_close}) {
        b->setAutoDefault(true);  // Enter presses the button that has the focus
        bar->addWidget(b);
    }
    bar->addStretch();

    m_id = new QLineEdit;
    m_password = new QLineEdit;
    m_password->setEchoMode(QLineEdit::Password);
    m_clearPassword = new QCheckBox(QStringLiteral("清除密码"));
    // Ticking clears any typed password and locks the box. Unticking re-enables it only outside
    // Browse, so m_mode must already hold the new mode when setMode unticks the box.
    connect(m_clearPassword, &QCheckBox::toggled, m_password, [this](bool on) {
        m_password->setEnabled(!on && m_mode != Mode::Browse);
        if (on) m_password->clear();
    });
    m_post = new QLineEdit;
    m_right = new QComboBox;
    m_right->addItems(Rights::values());
    auto* note = new QLabel(QStringLiteral("(管理权限可以操作所有功能)"));
    note->setStyleSheet(QStringLiteral("color: #c0392b;"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户："), m_id);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password, 1);
    passwordRow->addWidget(m_clearPassword);
    form->addRow(QStringLiteral("密码"), passwordRow);
    form->addRow(QStringLiteral("职务："), m_post);
    auto* rightRow = new QHBoxLayout;
    rightRow->addWidget(m_right, 1);
    rightRow->addWidget(note);
    form->addRow(QStringLiteral("权限："), rightRow);

    // The read-only list: typing in it moves nothing (no search that would change the user the
    // edit boxes show).
    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels(
        {QStringLiteral("用户"), QStringLiteral("职务"), QStringLiteral("权限")});
    m_list = new DataGrid(this);
    m_list->setModel(m_model);
    m_list->view()->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->view()->verticalHeader()->hide();
    m_list->setSampleWidth(QStringLiteral("用户"), QStringLiteral("用户名称十个字符"));
    m_list->setSampleWidth(QStringLiteral("职务"), QStringLiteral("销售部经理"));
    m_list->setMemoryKey(QStringLiteral("users/list"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(form);
    layout->addWidget(m_list, 1);
    resize(520, 420);
    ScreenMemory::track(this, QStringLiteral("users"));

    connect(m_add, &QPushButton::clicked, this, &UserManagement::startAdd);
    connect(m_edit, &QPushButton::clicked, this, &UserManagement::startEdit);
    connect(m_save, &QPushButton::clicked, this, &UserManagement::save);
    connect(m_delete, &QPushButton::clicked, this, &UserManagement::removeFocused);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    // In Add or Edit the grid is disabled, and this guard also keeps a row change from overwriting
    // a half-typed card.
    connect(m_list, &DataGrid::currentRowChanged, this, [this] {
        if (m_mode == Mode::Browse) showFocused();
    });
    // Enter goes from box to box down the card, and from the right to 保存.
    for (QWidget* w : std::initializer_list<QWidget*>{m_id, m_password, m_post, m_right})
        w->installEventFilter(this);
    reload();
}

// Enter moves focus down the card (ID, password, post, right, then 保存) and is swallowed, so it
// never reaches an autoDefault button. When 清除密码 has disabled the password box, Enter in the ID
// box jumps straight to the post box.
bool UserManagement::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            QWidget* next = watched == m_id         ? m_password
                            : watched == m_password ? m_post
                            : watched == m_post     ? static_cast<QWidget*>(m_right)
                                                    : m_save;
            if (!next->isEnabled()) next = watched == m_id ? m_post : next;
            next->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Rereads the list each time the window is shown and keeps the focused user, but only in Browse,
// so an unsaved card is not thrown away.
void UserManagement::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_mode == Mode::Browse) reload(focusedId());
}

void UserManagement::reload(const QString& id) {
    ScreenAction::run(this, [&] {
        const QList<Users::User> users = Users(m_ctx.db).list();
        {
            // Blocks currentRowChanged while the rows are rebuilt, so showFocused does not run
            // once per row; setMode below shows the chosen row once.
            QSignalBlocker block(m_list);
            m_model->setRowCount(0);
            for (const Users::User& u : users)
                m_model->appendRow({new QStandardItem(u.id), new QStandardItem(u.post),
                                    new QStandardItem(u.right)});
        }
        // The ID match is exact and case-sensitive and falls back to row 0; if IDs repeat, the
        // last match wins. Example: reload("bob") over the rows ADMIN and BOB focuses row 0.
        int focus = 0;
        for (int r = 0; r < users.size(); ++r)
            if (!id.isEmpty() && users[r].id == id) focus = r;
        // An empty list sets no current row, so setMode leaves Edit and Delete disabled.
        if (!users.isEmpty()) m_list->setCurrent(focus);
        setMode(Mode::Browse);
    });
}

void UserManagement::selectUser(const QString& id) {
    reload(id);
}

QString UserManagement::focusedId() const {
    const int row = m_list->currentRow();
    if (row < 0) return {};
    return m_list->value(row, QStringLiteral("用户")).toString();
}

void UserManagement::showFocused() {
    ScreenAction::run(this, [&] {
        const int row = m_list->currentRow();
        const bool has = row >= 0;
        m_id->setText(has ? m_list->value(row, QStringLiteral("用户")).toString() : QString());
        m_post->setText(has ? m_list->value(row, QStringLiteral("职务")).toString() : QString());
        // findText gives -1 for a right that is not among Rights::values(), and std::max turns
        // that into the first entry.
        m_right->setCurrentIndex(
            has ? std::max(0,
                           m_right->findText(m_list->value(row, QStringLiteral("权限")).toString()))
                : 0);
        // The stored password is never shown. The placeholder only tells whether one exists,
        // looked up through Users::find, which ignores case and surrounding spaces.
        m_password->clear();
        const auto user = has ? Users(m_ctx.db).find(m_id->text()) : std::nullopt;
        m_password->setPlaceholderText(user && user->hasPassword ? QStringLiteral("已设置密码")
                                                                 : QStringLiteral("无密码"));
    });
}

// m_mode is stored first because unticking 清除密码 below fires its toggled handler, which reads
// m_mode to decide whether the password box is enabled.
void UserManagement::setMode(Mode mode) {
    m_mode = mode;
    const bool editing = mode != Mode::Browse;
    for (QWidget* w : std::initializer_list<QWidget*>{m_id, m_password, m_post, m_right})
        w->setEnabled(editing);
    m_clearPassword->setChecked(false);
    // Clearing a password only applies to an existing user, so this box is usable only in Edit.
    m_clearPassword->setEnabled(mode == Mode::Edit);
    m_save->setEnabled(editing);
    m_list->setEnabled(!editing);
    // Edit and Delete need a current row, so in an empty list both stay off.
    m_edit->setEnabled(!editing && m_list->currentRow() >= 0);
    m_delete->setEnabled(!editing && m_list->currentRow() >= 0);
    if (mode == Mode::Browse) showFocused();
    if (mode == Mode::Edit) m_password->setPlaceholderText(QStringLiteral("不修改密码请留空"));
}

void UserManagement::startAdd() {
    // setMode runs first because it unticks 清除密码 and enables the boxes; the card is then blanked
    // and the right is preset.
    setMode(Mode::Add);
    m_editing.clear();
    m_id->clear();
    m_password->clear();
    m_password->setPlaceholderText(QStringLiteral("可为空"));
    m_post->clear();
    m_right->setCurrentIndex(m_right->findText(Rights::operatorRight()));
    m_id->setFocus();
}

void UserManagement::startEdit() {
    // The ID is taken before the mode changes because Users::update needs the old ID when the
    // account is renamed on the card.
    m_editing = focusedId();
    if (m_editing.isEmpty()) return;
    setMode(Mode::Edit);
    m_id->setFocus();
}

void UserManagement::save() {
    ScreenAction::run(this, [&] {
        // Guards direct calls; 保存 itself is disabled in Browse.
        if (m_mode == Mode::Browse) return;
        Users users(m_ctx.db);
        // hasPassword is left false because Users::add and update do not read it.
        const Users::User user{m_id->text(), m_post->text(), m_right->currentText(), false};
        // Editing: no new password typed keeps the old one; "清除密码" removes it.
        std::optional<QString> newPassword;
        // Examples: a blank, unticked box gives nullopt and keeps the old password; a ticked box
        // gives an empty string; typing "abc" gives "abc".
        if (m_clearPassword->isChecked())
            newPassword = QString();
        else if (!m_password->text().isEmpty())
            newPassword = m_password->text();
        // Add takes the box text as it stands, with an empty box meaning no password; only Edit
        // uses the three-way value.
        const Result r = m_mode == Mode::Add ? users.add(user, m_password->text())
                                             : users.update(m_editing, user, newPassword);
        // On a refusal the mode and the typed card stay as they are, so the operator can correct
        // them and press 保存 again.
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        // Users stores the ID trimmed, so the trimmed text matches the saved row in reload's exact
        // comparison. reload also returns to Browse before the confirmation appears.
        reload(user.id.trimmed());
        MessageBoxes::info(this, QStringLiteral("资料已保存!"));
    });
}

void UserManagement::removeFocused() {
    ScreenAction::run(this, [&] {
        const QString id = focusedId();
        // With no current row there is nothing to delete, and no question is asked.
        if (id.isEmpty()) return;
        if (!MessageBoxes::ask(this, QStringLiteral("您是否真的要删除这笔用户记录吗?"),
                               QStringLiteral("信息")))
            return;
        const Result r = Users(m_ctx.db).remove(id);
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        // The deleted user is gone, so the focus falls back to the first row.
        reload();
    });
}

}  // namespace dd
