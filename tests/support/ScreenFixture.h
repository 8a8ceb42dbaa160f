#pragma once

#include <QDateTime>
#include <QSize>
#include <memory>

#include "TempDatabase.h"
#include "data/AppContext.h"
#include "data/Clock.h"

class QWidget;

namespace dd::test {

// What a screen test needs: a database of its own, a fixed day, and the context the screens
// take. One per test function (create it in init(), drop it in cleanup()).
class ScreenFixture {
public:
    explicit ScreenFixture(const QDateTime& now = QDateTime(QDate(2026, 12, 12), QTime(9, 0)));

    Database& db() { return m_database.db(); }
    TempDatabase& database() { return m_database; }
    const FixedClock& clock() const { return m_clock; }

    // A new context as `session` sees it; it replaces the previous one, so create the screen
    // after it.
    AppContext& context(const Session& session, const QString& dataFolder = {});
    // The current context (the first user's, when none was made).
    AppContext& context();

    // The first user of a new database.
    static Session admin();
    // Shows a screen at a size that fits the 1366×768 desktop and waits until it is on screen.
    static bool show(QWidget& screen, const QSize& size = QSize(1280, 760));

private:
    TempDatabase m_database;
    FixedClock m_clock;
    std::unique_ptr<AppContext> m_context;
};

}  // namespace dd::test
