/*
 * Switches the whole application between the platform style and a Fusion-based look with the
 * program's own palette and style sheet. The first call records the name of the style in use
 * before anything replaces it, so a later switch back can recreate that style by name through
 * QStyleFactory. styleSheet holds the Qt style sheet text; its first rules apply only to a
 * QToolBar whose object name is mainToolBar.
 */
#include "AppStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace dd {

namespace {
QString& nativeStyleName() {
    // Stays empty until the first apply. As a function-local static it is set once and shared by
    // every call.
    static QString name;
    return name;
}
}  // namespace

const char* AppStyle::styleSheet() {
    return R"(
QToolBar#mainToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #3d6fa8, stop:1 #2c5282);
                       border: none; padding: 3px; spacing: 2px; }
QToolBar#mainToolBar QToolButton { color: white; padding: 5px 10px; border-radius: 4px; }
QToolBar#mainToolBar QToolButton:hover { background: rgba(255, 255, 255, 40); }
QToolBar#mainToolBar QToolButton:pressed { background: rgba(0, 0, 0, 50); }
QTabWidget::pane { border: 1px solid #b8c4d4; top: -1px; background: #ffffff; }
QTabBar::tab { background: #e4eaf2; border: 1px solid #b8c4d4; padding: 6px 18px; margin-right: 2px;
               border-top-left-radius: 4px; border-top-right-radius: 4px; }
QTabBar::tab:selected { background: #ffffff; border-bottom-color: #ffffff; font-weight: bold; color: #2c5282; }
QTabBar::tab:hover:!selected { background: #f1f5fa; }
QStatusBar { background: #e4eaf2; color: #2d3748; }
QPushButton { padding: 4px 12px; border: 1px solid #9fb0c6; border-radius: 3px;
              background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfcfe, stop:1 #e6ecf4); }
QPushButton:hover { border-color: #3d6fa8; }
QPushButton:pressed { background: #d5dfeb; }
QPushButton:default { border-color: #2c5282; }
QPushButton:disabled { color: #9aa5b1; }
QHeaderView::section { background: #e9eef5; border: none; border-right: 1px solid #c9d3df;
                       border-bottom: 1px solid #c9d3df; padding: 3px 6px; }
QTableView, QTreeView, QListView { gridline-color: #dbe2ea; selection-background-color: #3d6fa8;
                                   selection-color: white; alternate-background-color: #f5f8fb; }
QCommandLinkButton { color: #2c5282; }
)";
}

void AppStyle::apply(bool standardTheme) {
    // Captured only once, because after the styled look has been applied the current style is
    // Fusion and must not replace the recorded name.
    if (nativeStyleName().isEmpty() && QApplication::style())
        nativeStyleName() = QApplication::style()->name();
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Without a QApplication there are no widgets to style, so nothing changes.
    if (!app) return;
    if (standardTheme) {
        // If no style name was ever recorded, the current style is kept and only the style sheet
        // is dropped.
        if (!nativeStyleName().isEmpty())
            QApplication::setStyle(QStyleFactory::create(nativeStyleName()));
        app->setStyleSheet(QString());
        return;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The palette starts from Fusion's own and overrides only the window, base, alternate,
    // highlight and button roles; all other roles keep Fusion's defaults.
    QPalette p = QApplication::style()->standardPalette();
    p.setColor(QPalette::Window, QColor(0xf3, 0xf6, 0xfa));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf8, 0xfb));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0x6f, 0xa8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Button, QColor(0xee, 0xf2, 0xf7));
    QApplication::setPalette(p);
    app->setStyleSheet(QString::fromUtf8(styleSheet()));
}

}  // namespace dd
