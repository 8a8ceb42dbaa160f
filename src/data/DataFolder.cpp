#include "DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace dd {

QString DataFolder::resolve(const QString& explicitFolder) {
    if (!explicitFolder.isEmpty()) return QDir(explicitFolder).absolutePath();
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (!programFolder.isEmpty() &&
        QFileInfo::exists(QDir(programFolder).filePath(databaseFileName())))
        return programFolder;
    QString appData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (appData.isEmpty()) appData = QDir::home().filePath(QStringLiteral(".deliverydesk"));
    return appData;
}

QString DataFolder::databaseUrl(const QString& folder, const QString& explicitUrl) {
    if (!explicitUrl.isEmpty()) return explicitUrl;
    return QStringLiteral("sqlite:") + QDir(folder).filePath(databaseFileName());
}

}  // namespace dd
