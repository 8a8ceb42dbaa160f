/*
 * A dialog that restores a backup file, showing progress as it goes. The constructor lays out the
 * form and fills in the last backup's time and the proposed file. `chooseFile` replaces the path,
 * through the injected chooser or a file dialog. `restore` validates the path, asks for
 * confirmation and locks the buttons. It then calls Restore::run, feeding a progress callback, and
 * on success emits `restored` and accepts.
 */
#include "RestoreDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "Backup.h"
#include "Restore.h"
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"

namespace dd {

RestoreDialog::RestoreDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("restoreDialog"));
    setWindowTitle(QStringLiteral("数据恢复"));
    m_lastTime = new QLabel;
    m_file = new QLineEdit;
    // The path can change only through `chooseFile` or the proposal made in the constructor.
    m_file->setReadOnly(true);
    m_file->setMinimumWidth(420);
    auto* choose = new QToolButton;
    choose->setText(QStringLiteral("…"));
    choose->setToolTip(QStringLiteral("选择备份文件"));
    m_progress = new QProgressBar;
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_restore = new QPushButton(QStringLiteral("恢复 F2"));
    m_close = new QPushButton(QStringLiteral("关闭 Esc"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("上次备份时间："), m_lastTime);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(choose);
    form->addRow(QStringLiteral("数据保存路径："), fileRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_restore);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    connect(choose, &QToolButton::clicked, this, &RestoreDialog::chooseFile);
    connect(m_restore, &QPushButton::clicked, this, &RestoreDialog::restore);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, &RestoreDialog::restore);

    ScreenAction::run(this, [&] {
        m_lastTime->setText(Backup::shownTime(Backup::last(m_ctx.db).time));
        m_file->setText(Restore::proposedFile(m_ctx.db));
    });
    // With focus on 关闭, an Enter pressed at once goes to that button rather than to 恢复.
    m_close->setFocus();
}

void RestoreDialog::chooseFile() {
    const QString current = m_file->text();
    const QString chosen =
        m_chooser ? m_chooser(current)
                  : QFileDialog::getOpenFileName(
                        this, QStringLiteral("选择备份文件"),
                        current.isEmpty() ? QString() : QFileInfo(current).absolutePath(),
                        QStringLiteral("数据库备份 (*.db);;所有文件 (*)"));
    // A cancelled choice returns empty and leaves the current path as it was.
    if (!chosen.isEmpty()) m_file->setText(QDir::toNativeSeparators(chosen));
}

bool RestoreDialog::restore() {
    // The F2 shortcut stays live while the buttons are disabled, so this test stops a second
    // restore from starting during a running one.
    if (!m_restore->isEnabled()) return false;
    if (m_file->text().trimmed().isEmpty()) {
        MessageBoxes::warning(this, QStringLiteral("数据保存路径不能为空!"),
                              QStringLiteral("提示信息"));
        return false;
    }
    if (!MessageBoxes::ask(this, QStringLiteral("您是否确定恢复备份资料吗?"),
                           QStringLiteral("提示信息"), Refusal::Icon::Warning))
        return false;
    // The two buttons are locked for the run. The progress callback processes events while
    // excluding user input, so the window repaints but takes no clicks or keys.
    m_restore->setEnabled(false);
    m_close->setEnabled(false);
    m_progress->setValue(0);
    ScreenAction::run(this, [&] {
        const auto r =
            Restore::run(m_ctx.db.url(), m_ctx.session, m_ctx.clock, m_file->text(),
                         m_ctx.dataFolder, [this](qint64 done, qint64 total) {
                             // The percentage is done * 100 / total in 64-bit arithmetic: 2048 of
                             // 5000 gives 40. A total of 0 shows 0.
                             m_progress->setValue(total > 0 ? int(done * 100 / total) : 0);
                             QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                         });
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        // Set only once Restore::run has succeeded.
        m_restored = true;
        m_progress->setValue(100);
        MessageBoxes::info(this, QStringLiteral("数据恢复完毕!\n\n恢复前的数据库已另存为:\n%1\n\n"
                                                "程序将重新打开数据库, 请重新登录。")
                                     .arg(r->asideFile));
    });
    // The buttons come back in both outcomes, after the message box closes.
    m_restore->setEnabled(true);
    m_close->setEnabled(true);
    if (m_restored) {
        // `restored` is emitted before accept() so the main window can reopen the database as the
        // dialog closes.
        Q_EMIT restored();
        accept();
    }
    return m_restored;
}

}  // namespace dd
