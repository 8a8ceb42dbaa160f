#pragma once

#include <QDialog>
#include <functional>

#include "data/AppContext.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace dd {

// "数据恢复" (管理 only): the last backup's time, the backup file to bring back (proposed from the
// last backup's folder, another chosen with the button beside it), a progress bar and
// "恢复 F2" / "关闭 Esc". A restored database is opened again by the program: `restored` asks
// the main window for that.
class RestoreDialog : public QDialog {
    Q_OBJECT
public:
    explicit RestoreDialog(AppContext& ctx, QWidget* parent = nullptr);

    // Replaces the file chooser (tests); returns the chosen file, empty when cancelled.
    void setFileChooser(std::function<QString(const QString& current)> chooser) {
        m_chooser = std::move(chooser);
    }

    QLineEdit* fileBox() const { return m_file; }
    QProgressBar* progressBar() const { return m_progress; }
    QLabel* lastTimeLabel() const { return m_lastTime; }

    // "恢复 F2". True when the database was replaced.
    bool restore();
    void chooseFile();
    bool wasRestored() const { return m_restored; }

Q_SIGNALS:
    void restored();

private:
    AppContext& m_ctx;
    QLabel* m_lastTime = nullptr;
    QLineEdit* m_file = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_restore = nullptr;
    QPushButton* m_close = nullptr;
    std::function<QString(const QString&)> m_chooser;
    bool m_restored = false;
};

}  // namespace dd
