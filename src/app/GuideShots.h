#pragma once

#include <QKeyCombination>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

namespace dd {

// Takes the pictures of the user guide: runs an action of the program and photographs every window
// it opens, in order, then closes it as a clerk would (Esc, or Enter where the path goes on).
// Used by deliverydesk-guide-shots under a virtual display.
class GuideShots {
public:
    struct Shot {
        QString file;   // "images/desk.png", relative to the guide
        QString where;  // how the user reaches it: "工具栏 产品资料"
        QSize size;
    };

    explicit GuideShots(QString guideFolder);

    // Photographs a window that is already shown.
    void photograph(QWidget* window, const QString& name, const QString& where);
    // Runs `action` and photographs each window it opens: the first as `name`, further ones as
    // name-2, name-3 … The first windows are answered with the keys of `answers` in turn (the
    // path goes on: Alt+P prints), the others closed with Esc. Returns how many windows opened,
    // -1 when one did not close.
    int capture(const QString& name, const QString& where, const std::function<void()>& action,
                const QList<QKeyCombination>& answers = {});

    const QList<Shot>& shots() const { return m_shots; }
    // Writes shots.tsv (file, where, size) beside the pictures for the script that checks the
    // guide's text against them.
    bool writeIndex() const;

    // A file name for a caption: the known screens by their English names, others by the caption.
    static QString slugOf(const QString& caption);
    // Lets the event loop run for `ms` milliseconds (lists load, windows lay out).
    static void settle(int ms);

private:
    QString m_folder;
    QList<Shot> m_shots;
};

}  // namespace dd
