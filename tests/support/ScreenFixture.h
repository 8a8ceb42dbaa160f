#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "Seed.h"
#include "TempDatabase.h"
#include "data/AppContext.h"
#include "data/Clock.h"

class QWidget;

namespace dd::test {

// What a widget test of a screen starts from: a database of its own, a fixed day, a logged-in
// session and remembered screen settings kept in a temporary folder (never the user's own). One
// per test function (create it in init(), drop it in cleanup()).
class ScreenFixture {
public:
    explicit ScreenFixture(Session session = admin(), QDate today = QDate(2026, 12, 12));
    // The first user's session at a given moment.
    explicit ScreenFixture(const QDateTime& now);
    ~ScreenFixture();

    Database& db() { return m_db->db(); }
    TempDatabase& temp() { return *m_db; }
    TempDatabase& database() { return *m_db; }
    AppContext& ctx() { return *m_ctx; }
    AppContext& context() { return *m_ctx; }
    FixedClock& clock() { return m_clock; }

    // A new context as `session` sees it; it replaces the previous one, so create the screen
    // after it.
    AppContext& context(const Session& session, const QString& dataFolder = {});

    // The first user of a new database.
    static Session admin();

    // Shows a screen at `size` (the smallest screen the program is made for), makes it the active
    // window and waits until it is.
    static bool show(QWidget* w, QSize size = QSize(1366, 768));
    static bool show(QWidget& w, QSize size = QSize(1366, 768)) { return show(&w, size); }
    // Saves what the widget shows into $DD_SCREENSHOT_DIR/<name>.png when that is set.
    static void screenshot(QWidget* w, const QString& name);

private:
    void prepare();

    std::unique_ptr<TempDatabase> m_db;
    FixedClock m_clock;
    std::unique_ptr<AppContext> m_ctx;
    QTemporaryDir m_settings;
};

// Keys as the keyboard delivers them: to the widget that has the focus now (the active modal
// dialog's focus widget first), so every test goes through the real focus chain.
QWidget* keyTarget();
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A person typing: one key at a time, slower than any barcode scanner.
void type(const QString& text);
// A barcode scanner: the code as one burst of keys, then Enter.
void scan(const QString& code);
// Sends one character (any, Chinese too) as a key press and release to `w`.
void sendChar(QWidget* w, QChar c);
constexpr int kPersonKeyGapMs = 70;
// Waits until no message box is open (an answerer closes them): a clerk reads the box before
// typing on. False when one is still open after five seconds.
bool waitForNoBox();

// Answers the program's own message boxes by key while they are shown (modal, in their own event
// loop, as for a clerk), and keeps their texts.
class BoxAnswerer : public QObject {
    Q_OBJECT
public:
    explicit BoxAnswerer(int key = Qt::Key_Return, QObject* parent = nullptr);
    void setKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        m_key = key;
        m_modifiers = modifiers;
    }
    // Any other modal dialog that opens is handed to this (it must close it); without one it is
    // closed with Esc.
    void setOtherDialog(std::function<void(QWidget*)> handle) { m_other = std::move(handle); }
    const QStringList& seen() const { return m_seen; }
    void clear() { m_seen.clear(); }

private:
    void poll();
    QTimer m_timer;
    int m_key;
    Qt::KeyboardModifiers m_modifiers = Qt::NoModifier;
    QStringList m_seen;
    std::function<void(QWidget*)> m_other;
    QPointer<QWidget> m_answering;
    QPointer<QWidget> m_returnTo;
};

}  // namespace dd::test
