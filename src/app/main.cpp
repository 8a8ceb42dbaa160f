// DeliveryDesk (送货单管理): opens the workstation's database, asks for the login and shows the
// main window.
#include <QApplication>
#include <QCommandLineParser>
#include <QEventLoop>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "MainWindow.h"
#include "QtTranslations.h"
#include "admin/LoginDialog.h"
#include "data/BuiltinTemplates.h"
#include "data/ConsistencyCheck.h"
#include "data/DataFolder.h"
#include "data/Database.h"
#include "data/RunMarker.h"
#include "data/Version.h"
#include "widgets/ScreenAction.h"

#include <cstdio>
#include <cstring>

namespace {

// The net under the screens' own guards (ScreenAction): a database failure in an action that
// missed its guard still ends with the engine's message instead of ending the program.
class Application : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const dd::DbError& e) {
            dd::ScreenAction::failed(nullptr, e);
            return false;
        }
    }
};

// After a run that did not end cleanly the database is checked before anyone works on it. The
// check reads on a worker thread with a connection of its own while a progress dialog shows.
void checkAfterUncleanExit(const QString& url) {
    QProgressDialog progress(QStringLiteral("上次程序没有正常退出, 正在检查数据库…"), QString(), 0,
                             0);
    progress.setWindowTitle(QStringLiteral("信息"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    dd::ConsistencyCheck::Result result;
    QString failure;
    QThread* worker = QThread::create([&] {
        try {
            auto db = dd::Database::connect(url, dd::Database::Access::ReadOnly);
            result = dd::ConsistencyCheck::run(*db, false);
        } catch (const dd::DbError& e) {
            failure = e.message();
        }
    });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    progress.show();
    loop.exec();
    worker->wait();
    delete worker;
    progress.close();

    const QString lead = QStringLiteral("上次程序没有正常退出 (可能是断电或程序被强行关闭)。\n");
    if (!failure.isEmpty()) {
        QMessageBox::warning(nullptr, QStringLiteral("信息"),
                             lead + QStringLiteral("检查数据库时出错: %1").arg(failure));
    } else if (result.ok()) {
        QMessageBox::information(nullptr, QStringLiteral("信息"),
                                 lead + QStringLiteral("已检查数据库, 没有发现问题。"));
    } else {
        QMessageBox::warning(nullptr, QStringLiteral("信息"),
                             lead + QStringLiteral("检查数据库时发现以下问题:\n\n%1\n\n"
                                                   "请先做一次数据备份, 再联系技术支持处理。")
                                        .arg(result.text()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before the window system is reached, so it also works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("deliverydesk %s\n", dd::kVersion);
            return 0;
        }
    }
    Application app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DeliveryDesk"));
    QApplication::setApplicationName(QStringLiteral("DeliveryDesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("送货单管理"));
    QApplication::setApplicationVersion(QString::fromUtf8(dd::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.deliverydesk.DeliveryDesk"));
    QIcon icon;
    for (const char* size : {"32x32", "64x64", "256x256"})
        icon.addFile(QStringLiteral(":/icons/%1/deliverydesk.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    if (!dd::loadQtTranslations(app)) qWarning("Qt's Chinese translation (qtbase_zh_CN) not found");

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("送货单管理"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption({QStringLiteral("data"), QStringLiteral("数据文件夹 (含 kxdb.db 与 数据备份)"),
                      QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("database"),
         QStringLiteral("数据库地址: sqlite:文件 或 postgresql://用户:密码@主机:端口/库名"),
         QStringLiteral("URL")});
    parser.process(app);

    const QString folder = dd::DataFolder::resolve(parser.value(QStringLiteral("data")));
    const QString url =
        dd::DataFolder::databaseUrl(folder, parser.value(QStringLiteral("database")));
    std::unique_ptr<dd::Database> db;
    // An older database is upgraded as it opens; building its search index over years of notes
    // takes a while, so the progress shows (and the window keeps painting).
    std::unique_ptr<QProgressDialog> progress;
    QStringList warnings;
    dd::Database::Feedback feedback{
        [&progress](const QString& step, qint64 done, qint64 total) {
            if (!progress) {
                progress = std::make_unique<QProgressDialog>();
                progress->setWindowTitle(QStringLiteral("升级数据库"));
                progress->setCancelButton(nullptr);
                progress->setMinimumDuration(300);
                progress->setRange(0, 1000);
                progress->setMinimumWidth(420);
            }
            progress->setLabelText(QStringLiteral("正在升级数据库, 请稍候…\n%1").arg(step));
            progress->setValue(int(done * 1000 / std::max<qint64>(total, 1)));
            QApplication::processEvents();
        },
        [&warnings](const QString& warning) { warnings << warning; }};
    try {
        db = dd::Database::open(url, dd::Database::OpenMode::CreateIfMissing, feedback);
    } catch (const dd::DbError& e) {
        progress.reset();
        QMessageBox::critical(nullptr, QStringLiteral("信息"),
                              QStringLiteral("无法打开数据库 %1\n\n%2").arg(url, e.message()));
        return 1;
    }
    progress.reset();
    // Reads the whole file before the first write is allowed: started now, it is done long
    // before the clerk issues the first note.
    db->checkInBackground();
    for (const QString& w : warnings)
        QMessageBox::warning(nullptr, QStringLiteral("信息"), w);

    // The template files (cheques, labels, reconciliation) live in the data folder where the
    // designer can adjust them; only missing ones are written.
    QString templateError;
    dd::BuiltinTemplates::installFiles(folder, &templateError);
    if (!templateError.isEmpty()) qWarning("%s", qPrintable(templateError));

    // Held until the program ends in order; a run that was killed or crashed leaves it behind.
    dd::RunMarker marker(folder);
    if (marker.start()) checkAfterUncleanExit(url);

    // A restore replaces the database under the window: the window closes, the database is
    // opened again (an older backup is upgraded) and the login asked anew.
    for (;;) {
        dd::LoginDialog login(*db);
        if (login.exec() != QDialog::Accepted) return 0;

        dd::AppContext ctx{*db, login.session(), dd::Clock::system(), folder};
        {
            dd::MainWindow window(ctx);
            try {
                window.start();
            } catch (const dd::DbError& e) {
                QMessageBox::critical(nullptr, QStringLiteral("信息"), e.message());
                return 1;
            }
            window.showRemembered();
            QTimer::singleShot(0, &window, [&window] { window.askCompanyDataOnce(); });
            const int rc = app.exec();
            if (!window.restartRequested()) return rc;
        }
        db.reset();
        try {
            db = dd::Database::open(url, dd::Database::OpenMode::MustExist, feedback);
        } catch (const dd::DbError& e) {
            progress.reset();
            QMessageBox::critical(nullptr, QStringLiteral("信息"),
                                  QStringLiteral("无法打开数据库 %1\n\n%2").arg(url, e.message()));
            return 1;
        }
        progress.reset();
    }
}
