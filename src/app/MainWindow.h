#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>

#include "ShellState.h"
#include "admin/Rights.h"
#include "data/AppContext.h"

class QAbstractButton;
class QTabWidget;
class QToolBar;

namespace dd {

class DeskPage;
class RecordsPage;
class UserManagement;

// The program's main window: the toolbar of launchers with their rights gates, the three tabs
// ("打印送货单", "送货单记录", "统计报表") and the status bar. Closing it writes the day's backup.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // One launcher of the toolbar or of the report page. A launcher without `open` belongs to a
    // screen that is not part of the program yet and is not shown. Gated launchers ask Rights
    // and show its refusal instead of opening.
    struct Launcher {
        QString caption;  // "产品资料&Z"; a report link may hold a second line after '\n'
        std::optional<Action> gate;
        std::function<void(MainWindow&)> open;
    };

    explicit MainWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The toolbar and the report links in their order on screen.
    static QList<Launcher> defaultToolbar();
    static QList<Launcher> defaultReportLinks();
    // Replaces the launchers (before start()).
    void setLaunchers(QList<Launcher> toolbar, QList<Launcher> reportLinks);

    // Runs the start-up after the login: works out the shell state, builds the window, then
    // announces the state (started) for the pages that apply their own parts of it.
    void start();
    const ShellState& shellState() const { return m_state; }
    AppContext& context() { return m_ctx; }

    // Runs a launcher: its gate first, then its screen. False when refused.
    bool launch(const Launcher& launcher);

    QToolBar* toolBar() const { return m_toolBar; }
    QTabWidget* tabs() const { return m_tabs; }
    QWidget* reportsPage() const { return m_reportsPage; }
    // The "送货单记录" tab (reopen its list after notes changed elsewhere).
    RecordsPage* recordsPage() const { return m_records; }
    QAbstractButton* toolbarButton(const QString& caption) const;
    QAbstractButton* reportLink(const QString& caption) const;

    // Screens opened from the main window; each is made once and kept for the run.
    void openUserManagement();
    void showHelpMenu();
    // "报表设置&P": the print-format chooser in maintenance mode.
    void openFormatMaintenance();

    // Shows the window as the user left it last time, else maximised.
    void showRemembered();

    // Writing the day's backup when the window closes (on by default).
    void setExitBackupEnabled(bool on) { m_exitBackup = on; }

    // "系统设置&S"; at the first start of a new database it opens by itself for the company data.
    void openSystemSettings(bool firstStart = false);
    // The first start of a new database: the system settings open once so that a 管理 user
    // enters the company data printed on every note. False when nothing was to be asked.
    bool askCompanyDataOnce();
    // "界面设置&C": which product columns show and the captions of columns and labels; the
    // desk and the records take new captions at once.
    void openInterfaceSettings();
    // "备份/恢复": the backup and restore screens.
    void openBackupRestore();
    // After a restore the window closes (without the day's backup, which would replace a copy
    // of the data the restore just replaced) and the program opens the database again.
    bool restartRequested() const { return m_restart; }
    void restartAfterRestore();

Q_SIGNALS:
    // After start-up: the record search takes its date range, grids their labels and pick lists.
    void started(const dd::ShellState& state);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildToolBar();
    void updateToolbarShortcuts();
    QWidget* buildDeliveryPage();
    QWidget* buildRecordsPage();
    QWidget* buildReportsPage();

    AppContext& m_ctx;
    ShellState m_state;
    QList<Launcher> m_toolbarLaunchers;
    QList<Launcher> m_reportLaunchers;
    QToolBar* m_toolBar = nullptr;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_reportsPage = nullptr;
    QPointer<UserManagement> m_userManagement;
    DeskPage* m_desk = nullptr;  // the first tab's page, when the desk is part of the program
    RecordsPage* m_records = nullptr;
    bool m_exitBackup = true;
    bool m_backupWritten = false;
    bool m_geometryRemembered = false;
    bool m_restart = false;
};

}  // namespace dd
