/*
 * A standalone window for the guide: a text browser showing a local HTML file, with a row of
 * contents, back, forward and close buttons above it. The browser's history signals decide whether
 * back and forward are enabled, and showSection loads the file again with an optional anchor.
 * Closing only hides the window, because no delete-on-close is set, so an owner can find it as a
 * child and show it again.
 */
#include "GuideWindow.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace dd {

GuideWindow::GuideWindow(const QString& file, QWidget* parent)
    : QWidget(parent, Qt::Window), m_file(file) {
    setObjectName(QStringLiteral("guideWindow"));
    setWindowTitle(QStringLiteral("送货单管理 使用说明"));

    m_browser = new QTextBrowser;
    m_browser->setObjectName(QStringLiteral("guideBrowser"));
    m_browser->setOpenLinks(true);
    m_browser->setOpenExternalLinks(true);

    auto* contents = new QPushButton(QStringLiteral("目录(&M)"));
    auto* back = new QPushButton(QStringLiteral("后退(&B)"));
    auto* forward = new QPushButton(QStringLiteral("前进(&F)"));
    auto* close = new QPushButton(QStringLiteral("关闭 Esc"));
    // None of these buttons is an auto-default button, so Enter is never taken by one of them.
    for (QPushButton* b : {contents, back, forward, close})
        b->setAutoDefault(false);
    // Both start disabled because the browser has no history yet. The backwardAvailable and
    // forwardAvailable connections below enable them.
    back->setEnabled(false);
    forward->setEnabled(false);
    // An empty section loads the file without a fragment, which shows its start.
    connect(contents, &QPushButton::clicked, this, [this] { showSection({}); });
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(m_browser, 1);

    // Fits a 1366×768 screen with the taskbar.
    resize(1040, 700);
    // The browser holds the keyboard so arrow and page keys scroll the guide at once.
    m_browser->setFocus();
}

void GuideWindow::showSection(const QString& section) {
    // The same page only scrolls: to the anchor, or back to the top without one.
    QUrl url = QUrl::fromLocalFile(m_file);
    if (!section.isEmpty()) url.setFragment(section);
    m_browser->setSource(url);
}

void GuideWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace dd
