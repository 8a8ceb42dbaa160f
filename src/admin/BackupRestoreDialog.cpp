/*
 * Small menu dialog leading to the backup and restore screens; backup opens for any session,
 * restore only once Rights allows RestoreDatabase.
 */
#include "BackupRestoreDialog.h"

#include <QHBoxLayout>
#include <QPushButton>

#include "BackupDialog.h"
#include "RestoreDialog.h"
#include "Rights.h"
#include "widgets/MessageBoxes.h"

namespace dd {

BackupRestoreDialog::BackupRestoreDialog(AppContext& ctx, QWidget* parent)
    : QDialog(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("backupRestoreDialog"));
    setWindowTitle(QStringLiteral("数据备份及恢复"));
    auto* backup = new QPushButton(QStringLiteral("数据备份"));
    auto* restore = new QPushButton(QStringLiteral("数据恢复"));
    auto* close = new QPushButton(QStringLiteral("关闭&X"));
    for (QPushButton* b : {backup, restore, close}) {
        b->setMinimumSize(110, 48);
        b->setAutoDefault(true);
    }
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(backup);
    layout->addWidget(restore);
    layout->addWidget(close);
    connect(backup, &QPushButton::clicked, this, &BackupRestoreDialog::openBackup);
    connect(restore, &QPushButton::clicked, this, &BackupRestoreDialog::openRestore);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    backup->setFocus();
}

void BackupRestoreDialog::openBackup() {
    // Each click builds a fresh BackupDialog, so the last backup is read anew every time.
    BackupDialog dialog(m_ctx, this);
    dialog.exec();
}

void BackupRestoreDialog::openRestore() {
    // A refused session gets the rights message and never sees the restore screen.
    const Result allowed = Rights::check(m_ctx.session, Action::RestoreDatabase);
    if (!allowed) {
        MessageBoxes::show(this, allowed.refusal());
        return;
    }
    RestoreDialog dialog(m_ctx, this);
    dialog.exec();
    // After a restore this dialog records it, announces restored and closes itself with accept, so
    // the caller can reopen the database.
    if (dialog.wasRestored()) {
        m_restored = true;
        Q_EMIT restored();
        accept();
    }
}

}  // namespace dd
