/*
 * Dialog that shows bktime's last backup, lets the user pick a target folder and runs Backup::run
 * with a live percentage. The path box starts at Backup::defaultFolder and changes only through
 * chooseFolder. After a successful backup the last-backup labels are read again.
 */
#include "BackupDialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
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
#include "widgets/MessageBoxes.h"
#include "widgets/ScreenAction.h"

namespace dd {

BackupDialog::BackupDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("backupDialog"));
    setWindowTitle(QStringLiteral("数据备份"));
    m_lastTime = new QLabel;
    m_lastFolder = new QLabel;
    m_lastFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path = new QLineEdit;
    // Read-only: the folder comes from the default or the chooser, never from typing.
    m_path->setReadOnly(true);
    m_path->setMinimumWidth(420);
    auto* choose = new QToolButton;
    choose->setText(QStringLiteral("…"));
    choose->setToolTip(QStringLiteral("选择保存路径"));
    m_progress = new QProgressBar;
    // The bar counts percent, whatever unit the copy's own steps use.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_backup = new QPushButton(QStringLiteral("备份 F2"));
    m_close = new QPushButton(QStringLiteral("关闭 Esc"));
    m_backup->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("上次备份时间："), m_lastTime);
    form->addRow(QStringLiteral("上次保存路径："), m_lastFolder);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(choose);
    form->addRow(QStringLiteral("数据备份保存路径:"), pathRow);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_backup);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    connect(choose, &QToolButton::clicked, this, &BackupDialog::chooseFolder);
    connect(m_backup, &QPushButton::clicked, this, &BackupDialog::backUp);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), this);
    connect(f2, &QShortcut::activated, this, &BackupDialog::backUp);

    // When the default folder cannot be created the box is left empty, and backUp then refuses to
    // start.
    ScreenAction::run(this, [&] {
        showLast();
        m_path->setText(Backup(m_ctx.db, m_ctx.clock, m_ctx.dataFolder).defaultFolder());
    });
    m_backup->setFocus();
}

void BackupDialog::showLast() {
    const Backup::Last last = Backup::last(m_ctx.db);
    m_lastTime->setText(Backup::shownTime(last.time));
    m_lastFolder->setText(last.folder);
}

void BackupDialog::chooseFolder() {
    const QString current = m_path->text();
    // An installed chooser replaces the system folder dialog; an empty answer, as on cancel,
    // leaves the path unchanged.
    const QString chosen = m_chooser ? m_chooser(current)
                                     : QFileDialog::getExistingDirectory(
                                           this, QStringLiteral("选择保存路径"), current);
    if (!chosen.isEmpty()) m_path->setText(QDir::toNativeSeparators(chosen));
}

bool BackupDialog::backUp() {
    // F2 and the button both land here; the disabled backup button marks a copy already under way.
    if (!m_backup->isEnabled()) return false;  // a backup is running
    // Checked here before the buttons are disabled; Backup::run makes the same check on its own.
    if (m_path->text().trimmed().isEmpty()) {
        MessageBoxes::warning(this, QStringLiteral("数据备份保存路径不能为空!"));
        return false;
    }
    m_backup->setEnabled(false);
    // Close is disabled as well, and both buttons come back after the run whatever its outcome.
    m_close->setEnabled(false);
    m_progress->setValue(0);
    bool written = false;
    ScreenAction::run(this, [&] {
        // The copy goes in steps; between them the window paints the bar and stays responsive.
        const Outcome<QString> r =
            Backup(m_ctx.db, m_ctx.clock, m_ctx.dataFolder)
                .run(m_path->text(), [this](qint64 done, qint64 total) {
                    // Percent of the steps done: 256 of 1000 pages gives 25; a total of 0 shows 0.
                    m_progress->setValue(total > 0 ? int(done * 100 / total) : 0);
                    // User input is held back during the copy so no click or key starts another
                    // action mid-copy.
                    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                });
        if (!r) {
            MessageBoxes::show(this, r.refusal());
            return;
        }
        // Set only on success, so the return value is false for a refused or failed backup.
        written = true;
        m_progress->setValue(100);
        showLast();
        MessageBoxes::info(this, QStringLiteral("数据备份完毕!"));
    });
    m_backup->setEnabled(true);
    m_close->setEnabled(true);
    m_backup->setFocus();
    return written;
}

}  // namespace dd
