#pragma once

#include <QDialog>
#include <functional>

#include "data/AppContext.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace dd {

// "数据备份": the last backup's time and folder, the folder to back up into (today's folder under
// "数据备份" until the user chooses another with the button beside it), a progress bar and
// "备份 F2" / "关闭 Esc".
class BackupDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackupDialog(AppContext& ctx, QWidget* parent = nullptr);

    // Replaces the folder chooser (tests); returns the chosen folder, empty when cancelled.
    void setFolderChooser(std::function<QString(const QString& current)> chooser) {
        m_chooser = std::move(chooser);
    }

    QLineEdit* pathBox() const { return m_path; }
    QProgressBar* progressBar() const { return m_progress; }
    QPushButton* backupButton() const { return m_backup; }
    QLabel* lastTimeLabel() const { return m_lastTime; }
    QLabel* lastFolderLabel() const { return m_lastFolder; }

    // "备份 F2". True when the copy was written.
    bool backUp();
    void chooseFolder();

private:
    void showLast();

    AppContext& m_ctx;
    QLabel* m_lastTime = nullptr;
    QLabel* m_lastFolder = nullptr;
    QLineEdit* m_path = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_backup = nullptr;
    QPushButton* m_close = nullptr;
    std::function<QString(const QString&)> m_chooser;
};

}  // namespace dd
