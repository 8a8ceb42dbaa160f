#pragma once

#include <QApplication>
#include <QtTest>

// Keys as the keyboard delivers them: to the widget that has the focus now (the active modal
// dialog's focus widget first), so a test goes through the real focus chain.
namespace dd::keys {

inline QWidget* target() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        QWidget* f = modal->focusWidget();
        return f ? f : modal;
    }
    if (QWidget* f = QApplication::focusWidget()) return f;
    return QApplication::activeWindow();
}

inline void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    if (QWidget* w = target()) QTest::keyClick(w, Qt::Key(key), modifiers);
    // A button's accelerator presses it visibly: it is clicked a moment later.
    if (modifiers & Qt::AltModifier) QTest::qWait(150);
}

// A person typing: one key at a time (Chinese characters as the input method hands them over).
inline void type(const QString& text) {
    for (const QChar c : text) {
        QWidget* w = target();
        if (!w) return;
        if (c.unicode() < 128 && c.isPrint())
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::qWait(20);
    }
}

// Shows a window at its own size and waits until it is active.
inline bool show(QWidget* w) {
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) return false;
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

}  // namespace dd::keys
