/*
 * The main shell: a toolbar and a report tab built from two lists of launchers, plus the desk and
 * records tabs. Each launcher holds a caption, an optional rights gate and an opener. The
 * constructor only stores the lists, and start() builds the toolbar, the three tabs and the status
 * bar, then wires the desk to the records page. Every click goes through launch(), which checks
 * the gate before calling the opener. closeEvent writes the exit backup at most once per window.
 */
#include "MainWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AppStyle.h"
#include "HelpMenu.h"
#include "admin/BackupRestoreDialog.h"
#include "admin/ExitBackup.h"
#include "admin/InterfaceSettingsDialog.h"
#include "admin/SystemSettingsDialog.h"
#include "admin/UserManagement.h"
#include "cheques/ChequeScreen.h"
#include "core/NumberGenerator.h"
#include "data/Settings.h"
#include "widgets/ScreenMemory.h"

#include "desk/CustomerPanel.h"
#include "desk/DeliveryPickerDialogs.h"
#include "desk/DeskPage.h"
#include "masterdata/MasterDataWindows.h"
#include "masterdata/MasterListWindow.h"
#include "masterdata/ProductCatalogue.h"
#include "orders/OrderWindow.h"
#include "orders/OverdueOrdersScreen.h"
#include "printing/FormatChooser.h"
#include "printing/PrintPaths.h"
#include "purchasing/PurchaseReconciliationScreen.h"
#include "purchasing/PurchaseWindow.h"
#include "records/RecordListModel.h"
#include "records/RecordsPage.h"
#include "reports/ReportLaunchers.h"
#include "widgets/MessageBoxes.h"

