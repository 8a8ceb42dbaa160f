#include "DesktopOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace dd {

namespace {

std::function<bool(const QUrl&)>& opener() {
    static std::function<bool(const QUrl&)> f;
    return f;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
// The free desktops open files through xdg-open, which reports whether a program took the file;
// Qt only reports that xdg-open itself started.
bool openWithXdg(const QUrl& url) {
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) return QDesktopServices::openUrl(url);
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(xdgOpen);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start();
    if (!process->waitForStarted(3000)) {
        process->deleteLater();
        return false;
    }
    // Some openers hand the file over and end at once, some stay with the program they started:
    // still running after a few seconds means a program has it.
    if (!process->waitForFinished(3000)) return true;
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}
#endif

}  // namespace

bool DesktopOpen::open(const QUrl& url) {
    if (opener()) return opener()(url);
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    return openWithXdg(url);
#else
    return QDesktopServices::openUrl(url);
#endif
}

void DesktopOpen::setOpener(std::function<bool(const QUrl&)> f) {
    opener() = std::move(f);
}

}  // namespace dd
