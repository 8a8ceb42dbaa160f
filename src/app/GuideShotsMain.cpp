// deliverydesk-guide-shots: photographs the program's screens for the user guide. Run by
// scripts/guide-screenshots under a virtual display on a demo firm. It finds the screens itself —
// the tabs, every toolbar launcher, every report link — so a new screen gets its picture when the
// script runs again; the daily path (scan, issue, print, records) is walked on the desk.
#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdio>

#include "GuideShots.h"
#include "HelpMenu.h"
#include "MainWindow.h"
#include "admin/LoginDialog.h"
#include "admin/Users.h"
#include "data/BuiltinTemplates.h"
#include "data/DataFolder.h"
#include "data/Database.h"
#include "desk/CustomerPanel.h"
#include "desk/DeskPage.h"
#include "records/RecordsPage.h"

using namespace dd;

namespace {

// A caption as the guide names it: "产品资料&Z" → "产品资料", "送货汇总表\n(客户)" →
// "送货汇总表(客户)".
QString plain(QString caption) {
    caption.remove(QRegularExpression(QStringLiteral("&[A-Za-z]$|^&[A-Za-z] ?")));
    caption.remove(QLatin1Char('&'));
    return caption.replace(QLatin1Char('\n'), QString());
}

// Takes the pictures of a screen the program opens; says so when nothing opened or a window
// would not close, as the pictures would be missing or wrong.
void captureScreen(GuideShots& shots, const QString& name, const QString& where,
                   const std::function<void()>& action,
                   const QList<QKeyCombination>& answers = {}) {
    const int windows = shots.capture(name, where, action, answers);
    if (windows == 0)
        std::fprintf(stderr, "guide-shots: %s opened no window\n", qPrintable(where));
    else if (windows < 0)
        std::fprintf(stderr, "guide-shots: a window of %s did not close\n", qPrintable(where));
}

// A clerk's start of the day on the desk: a customer picked in the tree, three products scanned.
void fillDesk(GuideShots& shots, DeskPage* desk, const QString& customer,
              const QStringList& scans) {
    QTreeWidget* tree = desk->customerPanel()->tree();
    const QList<QTreeWidgetItem*> found =
        tree->findItems(customer, Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) {
        std::fprintf(stderr, "guide-shots: demo customer %s not found\n", qPrintable(customer));
        return;
    }
    tree->setCurrentItem(found.first());
    GuideShots::settle(500);
    for (const QString& code : scans) {
        shots.capture(QStringLiteral("desk-scan"), QStringLiteral("打印送货单 快速录入"), [&] {
            QLineEdit* box = desk->quickEntryBox();
            box->setFocus();
            QTest::keyClicks(box, code);
            QTest::keyClick(box, Qt::Key_Return);
        });
    }
    GuideShots::settle(500);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DeliveryDesk"));
    QApplication::setApplicationName(QStringLiteral("DeliveryDesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("送货单管理"));

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data"), QStringLiteral("the demo firm's data folder"),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("guide"), QStringLiteral("the guide folder to write into"),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("today"), QStringLiteral("the day the pictures show"),
                      QStringLiteral("YYYY-MM-DD")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("data")) || !parser.isSet(QStringLiteral("guide"))) {
        std::fprintf(stderr, "usage: deliverydesk-guide-shots --data DIR --guide DIR\n");
        return 1;
    }

    const QString folder = DataFolder::resolve(parser.value(QStringLiteral("data")));
    std::unique_ptr<Database> db;
    try {
        db = Database::open(DataFolder::databaseUrl(folder), Database::OpenMode::MustExist);
    } catch (const DbError& e) {
        std::fprintf(stderr, "guide-shots: %s\n", qPrintable(e.message()));
        return 1;
    }
    BuiltinTemplates::installFiles(folder);
    QDate today = QDate::fromString(parser.value(QStringLiteral("today")), Qt::ISODate);
    if (!today.isValid()) today = QDate::currentDate();
    const FixedClock clock(QDateTime(today, QTime(9, 30)));

    GuideShots shots(parser.value(QStringLiteral("guide")));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();

    {
        LoginDialog login(*db);
        login.show();
        GuideShots::settle(600);
        shots.photograph(&login, QStringLiteral("login"), QStringLiteral("启动程序"));
        login.close();
    }
    const Outcome<Session> session = Users(*db).login(QStringLiteral("Admin"), QString());
    if (!session) {
        std::fprintf(stderr, "guide-shots: %s\n", qPrintable(session.refusal().message));
        return 1;
    }

    AppContext ctx{*db, session.value(), clock, folder};
    MainWindow window(ctx);
    window.setExitBackupEnabled(false);
    window.start();
    window.setGeometry(screen);
    window.show();
    GuideShots::settle(1500);

    // The tabs, the desk with a customer and three scanned products.
    QTabWidget* tabs = window.tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        GuideShots::settle(1000);
        if (auto* desk = qobject_cast<DeskPage*>(tabs->widget(i))) {
            shots.photograph(&window, QStringLiteral("desk-before"),
                             QStringLiteral("主界面 %1 (登录后)").arg(tabs->tabText(i)));
            fillDesk(shots, desk, QStringLiteral("杭州恒通管业"),
                     {QStringLiteral("P0001"), QStringLiteral("P0003"), QStringLiteral("P0005")});
        }
        shots.photograph(&window, GuideShots::slugOf(tabs->tabText(i)),
                         QStringLiteral("主界面 %1").arg(tabs->tabText(i)));
    }

