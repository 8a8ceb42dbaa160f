#pragma once

#include <QDialog>

#include "data/AppContext.h"

class QPushButton;

namespace dd {

// "数据备份及恢复": opens the backup screen (every user) or the restore screen (管理 only).
class BackupRestoreDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackupRestoreDialog(AppContext& ctx, QWidget* parent = nullptr);

    void openBackup();
    void openRestore();
    bool wasRestored() const { return m_restored; }

Q_SIGNALS:
    // A backup was restored: the program must open its database again.
    void restored();

private:
    AppContext& m_ctx;
    bool m_restored = false;
};

}  // namespace dd
