/*
 * Drives MainWindow end to end against a throwaway database. Each test builds an AppContext from a
 * TempDatabase, a Session with a user name and right, a clock and a temporary data folder. It then
 * constructs the window, calls start() and inspects tabs, ShellState, toolbar buttons, report
 * links or files written under the data folder. Message boxes are recorded instead of shown
 * between init() and cleanup(), so refusals can be read back from MessageBoxes. Modal dialogs are
 * driven by a QTimer that polls every 20 ms for the active modal widget and types into it once,
 * because the call that opens the dialog blocks until the dialog closes.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "ScreenFixture.h"
#include "TempDatabase.h"
#include "admin/InterfaceSettingsDialog.h"
#include "admin/SystemSettingsDialog.h"
#include "admin/Users.h"
#include "app/GuideWindow.h"
#include "app/HelpMenu.h"
#include "app/MainWindow.h"
#include "app/QtTranslations.h"
#include "data/Clock.h"
#include "data/DemoData.h"
#include "data/Settings.h"
#include "data/Version.h"
#include "desk/CustomerPanel.h"
#include "desk/DeskPage.h"
#include "printing/CompanyHeader.h"
#include "records/RecordListModel.h"
#include "records/RecordsPage.h"
#include "reports/CustomerStatement.h"
#include "reports/StatisticsScreen.h"
#include "widgets/DataGrid.h"
#include "widgets/MessageBoxes.h"

using namespace dd;

namespace {

// The real launchers with their real gates, each opener replaced by one that only counts (the
// real screens are modal), so every gate can be exercised. User management opens modelessly and
// keeps its real opener.
struct Counting {
    // Counts per caption how often a launcher got past its gate; value() gives 0 for a caption
    // never opened, which is how a refusal shows up.
    QMap<QString, int> opened;
    // Takes the launchers by value and returns the altered copy, so the gates stay as they are and
    // only the openers change.
    QList<MainWindow::Launcher> fill(QList<MainWindow::Launcher> launchers) {
        for (auto& l : launchers)
            if (l.caption != QStringLiteral("用户管理&E"))
                l.open = [this, c = l.caption](MainWindow&) { ++opened[c]; };
        return launchers;
    }
};

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Skips the whole class when no database engine is available.
    void initTestCase() { DD_REQUIRE_ENGINE(); }
    // Recording is on for every test so refusals and notices never block; keyboardFromTheStart
    // turns it off again to let real dialogs appear.
    void init() { MessageBoxes::startRecording(true); }
    void cleanup() { MessageBoxes::stopRecording(); }

    // Runs the admin shell once with the standard theme and once with the styled one.
    void shellOfAnAdmin_data() {
        QTest::addColumn<bool>("standardTheme");
        QTest::newRow("standard look") << true;
        QTest::newRow("styled look") << false;
    }
    void shellOfAnAdmin() {
        QFETCH(bool, standardTheme);
        test::TempDatabase t;
        // A fixed clock makes every date deterministic: the note date text, a records range one
        // month back (2026-11-12 to 2026-12-12) and a backup folder named 20261212.
        FixedClock clock(QDate(2026, 12, 12));
        DemoData::fillSmall(t.db(), clock);
        // Written before the window is built, because start() loads ShellState from the settings.
        Settings(t.db()).set(QStringLiteral("标准主题"), standardTheme);
        QTemporaryDir data;
        AppContext ctx{t.db(), Session{QStringLiteral("Admin"), QStringLiteral("管理")}, clock,
                       data.path()};
        MainWindow w(ctx);
        w.setExitBackupEnabled(false);
        // start() must emit started exactly once.
        QSignalSpy started(&w, &MainWindow::started);
        w.start();
        QCOMPARE(started.size(), 1);
        QCOMPARE(w.tabs()->count(), 3);
        QCOMPARE(w.tabs()->tabText(0), QStringLiteral("打印送货单"));
        QCOMPARE(w.tabs()->tabText(1), QStringLiteral("送货单记录"));
        QCOMPARE(w.tabs()->tabText(2), QStringLiteral("统计报表"));
        QCOMPARE(w.tabs()->currentIndex(), 0);
        QVERIFY(w.toolbarButton(QStringLiteral("用户管理&E")));
        QVERIFY(w.toolbarButton(QStringLiteral("帮助&H")));
        QVERIFY(w.toolbarButton(QStringLiteral("退出&X")));

        const ShellState& s = w.shellState();
        QCOMPARE(s.noteDateText, QStringLiteral("2026年12月12日"));
        QCOMPARE(s.recordsFrom, QDate(2026, 11, 12));
        QCOMPARE(s.recordsTo, QDate(2026, 12, 12));
        // start() creates the day's backup folder under the data folder, named by the clock's
        // date.
        QVERIFY(s.backupFoldersReady);
        QVERIFY(QFileInfo(data.filePath(QStringLiteral("数据备份/20261212"))).isDir());
        QVERIFY(!s.nextDeliveryNumber.isEmpty());
        // With 是否生成单号 unset, a delivery number is generated and the field is read-only; the next
        // test shows the opposite case.
        QVERIFY(!s.noteNumberEditable);
        QCOMPARE(s.lists.choices.size(), 5);
        QCOMPARE(s.lists.picks.size(), 5);
        QVERIFY(!s.hideCostPrices);
        QCOMPARE(s.standardTheme, standardTheme);
        // The styled look installs an application style sheet; the standard look leaves it empty.
        QCOMPARE(qApp->styleSheet().isEmpty(), standardTheme);

        w.resize(1280, 800);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // DD_SCREENSHOT is optional; when it is unset, the replace does nothing and no picture is
        // taken.
        QString shot = qEnvironmentVariable("DD_SCREENSHOT");
        if (!standardTheme) shot.replace(QStringLiteral(".png"), QStringLiteral("-styled.png"));
        if (!shot.isEmpty()) {
            w.grab().save(shot);
            w.tabs()->setCurrentIndex(2);
            w.grab().save(
                QString(shot).replace(QStringLiteral(".png"), QStringLiteral("-reports.png")));
        }
    }

    // Checks ShellState::load alone, without a window, for two sessions on the same settings.
    void costPricesAndNumberFieldFollowTheSettings() {
        test::TempDatabase t;
        Settings settings(t.db());
        settings.set(QStringLiteral("不显示单价"), true);
        settings.set(QStringLiteral("是否生成单号"), true);
        FixedClock clock(QDate(2026, 12, 12));
        QTemporaryDir data;
        AppContext finance{t.db(), Session{QStringLiteral("f"), QStringLiteral("财务")}, clock,
                           data.path()};
        // With 是否生成单号 set, the number becomes editable and none is generated in advance.
        const ShellState s = ShellState::load(finance);
        QVERIFY(s.hideCostPrices);
        QVERIFY(s.noteNumberEditable);
        QVERIFY(s.nextDeliveryNumber.isEmpty());
        AppContext admin{t.db(), Session{QStringLiteral("a"), QStringLiteral("管理")}, clock,
                         data.path()};
        // The same 不显示单价 setting hides cost prices for a 财务 session but not for a 管理 one.
        QVERIFY(!ShellState::load(admin).hideCostPrices);
    }

    // Each row gives a right and whether the gated reports and user management may open; an empty
    // right is treated like 操作.
    void gates_data() {
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("reportsAllowed");
        QTest::addColumn<bool>("usersAllowed");
        QTest::newRow("管理") << QStringLiteral("管理") << true << true;
        QTest::newRow("财务") << QStringLiteral("财务") << true << false;
        QTest::newRow("操作") << QStringLiteral("操作") << false << false;
        QTest::newRow("empty") << QString() << false << false;
    }
    void gates() {
        QFETCH(QString, right);
        QFETCH(bool, reportsAllowed);
        QFETCH(bool, usersAllowed);
        test::TempDatabase t;
        QTemporaryDir data;
        // The system clock suffices here, since no date is checked.
        AppContext ctx{t.db(), Session{QStringLiteral("u"), right}, Clock::system(), data.path()};
        Counting counting;
        MainWindow w(ctx);
        w.setExitBackupEnabled(false);
        // Both the toolbar and the report links get counting openers, so every gate is exercised
        // without opening a real screen.
        w.setLaunchers(counting.fill(MainWindow::defaultToolbar()),
                       counting.fill(MainWindow::defaultReportLinks()));
        w.start();
        // The screenshot of the links page is only taken on the empty-right row.
        if (!qEnvironmentVariableIsEmpty("DD_SCREENSHOT") && right.isEmpty()) {
            w.resize(1280, 800);
            w.tabs()->setCurrentIndex(2);
            w.grab().save(qEnvironmentVariable("DD_SCREENSHOT")
                              .replace(QStringLiteral(".png"), QStringLiteral("-links.png")));
        }

        QAbstractButton* users = w.toolbarButton(QStringLiteral("用户管理&E"));
        QVERIFY(users);
        // Recordings are cleared before each click, so recorded() and last() reflect only that
        // click.
        MessageBoxes::clearRecorded();
        users->click();
        if (usersAllowed) {
            QVERIFY(MessageBoxes::recorded().isEmpty());
        } else {
            QCOMPARE(MessageBoxes::last().text, QStringLiteral("管理权限用户才能打开用户管理!"));
            QCOMPARE(MessageBoxes::last().caption, QStringLiteral("信息"));
        }

        // These links open only for rights with reportsAllowed; the three in open work for any
        // right.
        const QStringList gated = {"送货汇总表\n(客户/月份)",
                                   "送货汇总表(客户)",
                                   "送货汇总表\n(车牌/月份)",
                                   "送货汇总表(车牌)",
                                   "送货汇总表\n(业务员)",
                                   "送货汇总表\n(业务员/月份)",
                                   "送货汇总表(月份)",
                                   "送货汇总表\n(产品)",
                                   "客户对账单",
                                   "利润统计",
                                   "客户账款统计"};
        const QStringList open = {"进货对账单", "库存报警查询", "订单误期天数"};
        for (const QString& caption : gated + open) {
            QAbstractButton* link = w.reportLink(caption);
            QVERIFY2(link, qPrintable(caption));
            MessageBoxes::clearRecorded();
            link->click();
            // A link opens if it is one of the open ones or the right allows reports; either way,
            // each link is clicked exactly once here.
            const bool allowed = open.contains(caption) || reportsAllowed;
            QCOMPARE(counting.opened.value(caption), allowed ? 1 : 0);
            if (allowed) {
                QVERIFY(MessageBoxes::recorded().isEmpty());
            } else {
                QCOMPARE(MessageBoxes::last().text, QStringLiteral("您没有权限使用此功能！"));
                QCOMPARE(MessageBoxes::last().caption, QStringLiteral("信息"));
                // A refused report shows the warning icon, not just the text.
                QCOMPARE(MessageBoxes::last().icon, Refusal::Icon::Warning);
            }
        }

        // Enter on a link opens it, as Space does.
        QAbstractButton* alarm = w.reportLink(QStringLiteral("库存报警查询"));
        // The loop already opened this link once, so Return must raise the count to 2; QTRY waits
        // in case the key is handled through the event loop.
        QTest::keyClick(alarm, Qt::Key_Return);
        QTRY_COMPARE(counting.opened.value(QStringLiteral("库存报警查询")), 2);

        // The toolbar keeps its order; the other gated launchers refuse with their own text.
        const QStringList order = {"客户订单&R", "进货管理&J", "产品资料&Z", "用户管理&E",
                                   "客户资料&U", "供应商&G",   "系统设置&S", "界面设置&C",
                                   "报表设置&P", "备份/恢复",  "支票打印&B", "帮助&H",
                                   "退出&X"};
        QStringList shown;
        // The action texts are compared in order, mnemonics included.
        for (QAction* a : w.toolBar()->actions())
            shown << a->text();
        QCOMPARE(shown, order);
        // Each of these toolbar launchers refuses with its own message, which differ in wording
        // and punctuation.
        const std::pair<const char*, const char*> refused[] = {
            {"产品资料&Z", "管理权限才能打开产品资料！"},
            {"客户资料&U", "管理权限用户才能打开客户资料!"},
            {"系统设置&S", "管理权限用户才能打开系统设置!"},
            {"界面设置&C", "管理权限才能打开界面设置!"},
        };
        for (const auto& [caption, text] : refused) {
            MessageBoxes::clearRecorded();
            w.toolbarButton(QString::fromUtf8(caption))->click();
            // Only 管理 opens all four; 财务 additionally opens 产品资料, so for a 财务 row that one counts
            // 1 and the rest count 0.
            const bool allowed = right == QStringLiteral("管理") ||
                                 (right == QStringLiteral("财务") &&
                                  QString::fromUtf8(caption) == QStringLiteral("产品资料&Z"));
            QCOMPARE(counting.opened.value(QString::fromUtf8(caption)), allowed ? 1 : 0);
            if (!allowed) QCOMPARE(MessageBoxes::last().text, QString::fromUtf8(text));
        }
    }

    // The guide file must exist where HelpMenu looks for it, carry the anchor that 视频教程 jumps to,
    // and contain no broken picture or anchor.
    void guideShipsWithTheProgram() {
        const QString guide = HelpMenu::guideFile();
        QVERIFY(!guide.isEmpty());
        QFile f(guide);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        QVERIFY(html.contains(QStringLiteral("id=\"getting-started\"")));  // where 视频教程 opens
        QVERIFY(html.contains(QStringLiteral("快速入门")));
        // Every picture and every link inside the guide leads somewhere.
        const QDir dir = QFileInfo(guide).dir();
        // Image paths are resolved relative to the guide's own folder; a picture that fails to
        // load gives a null QImage.
        static const QRegularExpression image(QStringLiteral("<img[^>]*src=\"([^\"]+)\""));
        int pictures = 0;
        for (const auto& m : image.globalMatch(html)) {
            ++pictures;
            QVERIFY2(!QImage(dir.filePath(m.captured(1))).isNull(), qPrintable(m.captured(1)));
        }
        QVERIFY(pictures > 0);
        // Every in-page link #name must match an id="name" somewhere in the same HTML.
        static const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
        for (const auto& m : link.globalMatch(html))
            QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(m.captured(1))),
                     qPrintable(m.captured(1)));
    }

    // "帮助" opens the guide in its own window, "视频教程" at the getting-started section; Esc
    // closes it, and opening it again reuses the window.
    void helpMenuOpensTheGuide() {
        test::TempDatabase t;
        FixedClock clock(QDate(2026, 12, 12));
        QTemporaryDir data;
        AppContext ctx{t.db(), Session{QStringLiteral("Admin"), QStringLiteral("管理")}, clock,
                       data.path()};
        MainWindow w(ctx);
        w.setExitBackupEnabled(false);
        w.start();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // A fresh menu is built for each trigger and destroyed afterwards, so the guide window
        // must belong to the main window rather than the menu.
        auto trigger = [&](const QString& item) {
            std::unique_ptr<QMenu> menu(HelpMenu::create(&w, &t.db()));
            for (QAction* a : menu->actions())
                if (a->text() == item) a->trigger();
        };
        trigger(QStringLiteral("帮助"));
        auto* guide = w.findChild<GuideWindow*>();
        QVERIFY(guide);
        QVERIFY(guide->isVisible());
        QTextBrowser* browser = guide->browser();
        QCOMPARE(browser->source().toLocalFile(), HelpMenu::guideFile());
        QVERIFY(browser->toPlainText().contains(QStringLiteral("快速入门")));
        // The pictures load from beside the guide.
        int images = 0;
        // Walks every text fragment of the rendered document, counting image fragments and
        // checking that the browser can load each one.
        for (QTextBlock b = browser->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextImageFormat img = it.fragment().charFormat().toImageFormat();
                if (!img.isValid()) continue;
                ++images;
                QVERIFY2(
                    !browser->loadResource(QTextDocument::ImageResource, QUrl(img.name())).isNull(),
                    qPrintable(img.name()));
            }
        QVERIFY(images > 0);

        browser->verticalScrollBar()->setValue(0);
        trigger(QStringLiteral("视频教程"));
        // The second trigger reuses the existing guide window and only moves it to the
        // getting-started fragment.
        QCOMPARE(w.findChildren<GuideWindow*>().size(), 1);
        QCOMPARE(browser->source().fragment(), QStringLiteral("getting-started"));

        // Esc inside the browser hides the guide window.
        QTest::keyClick(browser, Qt::Key_Escape);
        QVERIFY(!guide->isVisible());
    }

    void aboutNamesVersionAndDatabase() {
        test::TempDatabase t;
        // The about text names the version from kVersion and the database backend in use.
        const QString text = HelpMenu::aboutText(&t.db());
        QVERIFY(text.contains(QStringLiteral("版本 %1").arg(QString::fromUtf8(kVersion))));
        QVERIFY(text.contains(dd::test::usingPostgres() ? QStringLiteral("PostgreSQL")
                                                        : QStringLiteral("SQLite 文件")));
        QVERIFY(!QString::fromUtf8(kVersion).isEmpty());
    }

    // The version is answered without a display: it works on a server or over ssh.
    void versionWithoutDisplay() {
        // Starts the real program next to the test binary with no display variables and the xcb
        // platform forced, so the check only passes if --version is answered without setting up a
        // display.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/deliverydesk"),
                {QStringLiteral("--version")});
        // Waits up to 30 seconds for the program to exit.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
                 QStringLiteral("deliverydesk %1").arg(QString::fromUtf8(kVersion)));
    }

    // The exit backup is left on here: closing the window copies the database into the dated
    // backup folder.
    void closingWritesTheDaysBackup() {
        test::TempDatabase t;
        QTemporaryDir data;
        FixedClock clock(QDate(2026, 12, 12));
        AppContext ctx{t.db(), Session{QStringLiteral("Admin"), QStringLiteral("管理")}, clock,
                       data.path()};
        MainWindow w(ctx);
        w.start();
        w.show();
        w.close();
        const QString copy = data.filePath(QStringLiteral("数据备份/20261212/kxdb.db"));
        QVERIFY(QFileInfo::exists(copy));
        // The copy must open as an existing SQLite file and hold the single default user row of a
        // new database.
        auto db = Database::open(QStringLiteral("sqlite:") + copy, Database::OpenMode::MustExist);
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM usertable")).toInt(), 1);
        // The backup time is recorded in bktime of the live database.
        QVERIFY(!t->scalar(QStringLiteral("SELECT bk_time FROM bktime")).toString().isEmpty());
    }

    // A new database asks a 管理 user once for the company data, which then head every note.
    void firstStartAsksForTheCompanyOnce() {
        test::TempDatabase t;
        QTemporaryDir data;
        FixedClock clock(QDate(2026, 12, 12));
        AppContext clerk{t.db(), Session{QStringLiteral("小王"), QStringLiteral("操作")}, clock,
                         data.path()};
        {
            MainWindow w(clerk);
            w.setExitBackupEnabled(false);
            w.start();
            // A clerk session returns false without asking; the question waits for a 管理 user.
            QVERIFY(!w.askCompanyDataOnce());  // not for a clerk: the 管理 user is asked later
        }
        AppContext ctx{t.db(), Session{QStringLiteral("Admin"), QStringLiteral("管理")}, clock,
                       data.path()};
        MainWindow w(ctx);
        w.setExitBackupEnabled(false);
        w.start();
        // The window must be shown so the settings dialog can become the active window that
        // receives the keys.
        QVERIFY(test::ScreenFixture::show(&w));
        bool typed = false;
        QTimer typist;
        typist.setInterval(20);
        connect(&typist, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<SystemSettingsDialog*>(QApplication::activeModalWidget());
            // Acts once, and only after the dialog is active, so the typed keys reach it.
            if (!dialog || typed || !dialog->isActiveWindow()) return;
            typed = true;
            QVERIFY(dialog->findChild<QLabel*>(QStringLiteral("welcome"))->isVisible());
            // The company name has the keyboard, its seeded text selected: typing replaces it.
            test::type(QStringLiteral("Hengtong Pipes"));
            // Two Returns move past the next field to the address box.
            test::press(Qt::Key_Return);
            test::press(Qt::Key_Return);
            test::type(QStringLiteral("Hangzhou"));
            // Alt+T ends the dialog; the saved header and address below show that the data was
            // stored.
            test::press(Qt::Key_T, Qt::AltModifier);
        });
        typist.start();
        // Blocks while the dialog runs and returns true because it asked.
        QVERIFY(w.askCompanyDataOnce());
        QVERIFY(typed);
        const CompanyHeader header = CompanyHeader::read(t.db());
        QCOMPARE(header.name, QStringLiteral("Hengtong Pipes"));
        QCOMPARE(Settings(t.db()).text(QStringLiteral("公司地址")), QStringLiteral("Hangzhou"));
        // A second call does not ask again.
        QVERIFY(!w.askCompanyDataOnce());
    }

    // One new caption for 送货车牌 reaches the desk's label, the record list's column, both filter
    // labels, the statistics column and the statement box; emptied, the defaults come back.
    void captionReachesEveryPlace() {
        test::TempDatabase t;
        QTemporaryDir data;
        FixedClock clock(QDate(2026, 12, 12));
        AppContext ctx{t.db(), Session{QStringLiteral("Admin"), QStringLiteral("管理")}, clock,
                       data.path()};
        MainWindow w(ctx);
        w.setExitBackupEnabled(false);
        w.start();
        QVERIFY(test::ScreenFixture::show(&w));
        // Counts labels whose text, with the & mnemonic removed, equals the given text exactly.
        const auto labelsWith = [](QWidget* in, const QString& text) {
            int n = 0;
            for (QLabel* l : in->findChildren<QLabel*>())
                n += l->text().remove(QLatin1Char('&')) == text;
            return n;
        };
        // Opens interface settings modally; the timer replaces the 送货车牌 caption, sets whether 数量
        // is shown, saves with Alt+T, checks the saved notice and closes with Esc.
        const auto setCaptions = [&](const QString& plate, bool quantityShown) {
            QTimer typist;
            typist.setInterval(20);
            bool done = false;
            connect(&typist, &QTimer::timeout, [&] {
                auto* dialog =
                    qobject_cast<InterfaceSettingsDialog*>(QApplication::activeModalWidget());
                if (!dialog || done || !dialog->isActiveWindow()) return;
                done = true;
                dialog->captionBox(QStringLiteral("送货车牌"))->setFocus();
                // The box is cleared first so that typing replaces the caption, and an empty
                // caption stays empty.
                dialog->captionBox(QStringLiteral("送货车牌"))->clear();
                test::type(plate);
                test::press(Qt::Key_Return);
                dialog->shownBox(QStringLiteral("数量"))->setChecked(quantityShown);
                test::press(Qt::Key_T, Qt::AltModifier);
                QCOMPARE(MessageBoxes::last().text, QStringLiteral("设置已经保存！"));
                test::press(Qt::Key_Escape);
            });
            typist.start();
            w.openInterfaceSettings();
            QVERIFY(done);
        };

        setCaptions(QStringLiteral("Truck"), false);
        DeskPage* desk = w.findChild<DeskPage*>();
        QCOMPARE(labelsWith(desk, QStringLiteral("Truck")), 1);
        QCOMPARE(labelsWith(desk, QStringLiteral("送货车牌")), 0);
        QCOMPARE(w.recordsPage()->recordGrid()->caption(QStringLiteral("送货车牌")),
                 QStringLiteral("Truck"));
        // The records page shows the new caption on exactly one label.
        QCOMPARE(labelsWith(w.recordsPage(), QStringLiteral("Truck")), 1);
        QVERIFY(!w.recordsPage()->lineGrid()->isColumnVisible(QStringLiteral("数量")));
        // Statistics and statement captions are read from the database, so they show the saved
        // caption without a restart.
        QVERIFY(ReportCaptions::statisticsGrid(t.db()).values().contains(QStringLiteral("Truck")));
        QVERIFY(ReportCaptions::statementBoxes(t.db()).values().contains(QStringLiteral("Truck")));
        {
            // A statistics screen built afterwards uses the caption followed by a full-width
            // colon.
            StatisticsScreen statistics(ctx);
            QCOMPARE(labelsWith(&statistics, QStringLiteral("Truck：")), 1);
        }

        // Emptied: the defaults everywhere again.
        setCaptions(QString(), true);
        QCOMPARE(labelsWith(desk, QStringLiteral("送货车牌")), 1);
        QVERIFY(w.recordsPage()->lineGrid()->isColumnVisible(QStringLiteral("数量")));
        QCOMPARE(w.recordsPage()->recordGrid()->caption(QStringLiteral("送货车牌")),
                 QStringLiteral("送货车牌"));
        // On the records page the default label reads 车牌, while the grid column returns to 送货车牌.
        QCOMPARE(labelsWith(w.recordsPage(), QStringLiteral("车牌")), 1);
        QVERIFY(!ReportCaptions::statisticsGrid(t.db()).values().contains(QStringLiteral("Truck")));
    }

    // After a restore the window closes for the program to open the database again, without
    // the day's backup (which would overwrite a copy with the data just replaced).
    void restoreClosesForARestart() {
        test::TempDatabase t;
        QTemporaryDir data;
        FixedClock clock(QDate(2026, 12, 12));
        AppContext ctx{t.db(), Session{QStringLiteral("Admin"), QStringLiteral("管理")}, clock,
                       data.path()};
        MainWindow w(ctx);
        w.start();
        w.show();
        QVERIFY(!w.restartRequested());
        // restartAfterRestore hides the window and sets the restart flag, skipping the day's
        // backup although the exit backup is still enabled.
        w.restartAfterRestore();
        QVERIFY(w.restartRequested());
        QVERIFY(!w.isVisible());
        QVERIFY(!QFileInfo::exists(data.filePath(QStringLiteral("数据备份/20261212/kxdb.db"))));
    }

    // The keyboard from the start: the customer tree has it, and every toolbar accelerator shown
    // opens its screen (the page's own button wins where both carry the letter).
    void keyboardFromTheStart_data() {
        // Each row gives the tab to show, the Alt letter, and the class name expected to open;
        // QMenu and dd::UserManagement are checked by object name instead.
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("opens");
        QTest::newRow("Alt+Z catalogue") << 0 << int(Qt::Key_Z) << "dd::ProductCatalogue";
        QTest::newRow("Alt+E users") << 0 << int(Qt::Key_E) << "dd::UserManagement";
        QTest::newRow("Alt+P formats") << 0 << int(Qt::Key_P) << "dd::FormatChooser";
        QTest::newRow("Alt+H help") << 0 << int(Qt::Key_H) << "QMenu";
        QTest::newRow("Alt+H help, records") << 1 << int(Qt::Key_H) << "QMenu";
        QTest::newRow("Alt+E on the records: 修改送货单")
            << 1 << int(Qt::Key_E) << "dd::NoteEditDialog";
    }
    void keyboardFromTheStart() {
        QFETCH(int, tab);
        QFETCH(int, key);
        QFETCH(QString, opens);
        // Recording is stopped so real dialogs open and BoxAnswerer can see them.
        MessageBoxes::stopRecording();
        test::ScreenFixture f;
        // One note and one customer give the desk and the records page something to show.
        test::addNote(f.db(), "2026120001", "甲公司", "未打印", {{"A", "螺丝", 1, 8}},
                      QDate(2026, 12, 12));
        test::addCustomer(f.db(), "甲公司");
        QTemporaryDir data;
        f.ctx().dataFolder = data.path();
        MainWindow w(f.ctx());
        w.setExitBackupEnabled(false);
        w.start();
        QVERIFY(test::ScreenFixture::show(&w));
        auto* desk = qobject_cast<DeskPage*>(w.tabs()->widget(0));
        QVERIFY(desk);
        // At start the keyboard focus lands on the customer tree.
        QTRY_COMPARE(QApplication::focusWidget(), desk->customerPanel()->tree());
        if (tab == 1) {
            w.tabs()->setCurrentIndex(1);
            // The records list must finish loading before its own Alt+E button can act.
            QVERIFY(w.recordsPage()->listModel()->waitUntilLoaded(30000, true));
        }
        QStringList opened;
        test::BoxAnswerer answer;
        // Any dialog that is not a message box has its class name noted and is closed with Esc, so
        // the blocking call returns.
        answer.setOtherDialog([&](QWidget* dialog) {
            opened << QString::fromLatin1(dialog->metaObject()->className());
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        test::press(key, Qt::AltModifier);
        if (opens == QLatin1String("QMenu")) {
            QMenu* menu = nullptr;
            QTRY_VERIFY((menu = w.findChild<QMenu*>(QStringLiteral("helpMenu"))) &&
                        menu->isVisible());
            menu->close();
        } else if (opens == QLatin1String("dd::UserManagement")) {
            // User management opens modelessly, so it is found as a visible child by object name.
            QTRY_VERIFY(w.findChild<QWidget*>(QStringLiteral("UserManagement")) &&
                        w.findChild<QWidget*>(QStringLiteral("UserManagement"))->isVisible());
        } else {
            QTRY_COMPARE(opened, QStringList(opens));
        }
        // No message box may appear along the way.
        QVERIFY(answer.seen().isEmpty());
    }

    // The window geometry is stored per user when the window closes and applied again by
    // showRemembered.
    void windowIsRememberedPerUser() {
        test::ScreenFixture f;
        QTemporaryDir data;
        f.ctx().dataFolder = data.path();
        {
            MainWindow w(f.ctx());
            w.setExitBackupEnabled(false);
            w.start();
            w.showRemembered();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // showNormal clears any maximized or full-screen state that showRemembered may have
            // applied, so setGeometry changes the normal geometry.
            w.showNormal();
            w.setGeometry(40, 50, 1100, 700);
            // Lets pending events settle before the close stores the geometry.
            QTest::qWait(50);
            w.close();
        }
        MainWindow again(f.ctx());
        again.setExitBackupEnabled(false);
        again.start();
        again.showRemembered();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // Only the size is compared.
        QCOMPARE(again.size(), QSize(1100, 700));
    }

    void qtDialogsSpeakChinese() {
        // loadQtTranslations must succeed, after which Qt's own dialog buttons show Chinese text.
        QVERIFY(loadQtTranslations(*qApp));
        QMessageBox box(QMessageBox::Question, QStringLiteral("信息"), QStringLiteral("?"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));
    }
};

// Needs a full QApplication, since windows, menus and dialogs are created.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
