// DeliveryDesk (送货单管理): opens the workstation's database, asks for the login and shows the
// main window.
#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QMessageBox>

#include "MainWindow.h"
#include "admin/LoginDialog.h"
#include "data/BuiltinTemplates.h"
#include "data/DataFolder.h"
#include "data/Database.h"
#include "data/Version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    // Answered before the window system is reached, so it also works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
            std::printf("deliverydesk %s\n", dd::kVersion);
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("DeliveryDesk"));
    QApplication::setApplicationName(QStringLiteral("DeliveryDesk"));
    QApplication::setApplicationDisplayName(QStringLiteral("送货单管理"));
    QApplication::setApplicationVersion(QString::fromUtf8(dd::kVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.deliverydesk.DeliveryDesk"));
    QIcon icon;
    for (const char* size : {"32x32", "64x64", "256x256"})
        icon.addFile(QStringLiteral(":/icons/%1/deliverydesk.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);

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
    try {
        db = dd::Database::open(url, dd::Database::OpenMode::CreateIfMissing);
    } catch (const dd::DbError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("信息"),
                              QStringLiteral("无法打开数据库 %1\n\n%2").arg(url, e.message()));
        return 1;
    }

    // The template files (cheques, labels, reconciliation) live in the data folder where the
    // designer can adjust them; only missing ones are written.
    QString templateError;
    dd::BuiltinTemplates::installFiles(folder, &templateError);
    if (!templateError.isEmpty()) qWarning("%s", qPrintable(templateError));

    dd::LoginDialog login(*db);
    if (login.exec() != QDialog::Accepted) return 0;

    dd::AppContext ctx{*db, login.session(), dd::Clock::system(), folder};
    dd::MainWindow window(ctx);
    try {
        window.start();
    } catch (const dd::DbError& e) {
        QMessageBox::critical(nullptr, QStringLiteral("信息"), e.message());
        return 1;
    }
    window.showMaximized();
    return app.exec();
}
