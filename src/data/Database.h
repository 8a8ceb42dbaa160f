#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <utility>

#include "DbError.h"
#include "Dialect.h"

namespace dd {

// Named parameters for a statement: {{"kmc", name}, {"dh", number}}. Values are always bound.
using Params = QList<std::pair<QString, QVariant>>;

// The one connection of a process to its database: a SQLite file (default) or a PostgreSQL server.
//
// URLs: "sqlite:/path/kxdb.db" or a plain file path; "postgresql://user:pw@host:port/name" with an
// optional "?schema=NAME" to keep one firm's tables in their own schema.
class Database {
public:
    enum class OpenMode {
        MustExist,       // a missing SQLite file or an empty database is an error
        CreateIfMissing  // a new file or empty database gets the schema and its first rows
    };

    // Opens, creates or upgrades the schema as `mode` allows. Throws DbError.
    static std::unique_ptr<Database> open(const QString& url, OpenMode mode = OpenMode::MustExist);
    // Opens without touching the schema (for copying, checking, or creating it by hand).
    static std::unique_ptr<Database> connect(const QString& url);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const Dialect& dialect() const { return m_dialect; }
    bool isSqlite() const { return m_dialect.isSqlite(); }
    bool isPostgres() const { return m_dialect.isPostgres(); }
    QString url() const { return m_url; }
    // The SQLite file, empty for PostgreSQL.
    QString filePath() const { return m_filePath; }
    // The PostgreSQL schema the tables live in (empty: the server's default).
    QString schemaName() const { return m_schema; }
    QSqlDatabase& handle() { return m_db; }

    // Runs a statement that returns rows; the query is positioned before the first row.
    QSqlQuery query(const QString& sql, const Params& params = {});
    // Like query(), but fetches forward only (no random access): cheaper for one pass.
    QSqlQuery forwardQuery(const QString& sql, const Params& params = {});
    // Runs a statement that returns no rows; returns the number of rows affected.
    int exec(const QString& sql, const Params& params = {});
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const Params& params = {});
    // Runs an INSERT and returns the value the engine assigned to `idColumn`.
    qint64 insert(const QString& sql, const Params& params, const QString& idColumn);
    // Several statements separated by ';' with no parameters (schema scripts).
    void execScript(const QString& script);

    bool tableExists(const QString& table);
    QStringList tables();

    // Transactions nest: the outermost one begins and commits, inner ones are savepoints.
    void begin();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // Test hook: called with a label at named points inside multi-step writes
    // ("issue:after-stock"). A hook that throws simulates a fault at that point.
    using FaultHook = std::function<void(const QString& point)>;
    void setFaultHook(FaultHook hook) { m_faultHook = std::move(hook); }
    void faultPoint(const QString& point) {
        if (m_faultHook) m_faultHook(point);
    }

    // Parses a URL into its engine; throws DbError on an unknown scheme.
    static Dialect::Engine engineOf(const QString& url);

private:
    friend class Statement;
    Database(Dialect::Engine engine);
    void openConnection(const QString& url);
    void prepareAndRun(QSqlQuery& q, const QString& sql, const Params& params);
    [[noreturn]] void fail(const QSqlQuery& q, const QString& sql);

    Dialect m_dialect;
    QSqlDatabase m_db;
    QString m_connectionName;
    QString m_url;
    QString m_filePath;
    QString m_schema;
    int m_depth = 0;
    FaultHook m_faultHook;
};

// RAII transaction: rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Database& db) : m_db(db) { m_db.begin(); }
    ~Transaction() {
        if (!m_done) {
            try {
                m_db.rollback();
            } catch (...) {
                // A failed rollback while unwinding must not terminate the program; the connection
                // reports the original error.
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        m_db.commit();
        m_done = true;
    }

private:
    Database& m_db;
    bool m_done = false;
};

// A statement prepared once and run many times with other values (once per line of a note):
// Database::exec prepares its statement anew on every call, which costs the engine a parse and,
// on PostgreSQL, two more round trips.
class Statement {
public:
    Statement(Database& db, const QString& sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds `params` (every placeholder of the statement) and runs it; returns the number of rows
    // affected. Throws DbError.
    int exec(const Params& params);

private:
    Database& m_db;
    QString m_sql;
    QSqlQuery m_query;
};

}  // namespace dd