    // Every toolbar launcher; the help menu and the about box.
    tabs->setCurrentIndex(0);
    GuideShots::settle(300);
    for (QAction* action : window.toolBar()->actions()) {
        const QString caption = plain(action->text());
        if (action->isSeparator() || caption.startsWith(QStringLiteral("退出"))) continue;
        if (caption.startsWith(QStringLiteral("帮助"))) {
            captureScreen(shots, QStringLiteral("help-menu"), QStringLiteral("工具栏 帮助"),
                          [&] { window.showHelpMenu(); });
            captureScreen(shots, QStringLiteral("about"), QStringLiteral("帮助 关于"),
                          [&] { HelpMenu::showAbout(&window, db.get()); });
            continue;
        }
        captureScreen(shots, GuideShots::slugOf(action->text()),
                      QStringLiteral("工具栏 %1").arg(caption), [action] { action->trigger(); });
    }

    // Every report link of the reports tab.
    if (QWidget* reports = window.reportsPage()) {
        tabs->setCurrentWidget(reports);
        GuideShots::settle(500);
        for (QToolButton* link : reports->findChildren<QToolButton*>()) {
            captureScreen(shots, GuideShots::slugOf(link->text()),
                          QStringLiteral("统计报表 %1").arg(plain(link->text())),
                          [link] { link->click(); });
        }
    }

    // The daily path: the print-format chooser (Alt+P prints) and the preview of the desk's note,
    // then the issued note in the records.
    tabs->setCurrentIndex(0);
    GuideShots::settle(300);
    for (int i = 0; i < tabs->count(); ++i) {
        auto* desk = qobject_cast<DeskPage*>(tabs->widget(i));
        if (!desk) continue;
        captureScreen(shots, QStringLiteral("print-preview"),
                      QStringLiteral("打印送货单 送货单预览打印"),
                      [desk] { desk->printPreviewButton()->click(); },
                      {QKeyCombination(Qt::AltModifier, Qt::Key_P)});
    }
    if (RecordsPage* records = window.recordsPage()) {
        tabs->setCurrentWidget(records);
        records->reload();
        GuideShots::settle(1500);
        shots.photograph(&window, QStringLiteral("records-after-issue"),
                         QStringLiteral("主界面 送货单记录"));
    }

    if (!shots.writeIndex()) {
        std::fprintf(stderr, "guide-shots: cannot write shots.tsv\n");
        return 1;
    }
    for (const GuideShots::Shot& s : shots.shots())
        std::printf("%s\t%s\t%dx%d\n", qPrintable(s.file), qPrintable(s.where), s.size.width(),
                    s.size.height());
    return 0;
}
