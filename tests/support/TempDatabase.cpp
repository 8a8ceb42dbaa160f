/*
 * Gives each test a database of its own and runs the command-line program as a child process. The
 * engine is chosen by environment variables. With PostgreSQL, each TempDatabase gets a uniquely
 * named schema on the configured server and drops it when destroyed. With SQLite, it gets a file
 * in a temporary folder that goes away with the object. runCli starts deliverydesk-cli from the
 * folder of the test executable.
 */
#include "TempDatabase.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>

namespace dd::test {

namespace {
// The counter is atomic, so schemas created in one process never share a counter value.
QAtomicInt g_counter;

QString pgBaseUrl() {
    return qEnvironmentVariable("DD_TEST_PG_URL");
}
}  // namespace

bool usingPostgres() {
    return qEnvironmentVariable("DD_TEST_ENGINE")
               .compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

QString engineName() {
    return usingPostgres() ? QStringLiteral("postgresql") : QStringLiteral("sqlite");
}

QString binFolder() {
    return QCoreApplication::applicationDirPath();
}

CliRun runCli(const QStringList& args) {
    return runCli(args, {});
}

CliRun runCli(const QStringList& args, const QList<std::pair<QString, QString>>& environment,
              const QByteArray& input) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : environment) {
        // An empty value removes the variable rather than setting it to empty.
        if (value.isEmpty())
            env.remove(name);
        else
            env.insert(name, value);
    }
    p.setProcessEnvironment(env);
    p.start(binFolder() + QStringLiteral("/deliverydesk-cli"), args);
    if (p.waitForStarted()) {
        // Input is written only if the process started, and closing the channel tells the program
        // its input has ended.
        p.write(input);
        p.closeWriteChannel();
    }
    // After 120 seconds the process is killed, and the run is reported with code -1.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, QStringLiteral("deliverydesk-cli did not finish")};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(p.readAllStandardError()).trimmed()};
}

TempDatabase::TempDatabase(bool create) {
    if (usingPostgres()) {
        // The process id, the counter and a random number below 1000000 keep schema names apart
        // across parallel test processes on one server.
        m_schema = QStringLiteral("t_%1_%2_%3")
                       .arg(QCoreApplication::applicationPid())
                       .arg(g_counter.fetchAndAddRelaxed(1))
                       .arg(QRandomGenerator::global()->bounded(1000000));
        QString base = pgBaseUrl();
        // The schema is added as one more query parameter, whether or not the base URL already has
        // one.
        base += base.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
        m_url = base + QStringLiteral("schema=") + m_schema;
    } else {
        m_dir = std::make_unique<QTemporaryDir>();
        m_url = QStringLiteral("sqlite:") + m_dir->filePath(QStringLiteral("kxdb.db"));
    }
    if (create)
        m_db = Database::open(m_url, Database::OpenMode::CreateIfMissing);
    else
        m_db = Database::connect(m_url);
}

void TempDatabase::reopen() {
    m_db = Database::open(m_url, Database::OpenMode::MustExist);
}

TempDatabase::~TempDatabase() {
    m_db.reset();
    // Only the PostgreSQL case has a schema. The test's own connection is closed first, and a
    // failed drop only warns, so the destructor does not throw.
    if (!m_schema.isEmpty()) {
        try {
            auto admin = Database::connect(pgBaseUrl());
            admin->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(m_schema));
        } catch (const DbError& e) {
            qWarning("could not drop test schema %s: %s", qPrintable(m_schema),
                     qPrintable(e.message()));
        }
    }
}

std::unique_ptr<Database> TempDatabase::openAnother() const {
    return Database::open(m_url, Database::OpenMode::MustExist);
}

}  // namespace dd::test
