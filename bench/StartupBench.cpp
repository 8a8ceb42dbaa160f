// Start-up: from opening the database to the desk on screen, on the large firm against a new,
// empty database on the same engine. Nothing done at start-up may grow with the notes and lines.
#include <QApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include "Bench.h"
#include "app/MainWindow.h"
#include "data/AppContext.h"
#include "data/Clock.h"

namespace {

using dd::bench::BenchContext;

// Opening, the schema check, and the main window built, shown and painted once, as after a
// login as Admin.
double startUp(const QString& url, const QString& folder) {
    return BenchContext::time(
        [&] {
            auto db = dd::Database::open(url, dd::Database::OpenMode::MustExist);
            dd::AppContext ctx{*db, dd::Session{QStringLiteral("Admin"), QStringLiteral("管理")},
                               dd::Clock::system(), folder};
            dd::MainWindow window(ctx);
            window.start();
            window.show();
            QCoreApplication::processEvents();
        },
        5);
}

// A new database beside the large one: a file in a temporary folder, or a schema of its own on
// the same server (dropped again afterwards).
class EmptyDatabase {
public:
    explicit EmptyDatabase(const QString& largeUrl) {
        if (largeUrl.startsWith(QLatin1String("sqlite:"))) {
            m_url = QStringLiteral("sqlite:") + m_dir.filePath(QStringLiteral("kxdb.db"));
        } else {
            QUrl u(largeUrl);
            QUrlQuery q(u);
            q.removeAllQueryItems(QStringLiteral("schema"));
            u.setQuery(q);
            m_server = u.toString();
            q.addQueryItem(QStringLiteral("schema"), m_schema);
            u.setQuery(q);
            m_url = u.toString();
            drop();
        }
        dd::Database::open(m_url, dd::Database::OpenMode::CreateIfMissing);
    }
    ~EmptyDatabase() {
        if (!m_server.isEmpty()) drop();
    }
    QString url() const { return m_url; }

private:
    void drop() {
        dd::Database::connect(m_server)->exec(
            QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
    }

    QTemporaryDir m_dir;
    QString m_url;
    QString m_server;
    const QString m_schema = QStringLiteral("dd_bench_startup_empty");
};

}  // namespace

DD_BENCH(startup) {
    QTemporaryDir folder;
    EmptyDatabase empty(ctx.url());
    // Warm both once (file cache, fonts, styles).
    startUp(empty.url(), folder.path());
    startUp(ctx.url(), folder.path());
    ctx.report(QStringLiteral("start-up: open to the desk on screen"),
               startUp(ctx.url(), folder.path()), startUp(empty.url(), folder.path()),
               QStringLiteral("the same on a new, empty database"));
}