namespace dd {

namespace {

// A link of the report tab: Enter opens it as Space and a click do.
class ReportLink : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // Only an unmodified Return or Enter is turned into animateClick, which shows the press and
    // then emits clicked like a mouse click. Every other key keeps the tool button's handling.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == Qt::NoModifier) {
            animateClick();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

// Drops every '&' and line break, for example "产品资料&Z" → "产品资料Z" and "送货汇总表\n(客户)" → "送货汇总表(客户)".
// The results serve as object names.
QString plainCaption(QString caption) {
    caption.remove(QLatin1Char('&'));
    return caption.replace(QLatin1Char('\n'), QString());
}

// "客户资料": modeless and open once; closing it builds the desk's tree again.
void openCustomerList(MainWindow& w) {
    // The window is found by its object name. Because it deletes itself on close, the next call
    // after closing builds a fresh one.
    if (auto* open = w.findChild<MasterListWindow*>(QStringLiteral("customerList"))) {
        open->raise();
        open->activateWindow();
        return;
    }
    MasterListWindow* window = MasterDataWindows::customers(w.context(), &w);
    window->setObjectName(QStringLiteral("customerList"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Rebuilding after the list closes makes customers added or renamed there show in the desk's
    // tree, and the tree takes the keyboard back.
    QObject::connect(window, &QDialog::finished, &w, [&w] {
        if (auto* desk = w.findChild<DeskPage*>()) {
            desk->customerPanel()->rebuild();
            desk->customerPanel()->tree()->setFocus();
        }
    });
    window->show();
}

void openSuppliers(MainWindow& w) {
    // Modal: the unique_ptr deletes the list as soon as exec returns.
    std::unique_ptr<MasterListWindow> window(MasterDataWindows::suppliers(w.context(), &w));
    window->exec();
}

}  // namespace

MainWindow::MainWindow(AppContext& ctx, QWidget* parent)
    : QMainWindow(parent),
      m_ctx(ctx),
      m_toolbarLaunchers(defaultToolbar()),
      m_reportLaunchers(defaultReportLinks()) {
    setObjectName(QStringLiteral("MainWindow"));
}

MainWindow::~MainWindow() = default;

// Entries with no opener are left off the toolbar, and a nullopt gate means no rights check.
// Captions keep their '&' because updateToolbarShortcuts derives each shortcut from it.
QList<MainWindow::Launcher> MainWindow::defaultToolbar() {
    // Left to right as on screen. A screen joins the toolbar by giving its entry an opener.
    return {
        {QStringLiteral("客户订单&R"), std::nullopt,
         [](MainWindow& w) { OrderWindow::open(w.context(), &w); }},
        {QStringLiteral("进货管理&J"), std::nullopt,
         [](MainWindow& w) { PurchaseWindow::open(w.context(), &w); }},
        {QStringLiteral("产品资料&Z"), Action::OpenProductMaintenance,
         [](MainWindow& w) { ProductCatalogue::openMaintenance(w.context(), &w, false); }},
        {QStringLiteral("用户管理&E"), Action::OpenUserManagement,
         [](MainWindow& w) { w.openUserManagement(); }},
        {QStringLiteral("客户资料&U"), Action::OpenCustomerMaintenance, openCustomerList},
        {QStringLiteral("供应商&G"), std::nullopt, openSuppliers},
        {QStringLiteral("系统设置&S"), Action::OpenSystemSettings,
         [](MainWindow& w) { w.openSystemSettings(); }},
        {QStringLiteral("界面设置&C"), Action::OpenInterfaceSettings,
         [](MainWindow& w) { w.openInterfaceSettings(); }},
        {QStringLiteral("报表设置&P"), std::nullopt,
         [](MainWindow& w) { w.openFormatMaintenance(); }},
        {QStringLiteral("备份/恢复"), std::nullopt, [](MainWindow& w) { w.openBackupRestore(); }},
        // Alt+Z is the catalogue's: the cheque screen takes Alt+B.
        {QStringLiteral("支票打印&B"), std::nullopt,
         [](MainWindow& w) {
             // The cheque screen lives on the stack and is modal, so it is destroyed when closed.
             ChequeScreen screen(w.context(), &w);
             screen.exec();
         }},
        {QStringLiteral("帮助&H"), std::nullopt, [](MainWindow& w) { w.showHelpMenu(); }},
        {QStringLiteral("退出&X"), std::nullopt, [](MainWindow& w) { w.close(); }},
    };
}

QList<MainWindow::Launcher> MainWindow::defaultReportLinks() {
    // Every gated report link checks the same right.
    const Action gated = Action::OpenReports;
    // A statistics link chooses its report, runs it and shows the statistics screen.
    const auto statistics = [](const QString& type) {
        return [type](MainWindow& w) { ReportLaunchers::openStatistics(w.context(), &w, type); };
    };
    return {
        {QStringLiteral("送货汇总表\n(客户/月份)"), gated,
         statistics(QStringLiteral("送货统计报表(客户、月份)"))},
        {QStringLiteral("送货汇总表(客户)"), gated,
         statistics(QStringLiteral("送货统计报表(客户)"))},
        {QStringLiteral("送货汇总表\n(车牌/月份)"), gated,
         statistics(QStringLiteral("送货统计报表(车牌、月份)"))},
        {QStringLiteral("送货汇总表(车牌)"), gated,
         statistics(QStringLiteral("送货统计报表(车牌)"))},
        {QStringLiteral("送货汇总表\n(业务员)"), gated,
         statistics(QStringLiteral("送货统计报表(业务员)"))},
        {QStringLiteral("送货汇总表\n(业务员/月份)"), gated,
         statistics(QStringLiteral("送货统计报表(业务员、月份)"))},
        {QStringLiteral("送货汇总表(月份)"), gated,
         statistics(QStringLiteral("送货统计报表(月份)"))},
        {QStringLiteral("送货汇总表\n(产品)"), gated,
         statistics(QStringLiteral("送货统计报表(产品)"))},
        {QStringLiteral("客户对账单"), gated, statistics(QStringLiteral("送货对账单"))},
        {QStringLiteral("进货对账单"), std::nullopt,
         [](MainWindow& w) { PurchaseReconciliationScreen::open(w.context(), &w); }},
        {QStringLiteral("利润统计"), gated,
         [](MainWindow& w) { ReportLaunchers::openProfit(w.context(), &w); }},
        {QStringLiteral("客户账款统计"), gated,
         [](MainWindow& w) { ReportLaunchers::openBalances(w.context(), &w); }},
        {QStringLiteral("库存报警查询"), std::nullopt,
         [](MainWindow& w) { ReportLaunchers::openStockAlarm(w.context(), &w); }},
        {QStringLiteral("订单误期天数"), std::nullopt,
         [](MainWindow& w) { OverdueOrdersScreen::open(w.context(), &w); }},
    };
}

// Only takes effect when called before start(), which reads both lists. Buttons made earlier look
// up their launcher by index when clicked.
void MainWindow::setLaunchers(QList<Launcher> toolbar, QList<Launcher> reportLinks) {
    m_toolbarLaunchers = std::move(toolbar);
    m_reportLaunchers = std::move(reportLinks);
}

void MainWindow::start() {
    // The check of the file before its first write reads all of it: it runs while the clerk
    // starts work, not before the window appears.
    m_ctx.db.checkInBackground();
    // The values the shell starts from (theme, numbering, records range, note date) are read once
    // here and reused by the page builders below.
    m_state = ShellState::load(m_ctx);
    AppStyle::apply(m_state.standardTheme);
    ScreenMemory::setUser(m_ctx.session.user);

    // With a short name such as "恒通" the title becomes "送货单管理 标准版 - 恒通". The same rule is applied
    // again when system settings are saved.
    const QString company = Settings(m_ctx.db).text(QStringLiteral("中文简称"));
    setWindowTitle(company.isEmpty() ? QStringLiteral("送货单管理 标准版")
                                     : QStringLiteral("送货单管理 标准版 - %1").arg(company));

    // The toolbar must exist before updateToolbarShortcuts runs, since it reads m_toolBar without
    // a check. The desk page is built before the records page because the records wiring needs
    // m_desk.
    buildToolBar();
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("mainTabs"));
    m_tabs->addTab(buildDeliveryPage(), QStringLiteral("打印送货单"));
    m_tabs->addTab(buildRecordsPage(), QStringLiteral("送货单记录"));
    m_tabs->addTab(buildReportsPage(), QStringLiteral("统计报表"));
    m_tabs->setCurrentIndex(0);
    setCentralWidget(m_tabs);
    // Each tab switch recomputes which toolbar shortcuts yield to buttons on the new page.
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::updateToolbarShortcuts);
    updateToolbarShortcuts();

