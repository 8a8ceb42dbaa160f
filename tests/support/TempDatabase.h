#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "data/Database.h"

namespace dd::test {

// True when this run tests against PostgreSQL (DD_TEST_ENGINE=postgresql), else SQLite.
bool usingPostgres();
// Name of the engine under test, for messages.
QString engineName();

// A database of its own for one test: a SQLite file in a temporary folder, or a fresh schema on
// the PostgreSQL server named by DD_TEST_PG_URL. Removed again when destroyed.
class TempDatabase {
public:
    // `create`: open it with a new schema and its first rows; otherwise leave it empty.
    explicit TempDatabase(bool create = true);
    ~TempDatabase();

    Database& db() { return *m_db; }
    Database* operator->() { return m_db.get(); }
    QString url() const { return m_url; }
    // A second, independent connection to the same database (another workstation).
    std::unique_ptr<Database> openAnother() const;
    // Closes the connection (for tests that hand the database to other processes).
    void close() { m_db.reset(); }
    void reopen();

private:
    QString m_url;
    QString m_schema;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Database> m_db;
};

// The folder of the test and program executables (bin/).
QString binFolder();

// One run of deliverydesk-cli: exit code and its trimmed output streams.
struct CliRun {
    int code = -1;
    QString out;
    QString err;
};
CliRun runCli(const QStringList& args);
// The same with variables added to its environment (an empty value removes the variable) and
// `input` fed to its standard input.
CliRun runCli(const QStringList& args, const QList<std::pair<QString, QString>>& environment,
              const QByteArray& input = {});

}  // namespace dd::test

// In initTestCase: skips the whole test when PostgreSQL is asked for but no server is configured.
#define DD_REQUIRE_ENGINE()                                                             \
    do {                                                                                \
        if (dd::test::usingPostgres() && qEnvironmentVariableIsEmpty("DD_TEST_PG_URL")) \
            QSKIP("DD_TEST_PG_URL is not set: no PostgreSQL server to test against");   \
    } while (0)
