#include "ScreenFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QtTest>

#include "widgets/DesktopOpen.h"
#include "widgets/ScreenMemory.h"

namespace dd::test {

ScreenFixture::ScreenFixture(Session session, QDate today)
    : m_db(std::make_unique<TempDatabase>()), m_clock(today) {
    context(session);
    prepare();
}

ScreenFixture::ScreenFixture(const QDateTime& now)
    : m_db(std::make_unique<TempDatabase>()), m_clock(now) {
    context(admin());
    prepare();
}

void ScreenFixture::prepare() {
    // Column widths and window sizes a test leaves behind stay in its own folder.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, m_settings.path());
    // Nothing is started on the machine running the tests: as if no program could open a file.
    DesktopOpen::setOpener([](const QUrl&) { return false; });
}

AppContext& ScreenFixture::context(const Session& session, const QString& dataFolder) {
    m_ctx = std::make_unique<AppContext>(AppContext{m_db->db(), session, m_clock, dataFolder});
    ScreenMemory::setUser(session.user);
    return *m_ctx;
}

Session ScreenFixture::admin() {
    return Session{QStringLiteral("Admin"), QStringLiteral("管理")};
}

ScreenFixture::~ScreenFixture() {
    DesktopOpen::setOpener({});
    m_ctx.reset();
    m_db.reset();
}

bool ScreenFixture::show(QWidget* w, QSize size) {
    w->resize(size);
    w->show();
    if (!QTest::qWaitForWindowExposed(w)) return false;
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

void ScreenFixture::screenshot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("DD_SCREENSHOT_DIR");
    if (dir.isEmpty() || !w) return;
    QDir().mkpath(dir);
    w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QWidget* keyTarget() {
    if (QWidget* modal = QApplication::activeModalWidget()) {
        QWidget* f = modal->focusWidget();
        return f ? f : modal;
    }
    if (QWidget* f = QApplication::focusWidget()) return f;
    return QApplication::activeWindow();
}

void sendChar(QWidget* w, QChar c) {
    if (!w) return;
    if (c.unicode() < 128 && c.isPrint()) {
        QTest::keyClick(w, char(c.unicode()));
        return;
    }
    QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

void press(int key, Qt::KeyboardModifiers modifiers) {
    if (QWidget* w = keyTarget()) QTest::keyClick(w, Qt::Key(key), modifiers);
    // A button's accelerator presses it visibly: it is clicked a moment later.
    if (modifiers & Qt::AltModifier) QTest::qWait(150);
}

void type(const QString& text) {
    for (QChar c : text) {
        QTest::qWait(kPersonKeyGapMs);
        sendChar(keyTarget(), c);
    }
    QTest::qWait(kPersonKeyGapMs);
}

void scan(const QString& code) {
    for (QChar c : code)
        sendChar(keyTarget(), c);
    press(Qt::Key_Return);
}

bool waitForNoBox() {
    QDeadlineTimer deadline(5000);
    while (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) ||
           !QApplication::activeWindow()) {
        if (deadline.hasExpired()) return !QApplication::activeModalWidget();
        QTest::qWait(10);
    }
    return true;
}

BoxAnswerer::BoxAnswerer(int key, QObject* parent) : QObject(parent), m_key(key) {
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
    m_timer.start();
}

void BoxAnswerer::poll() {
    // Runs again inside the event loop of a box it opened by answering another: each box is
    // answered in its own turn.
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) {
        // The window under a closed box is active again, as a window manager makes it.
        if (m_returnTo && !QApplication::activeWindow()) m_returnTo->activateWindow();
        m_returnTo = nullptr;
        return;
    }
    if (modal != m_answering && modal->parentWidget()) m_returnTo = modal->parentWidget()->window();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        // A box may need a moment to take the keyboard: it is tried again until it closes, and
        // counted once.
        if (box != m_answering) m_seen << box->text();
        m_answering = box;
        QWidget* f = box->focusWidget();
        QTest::keyClick(f ? f : box, Qt::Key(m_key), m_modifiers);
    } else if (m_other) {
        m_other(modal);
    } else {
        QTest::keyClick(modal, Qt::Key_Escape);
    }
}

}  // namespace dd::test
