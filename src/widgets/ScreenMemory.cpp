/*
 * Stores window geometry, splitter state and grid column widths in QSettings under a per-user
 * group built by group(). Each track() first restores what is stored, then arranges to write the
 * state back: windows through a WindowWatcher child that writes on hide or close, splitters on
 * every splitterMoved. The user is a process-wide string set by setUser(), so it has to be set
 * before tracking starts for the right group to be read and written.
 */
#include "ScreenMemory.h"

#include <QEvent>
#include <QSettings>
#include <QSplitter>
#include <QWidget>

namespace dd {

namespace {

// Empty until setUser() is called; group() then uses - in its place.
QString& currentUser() {
    static QString user;
    return user;
}

// Writes the window's geometry whenever it is hidden (closing a window hides it first).
class WindowWatcher : public QObject {
public:
    // Parented to the window, so it lives exactly as long as the window.
    WindowWatcher(QWidget* window, QString group) : QObject(window), m_group(std::move(group)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) {
            auto* w = static_cast<QWidget*>(watched);
            // Only top-level widgets are saved; returning false lets the window still handle the
            // event.
            if (w->isWindow()) QSettings().setValue(m_group, w->saveGeometry());
        }
        return false;
    }

private:
    QString m_group;
};

}  // namespace

void ScreenMemory::setUser(const QString& user) {
    currentUser() = user;
}

QString ScreenMemory::user() {
    return currentUser();
}

// Example: user a/b, kind columns, key notes gives users/a_b/columns/notes.
QString ScreenMemory::group(const QString& kind, const QString& key) {
    // Slashes and backslashes would open sub-groups of their own.
    QString who = currentUser().isEmpty() ? QStringLiteral("-") : currentUser();
    who.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QStringLiteral("users/%1/%2/%3").arg(who, kind, key);
}

bool ScreenMemory::track(QWidget* window, const QString& key) {
    const QString g = group(QStringLiteral("windows"), key);
    const QByteArray saved = QSettings().value(g).toByteArray();
    // Empty stored data counts as nothing remembered; if restoreGeometry() rejects the data it
    // also returns false and the window keeps its default size.
    const bool restored = !saved.isEmpty() && window->restoreGeometry(saved);
    // Installed even when nothing was restored, so the first hide saves a geometry.
    new WindowWatcher(window, g);
    return restored;
}

bool ScreenMemory::track(QSplitter* splitter, const QString& key) {
    const QString g = group(QStringLiteral("splitters"), key);
    const QByteArray saved = QSettings().value(g).toByteArray();
    const bool restored = !saved.isEmpty() && splitter->restoreState(saved);
    // Written on every move rather than at close; the lambda holds its own copy of the group key.
    QObject::connect(splitter, &QSplitter::splitterMoved, splitter,
                     [splitter, g] { QSettings().setValue(g, splitter->saveState()); });
    return restored;
}

// Reads every key directly under the grid's group; zero, negative or non-numeric values (toInt()
// gives 0) are left out, so those fields keep the caller's own default.
QHash<QString, int> ScreenMemory::columnWidths(const QString& key) {
    QSettings s;
    s.beginGroup(group(QStringLiteral("columns"), key));
    QHash<QString, int> widths;
    for (const QString& field : s.childKeys()) {
        const int w = s.value(field).toInt();
        if (w > 0) widths.insert(field, w);
    }
    return widths;
}

void ScreenMemory::setColumnWidth(const QString& key, const QString& field, int width) {
    // The field name becomes one key under the grid's group, the same key columnWidths() reads
    // back.
    QSettings().setValue(group(QStringLiteral("columns"), key) + QLatin1Char('/') + field, width);
}

}  // namespace dd
