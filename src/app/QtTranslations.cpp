/*
 * Installs Qt's own Chinese strings: it tries the translations folder beside the executable first,
 * then Qt's installed folder, and keeps the first translator that both loads and installs.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace dd {

bool loadQtTranslations(QCoreApplication& app) {
    const QStringList folders = {
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations")),
        QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&app);
        if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                             QStringLiteral("_"), folder) &&
            QCoreApplication::installTranslator(translator))
            return true;
        // A translator that failed to load or install is freed here; one that succeeded stays
        // owned by the application.
        delete translator;
    }
    return false;
}

}  // namespace dd
