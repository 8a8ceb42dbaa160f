#pragma once

#include <QWidget>

class QTextBrowser;

namespace dd {

// The user guide in a window of its own: the shipped HTML with its screenshots, links between
// sections, back and forward. Links to web pages open in the desktop's browser. Esc closes it.
class GuideWindow : public QWidget {
    Q_OBJECT
public:
    explicit GuideWindow(const QString& file, QWidget* parent = nullptr);

    // Shows the guide at `section` (an anchor of the guide; its start when empty).
    void showSection(const QString& section);
    QTextBrowser* browser() const { return m_browser; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_file;
    QTextBrowser* m_browser = nullptr;
};

}  // namespace dd