    QStatusBar* bar = statusBar();
    bar->addWidget(new QLabel(QStringLiteral("实用、快捷、专业--深受用户好评的送货单打印软件！")),
                   1);
    // An operator with no right text is shown as "无权限".
    const QString right =
        m_ctx.session.right.isEmpty() ? QStringLiteral("无权限") : m_ctx.session.right;
    bar->addPermanentWidget(
        new QLabel(QStringLiteral("操作员：%1（%2）").arg(m_ctx.session.operatorName(), right)));
    bar->addPermanentWidget(new QLabel(m_state.noteDateText));

    resize(1200, 760);
    // `track` reports whether a saved geometry exists, and showRemembered chooses between it and a
    // maximized window.
    m_geometryRemembered = ScreenMemory::track(this, QStringLiteral("main"));
    // The clerk starts by picking a customer: the tree has the keyboard.
    if (m_desk) m_desk->customerPanel()->tree()->setFocus(Qt::OtherFocusReason);
    Q_EMIT started(m_state);
}

void MainWindow::showRemembered() {
    // Maximized on a first run, where nothing has been remembered yet.
    if (m_geometryRemembered)
        show();
    else
        showMaximized();
}

void MainWindow::updateToolbarShortcuts() {
    // Every accelerator shown works. Where the page in front has a button with the same one
    // ("修改送货单&E" on the record tab, "&H 帮助" on the desk), the page's button answers it.
    QSet<QKeySequence> pageKeys;
    if (QWidget* page = m_tabs ? m_tabs->currentWidget() : nullptr)
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(page) && b->isEnabled() && b->text().contains(QLatin1Char('&')))
                pageKeys.insert(QKeySequence::mnemonic(b->text()));
    for (QAction* a : m_toolBar->actions()) {
        const QKeySequence key = QKeySequence::mnemonic(a->text());
        // An empty sequence removes the shortcut. QKeySequence::mnemonic gives Alt plus the letter
        // after '&'.
        a->setShortcut(pageKeys.contains(key) ? QKeySequence() : key);
    }
}

