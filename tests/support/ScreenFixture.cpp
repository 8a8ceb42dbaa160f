#include "ScreenFixture.h"

#include <QTest>
#include <QWidget>

namespace dd::test {

ScreenFixture::ScreenFixture(const QDateTime& now) : m_clock(now) {}

AppContext& ScreenFixture::context(const Session& session, const QString& dataFolder) {
    m_context = std::make_unique<AppContext>(AppContext{db(), session, m_clock, dataFolder});
    return *m_context;
}

AppContext& ScreenFixture::context() {
    return m_context ? *m_context : context(admin());
}

Session ScreenFixture::admin() {
    return Session{QStringLiteral("Admin"), QStringLiteral("管理")};
}

bool ScreenFixture::show(QWidget& screen, const QSize& size) {
    screen.resize(size);
    screen.show();
    if (!QTest::qWaitForWindowExposed(&screen)) return false;
    screen.activateWindow();
    return true;
}

}  // namespace dd::test
