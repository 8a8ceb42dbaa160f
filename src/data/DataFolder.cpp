/*
 * Chooses the data folder, builds the database URL for it, and turns a URL into text people can
 * read. The SQLite form strips the sqlite: scheme. The PostgreSQL form shows host, port, database,
 * user and schema, and never reads the password.
 */
#include "DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

namespace dd {

// Order of choice: an explicit folder, made absolute; then the program's folder if it already
// holds the database file; then the platform's application-data folder.
QString DataFolder::resolve(const QString& explicitFolder) {
    if (!explicitFolder.isEmpty()) return QDir(explicitFolder).absolutePath();
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!programFolder.isEmpty() &&
        QFileInfo::exists(QDir(programFolder).filePath(databaseFileName())))
        return programFolder;
    QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Falls back to a hidden folder under home when the platform gives no application-data
    // location.
    if (appData.isEmpty()) appData = QDir::home().filePath(QStringLiteral(".deliverydesk"));
    return appData;
}

// The folder is not checked or created here; the URL only names the file inside it.
QString DataFolder::databaseUrl(const QString& folder, const QString& explicitUrl) {
    if (!explicitUrl.isEmpty()) return explicitUrl;
    return QStringLiteral("sqlite:") + QDir(folder).filePath(databaseFileName());
}

QString DataFolder::describe(const QString& url) {
    const bool onServer = url.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
                          url.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
    if (!onServer) {
        QString path = url;
        if (path.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
            path = path.mid(7);
            if (path.startsWith(QLatin1String("//"))) path = path.mid(2);
        } else if (path.contains(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:")))) {
            return QStringLiteral("未知数据库");  // another scheme ("C:\\" has one letter only)
        }
        return QStringLiteral("SQLite 文件 %1")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    }
    const QUrl u(url);
    QString name = u.path();
    if (name.startsWith(QLatin1Char('/'))) name = name.mid(1);
    // With no database in the path, the user name is used as the database name, as openConnection
    // does.
    if (name.isEmpty()) name = u.userName();
    QString server = u.host();
    // The port is shown only when the URL gives one; QUrl returns -1 otherwise.
    if (u.port() > 0) server += QStringLiteral(":%1").arg(u.port());
    QString text = QStringLiteral("PostgreSQL %1/%2").arg(server, name);
    if (!u.userName().isEmpty()) text += QStringLiteral("（用户 %1）").arg(u.userName());
    const QString schema = QUrlQuery(u).queryItemValue(QStringLiteral("schema"));
    if (!schema.isEmpty()) text += QStringLiteral("（模式 %1）").arg(schema);
    return text;
}

}  // namespace dd