void MainWindow::buildToolBar() {
    m_toolBar = new QToolBar(QStringLiteral("工具栏"), this);
    m_toolBar->setObjectName(QStringLiteral("mainToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolBar->setIconSize(QSize(24, 24));
    // Icons are keyed by the full caption, '&' included. A caption missing from this table gets
    // SP_FileIcon.
    const QHash<QString, QStyle::StandardPixmap> icons = {
        {QStringLiteral("用户管理&E"), QStyle::SP_DirHomeIcon},
        {QStringLiteral("帮助&H"), QStyle::SP_DialogHelpButton},
        {QStringLiteral("退出&X"), QStyle::SP_DialogCloseButton},
        {QStringLiteral("产品资料&Z"), QStyle::SP_FileDialogDetailedView},
        {QStringLiteral("客户资料&U"), QStyle::SP_FileDialogContentsView},
        {QStringLiteral("系统设置&S"), QStyle::SP_ComputerIcon},
        {QStringLiteral("界面设置&C"), QStyle::SP_DesktopIcon},
        {QStringLiteral("报表设置&P"), QStyle::SP_FileIcon},
        {QStringLiteral("备份/恢复"), QStyle::SP_DriveHDIcon},
        {QStringLiteral("客户订单&R"), QStyle::SP_FileDialogListView},
        {QStringLiteral("进货管理&J"), QStyle::SP_ArrowDown},
        {QStringLiteral("供应商&G"), QStyle::SP_DirIcon},
        {QStringLiteral("支票打印&B"), QStyle::SP_FileDialogInfoView},
    };
    for (int i = 0; i < m_toolbarLaunchers.size(); ++i) {
        const Launcher& l = m_toolbarLaunchers[i];
        if (!l.open) continue;
        QAction* a = m_toolBar->addAction(
            style()->standardIcon(icons.value(l.caption, QStyle::SP_FileIcon)), l.caption);
        a->setObjectName(plainCaption(l.caption));
        // The index is captured rather than a reference to the entry, and the launcher is read
        // from the list when the action fires.
        connect(a, &QAction::triggered, this, [this, i] { launch(m_toolbarLaunchers[i]); });
    }
    addToolBar(Qt::TopToolBarArea, m_toolBar);
}

QWidget* MainWindow::buildDeliveryPage() {
    auto* desk = new DeskPage(m_ctx, this);
    m_desk = desk;
    desk->setNoteNumberEditable(m_state.noteNumberEditable);
    // An empty number from the state leaves the desk's own number in place.
    if (!m_state.nextDeliveryNumber.isEmpty()) desk->setNoteNumber(m_state.nextDeliveryNumber);
    desk->setCustomerCardVisible(m_state.showCustomerCard);
    DeliveryPickerDialogs::connectTo(m_ctx, desk);
    // The desk's help and exit requests go to the same handlers as the toolbar, so exiting from
    // the desk also passes through closeEvent.
    connect(desk, &DeskPage::helpRequested, this, &MainWindow::showHelpMenu);
    connect(desk, &DeskPage::exitRequested, this, &QWidget::close);
    return desk;
}

QWidget* MainWindow::buildRecordsPage() {
    auto* page = new RecordsPage(m_ctx, this);
    page->setObjectName(QStringLiteral("recordsPage"));
    m_records = page;
    page->setStartValues(m_state.recordsFrom, m_state.recordsTo, m_state.lists);
    // The records page is linked to the desk only when the desk exists.
    if (m_desk) {
        // A mouse click on a customer lists that customer's notes.
        connect(m_desk, &DeskPage::customerChanged, page,
                [page](const QString& name, bool byClick) {
                    // Only mouse clicks switch the records list, so moving through the tree with
                    // the keys leaves it as it is.
                    if (byClick) page->showCustomer(name);
                });
        // A copy takes the desk's number (typed by hand) and moves the desk to the next one.
        page->setNoteNumberSource([this] { return m_desk->noteNumber(); });
        // An empty next number leaves the desk's number unchanged.
        connect(page, &RecordsPage::noteCopied, this, [this](const QString&, const QString& next) {
            if (!next.isEmpty()) m_desk->setNoteNumber(next);
        });
        // A note stored on the desk shows in the records at once.
        connect(m_desk, &DeskPage::noteIssued, page, &RecordsPage::reload);
        // Templates may list the notes the records tab shows (dataset dxjebDdst).
        const auto recordsList = [page] {
            const ListStatement& s = page->listModel()->statement();
            return RecordsList{s.sql(), s.params};
        };
        m_desk->printPaths().setRecordsList(recordsList);
        // "送货单记录打印": the record print path (the first print of an unprinted note takes
        // its stock), then the list shows the new status.
        page->setPrintHandler([this, page, recordsList](const QString& number) {
            // A fresh PrintPaths is made for each print. A failure is reported only when it comes
            // with a message, and the list reloads either way so the status is current.
            PrintPaths paths(m_ctx, this);
            paths.setRecordsList(recordsList);
            if (!paths.printRecord(number, m_desk->customerName(), m_desk->salesman()) &&
                !paths.error().isEmpty())
                MessageBoxes::warning(this, paths.error());
            page->reload();
        });
    }
    return page;
}

QWidget* MainWindow::buildReportsPage() {
    m_reportsPage = new QWidget;
    m_reportsPage->setObjectName(QStringLiteral("reportsPage"));
    auto* grid = new QGridLayout;
    grid->setSpacing(16);
    // `shown` counts placed links, so skipped launchers leave no gap. With five columns, the 8th
    // link (shown = 7) lands in row 1, column 2.
    int shown = 0;
    for (int i = 0; i < m_reportLaunchers.size(); ++i) {
        const Launcher& l = m_reportLaunchers[i];
        if (!l.open) continue;
        auto* link = new ReportLink;
        link->setText(l.caption);
        link->setObjectName(plainCaption(l.caption));
        link->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
        link->setIconSize(QSize(32, 32));
        link->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        link->setAutoRaise(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setMinimumSize(140, 90);
        // As on the toolbar, the launcher is looked up by index when the link is clicked.
        connect(link, &QToolButton::clicked, this, [this, i] { launch(m_reportLaunchers[i]); });
        grid->addWidget(link, shown / 5, shown % 5);
        ++shown;
    }
    auto* title = new QLabel(QStringLiteral("统计报表"));
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    f.setBold(true);
    title->setFont(f);
    auto* layout = new QVBoxLayout(m_reportsPage);
    layout->setContentsMargins(32, 24, 32, 24);
    layout->addWidget(title);
    layout->addSpacing(12);
    // The placeholder text appears only when no launcher has an opener.
    if (shown == 0) layout->addWidget(new QLabel(QStringLiteral("当前版本还没有可用的统计报表。")));
    layout->addLayout(grid);
    layout->addStretch();
    return m_reportsPage;
}

// A launcher without a gate skips the rights check. A refusal is shown to the clerk and returns
// false, and an entry with no opener returns true after doing nothing.
bool MainWindow::launch(const Launcher& launcher) {
    if (launcher.gate) {
        const Result allowed = Rights::check(m_ctx.session, *launcher.gate);
        if (!allowed) {
            MessageBoxes::show(this, allowed.refusal());
            return false;
        }
    }
    if (launcher.open) launcher.open(*this);
    return true;
}

// The match is on the full action text, '&' included (for example "帮助&H"), and widgetForAction
// yields the toolbar's button for it.
QAbstractButton* MainWindow::toolbarButton(const QString& caption) const {
    if (!m_toolBar) return nullptr;
    for (QAction* a : m_toolBar->actions())
        if (a->text() == caption)
            return qobject_cast<QAbstractButton*>(m_toolBar->widgetForAction(a));
    return nullptr;
}

// The match is on the caption as set, line breaks included.
QAbstractButton* MainWindow::reportLink(const QString& caption) const {
    if (!m_reportsPage) return nullptr;
    for (QAbstractButton* b : m_reportsPage->findChildren<QAbstractButton*>())
        if (b->text() == caption) return b;
    return nullptr;
}

void MainWindow::openUserManagement() {
    // Created on first use and kept as a child for the run, so a second open raises the same
    // window.
    if (!m_userManagement) m_userManagement = new UserManagement(m_ctx, this);
    m_userManagement->show();
    m_userManagement->raise();
    m_userManagement->activateWindow();
}

void MainWindow::openFormatMaintenance() {
    FormatChooser chooser(m_ctx, FormatChooser::Mode::Maintenance, this);
    chooser.exec();
}

bool MainWindow::askCompanyDataOnce() {
    const QString asked = QStringLiteral("已填公司资料");
    // Returns false without opening anything for an operator who may not open system settings, or
    // when the flag is already set.
    if (!Rights::allows(m_ctx.session, Action::OpenSystemSettings) ||
        Settings(m_ctx.db).flag(asked))
        return false;
    // Asked once: a firm that closes the screen finds it again under "系统设置&S".
    Settings(m_ctx.db).set(asked, true);
    openSystemSettings(true);
    return true;
}

void MainWindow::openSystemSettings(bool firstStart) {
    SystemSettingsDialog dialog(m_ctx, this);
    if (firstStart) dialog.showWelcome();
    connect(&dialog, &SystemSettingsDialog::saved, this, [this] {
        const Settings settings(m_ctx.db);
        const QString company = settings.text(QStringLiteral("中文简称"));
        setWindowTitle(company.isEmpty() ? QStringLiteral("送货单管理 标准版")
                                         : QStringLiteral("送货单管理 标准版 - %1").arg(company));
        if (m_desk) m_desk->setCustomerCardVisible(settings.flag(QStringLiteral("是否显示客户")));
    });
    // Typed-by-hand numbering makes the desk's number editable. Switching back gives the desk a
    // freshly generated number at once.
    connect(&dialog, &SystemSettingsDialog::numberingChanged, this, [this](bool typedByHand) {
        if (!m_desk) return;
        m_desk->setNoteNumberEditable(typedByHand);
        if (!typedByHand)
            m_desk->setNoteNumber(NumberGenerator(m_ctx.db, m_ctx.clock).generateDelivery());
    });
    connect(&dialog, &SystemSettingsDialog::nextNumberChanged, this, [this](const QString& next) {
        if (m_desk && !next.isEmpty()) m_desk->setNoteNumber(next);
    });
    // After a reset the desk tab comes to the front with its customer tree rebuilt, and the
    // records list reloads.
    connect(&dialog, &SystemSettingsDialog::systemReset, this, [this](const QString& next) {
        m_tabs->setCurrentIndex(0);
        if (m_desk) {
            m_desk->customerPanel()->rebuild();
            if (!next.isEmpty()) m_desk->setNoteNumber(next);
        }
        if (m_records) m_records->reload();
    });
    // As large as the screen (the screen is laid out for 1366×768).
    if (QScreen* s = screen()) dialog.setGeometry(s->availableGeometry());
    dialog.exec();
}

void MainWindow::openInterfaceSettings() {
    InterfaceSettingsDialog dialog(m_ctx, this);
    connect(&dialog, &InterfaceSettingsDialog::saved, this, [this] {
        if (m_desk) m_desk->applyScreenLabels();
        if (m_records) m_records->applyScreenLabels();
    });
    dialog.exec();
}

void MainWindow::openBackupRestore() {
    BackupRestoreDialog dialog(m_ctx, this);
    dialog.exec();
    // A restore closes the window through restartAfterRestore.
    if (dialog.wasRestored()) restartAfterRestore();
}

void MainWindow::restartAfterRestore() {
    // A restart skips the exit backup: closeEvent writes it only while m_exitBackup is true.
    m_restart = true;
    m_exitBackup = false;
    close();
}

void MainWindow::showHelpMenu() {
    QMenu* menu = HelpMenu::create(this, &m_ctx.db);
    // The menu deletes itself when closed, so each call builds a fresh one from HelpMenu::create.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // At the mouse when a help button was clicked; under the toolbar's button when Alt+H opened it.
    QPoint at = QCursor::pos();
    bool byMouse = false;
    // The menu counts as mouse-opened when the cursor lies over any visible button whose text,
    // without '&', contains "帮助". This covers both the desk's button and the toolbar's.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text().remove(QLatin1Char('&')).contains(QStringLiteral("帮助")) &&
            b->rect().contains(b->mapFromGlobal(at)))
            byMouse = true;
    // Otherwise, for example with Alt+H, the menu drops below the toolbar's help button. It stays
    // at the cursor when that button is hidden.
    if (QAbstractButton* button = toolbarButton(QStringLiteral("帮助&H"));
        !byMouse && button && button->isVisible())
        at = button->mapToGlobal(button->rect().bottomLeft());
    menu->popup(at);
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Back from another screen (or after midnight): new notes are dated today.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_desk)
        m_desk->resetDatePicker();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_exitBackup && !m_backupWritten) {
        // A failure is logged by the backup itself; it must not keep the program from ending.
        ExitBackup(m_ctx.db, m_ctx.clock, m_ctx.dataFolder).run();
        // The flag keeps a second close event from writing another backup. The event is always
        // accepted, whatever the backup did.
        m_backupWritten = true;
    }
    event->accept();
}

}  // namespace dd
