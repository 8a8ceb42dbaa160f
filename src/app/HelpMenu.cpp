#include "HelpMenu.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "widgets/DesktopOpen.h"
#include "widgets/MessageBoxes.h"

namespace dd {

QMenu* HelpMenu::create(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("helpMenu"));
    menu->addAction(QStringLiteral("帮助"), parent, [parent] { openGuide(parent); });
    menu->addAction(QStringLiteral("视频教程"), parent,
                    [parent] { openGuide(parent, QStringLiteral("getting-started")); });
    menu->addAction(QStringLiteral("计算器"), parent, [parent] { startCalculator(parent); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("关于"), parent, [parent] { showAbout(parent); });
    return menu;
}

QString HelpMenu::guideFile() {
    const QString program = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        QDir(program).filePath(QStringLiteral("guide/index.html")),
        QDir(program).filePath(QStringLiteral("../share/deliverydesk/guide/index.html")),
#ifdef DD_SOURCE_GUIDE
        QStringLiteral(DD_SOURCE_GUIDE "/index.html"),
#endif
    };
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
    QUrl url = QUrl::fromLocalFile(file);
    if (!section.isEmpty()) url.setFragment(section);
    if (!DesktopOpen::open(url)) {
        MessageBoxes::info(parent,
                           QStringLiteral("没有找到可以打开帮助文档的浏览器。\n帮助文档在：\n%1")
                               .arg(QDir::toNativeSeparators(file)));
        return false;
    }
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

void HelpMenu::showAbout(QWidget* parent) {
    QMessageBox::about(
        parent, QStringLiteral("关于"),
        QStringLiteral(
            "<h3>送货单管理 标准版</h3>"
            "<p>版本 %1</p>"
            "<p>实用、快捷、专业的送货单打印软件：开单、打印、记录、对账与统计。</p>"
            "<p>数据保存在本机的 kxdb.db 文件中，也可连接 PostgreSQL 服务器供多台电脑共用。</p>")
            .arg(QCoreApplication::applicationVersion()));
}

}  // namespace dd
