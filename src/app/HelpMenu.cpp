/*
 * Builds the help menu and the static helpers its actions call. Each action's lambda forwards to
 * one helper. The guide is looked up among fixed paths and shown in a single GuideWindow kept as a
 * child of the calling top-level window. The calculator is the first platform program that starts.
 * The about box is HTML built from the version and, when given, the database.
 */
#include "HelpMenu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>

#include "GuideWindow.h"
#include "data/DataFolder.h"
#include "data/Database.h"
#include "data/Version.h"
#include "widgets/MessageBoxes.h"

namespace dd {

QMenu* HelpMenu::create(QWidget* parent, const Database* db) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("helpMenu"));
    // `parent` is the context object of each action, so the lambdas are no longer called once the
    // parent is gone.
    menu->addAction(QStringLiteral("帮助"), parent, [parent] { openGuide(parent); });
    menu->addAction(QStringLiteral("视频教程"), parent,
                    [parent] { openGuide(parent, QStringLiteral("getting-started")); });
    menu->addAction(QStringLiteral("计算器"), parent, [parent] { startCalculator(parent); });
    menu->addSeparator();
    // `db` is captured as a pointer and read only when the box opens, so it must outlive the menu.
    menu->addAction(QStringLiteral("关于"), parent, [parent, db] { showAbout(parent, db); });
    return menu;
}

QString HelpMenu::guideFile() {
    const QString program = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        QDir(program).filePath(QStringLiteral("guide/index.html")),
        // Installed: <prefix>/bin/deliverydesk and <prefix>/share/deliverydesk/guide.
        QDir(program).filePath(QStringLiteral("../share/deliverydesk/guide/index.html")),
#ifdef DD_SOURCE_GUIDE
        QStringLiteral(DD_SOURCE_GUIDE "/index.html"),
#endif
    };
    // The first existing path wins, and the canonical form resolves "..". For example, a program
    // in /opt/dd/bin gives /opt/dd/share/deliverydesk/guide/index.html.
    for (const QString& c : candidates)
        if (QFileInfo::exists(c)) return QFileInfo(c).canonicalFilePath();
    return {};
}

bool HelpMenu::openGuide(QWidget* parent, const QString& section) {
    const QString file = guideFile();
    if (file.isEmpty()) {
        MessageBoxes::warning(
            parent, QStringLiteral("找不到帮助文档 guide/index.html，请重新安装本软件。"));
        return false;
    }
    // One guide window per main window, kept for the run.
    QWidget* owner = parent ? parent->window() : nullptr;
    GuideWindow* guide = owner ? owner->findChild<GuideWindow*>() : nullptr;
    if (!guide) guide = new GuideWindow(file, owner);
    // The section is set on reuse too, so a window already open moves to the requested anchor.
    guide->showSection(section);
    guide->show();
    guide->raise();
    guide->activateWindow();
    return true;
}

QStringList HelpMenu::calculatorCandidates() {
#if defined(Q_OS_WIN)
    return {QStringLiteral("calc.exe")};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("open")};
#else
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"),
            QStringLiteral("mate-calc"),        QStringLiteral("galculator"),
            QStringLiteral("qalculate-gtk"),    QStringLiteral("xcalc")};
#endif
}

bool HelpMenu::startCalculator(QWidget* parent) {
    for (const QString& name : calculatorCandidates()) {
        // findExecutable searches PATH. A program that is absent, or that fails to start below,
        // moves the loop on to the next candidate.
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty()) continue;
#if defined(Q_OS_MACOS)
        if (QProcess::startDetached(program, {QStringLiteral("-a"), QStringLiteral("Calculator")}))
            return true;
#else
        if (QProcess::startDetached(program, {})) return true;
#endif
    }
    MessageBoxes::warning(parent, QStringLiteral("没有找到计算器程序，请先安装系统的计算器。"));
    return false;
}

QString HelpMenu::aboutText(const Database* db) {
    QString text = QStringLiteral(
                       "<h3>送货单管理 标准版</h3>"
                       "<p>版本 %1</p>"
                       "<p>实用、快捷、专业的送货单打印软件：开单、打印、记录、对账与统计。</p>")
                       .arg(QString::fromUtf8(kVersion));
    // When `db` is null the text has no database line. The description is escaped because the
    // about box renders the text as HTML.
    if (db)
        text += QStringLiteral("<p>当前数据库：%1</p>")
                    .arg(DataFolder::describe(db->url()).toHtmlEscaped());
    return text;
}

void HelpMenu::showAbout(QWidget* parent, const Database* db) {
    QMessageBox::about(parent, QStringLiteral("关于"), aboutText(db));
}

}  // namespace dd
