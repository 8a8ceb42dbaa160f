#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "DbError.h"
#include "Dialect.h"

struct sqlite3;
struct sqlite3_stmt;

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

    enum class Access {
        ReadWrite,  // SQLite: read-only all the same when the file is read-only
        ReadOnly    // nothing is written, on either engine (checking a database)
    };

    // What opening reports while it creates or upgrades the schema: the step under way and how far
    // it is (`done` of `total`), and warnings the user should read (an index the engine cannot
    // build). Either may be empty.
    struct Feedback {
        std::function<void(const QString& step, qint64 done, qint64 total)> progress;
        std::function<void(const QString& warning)> warning;
    };

    // Opens, creates or upgrades the schema as `mode` allows. Throws DbError.
    //
    // A SQLite file is identified before anything is written to it: an empty file, a file that
    // is not a SQLite database, another program's database, a damaged database and one written by
    // a newer program are refused unchanged. A read-only file is opened read-only: it can be read
    // but not upgraded.
    static std::unique_ptr<Database> open(const QString& url, OpenMode mode = OpenMode::MustExist,
                                          const Feedback& feedback = {});
    // Opens without touching the schema (for copying, checking, or creating it by hand).
    static std::unique_ptr<Database> connect(const QString& url, Access access = Access::ReadWrite);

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
    // True when nothing can be written through this connection (a read-only file, or opened with
    // Access::ReadOnly).
    bool isReadOnly() const { return m_readOnly; }

    // Runs a statement that returns rows; the query is positioned before the first row.
    QSqlQuery query(const QString& sql, const Params& params = {});
    // Like query(), but fetches forward only (no random access): cheaper for one pass.
    QSqlQuery forwardQuery(const QString& sql, const Params& params = {});
    // A forward-only query with "?" placeholders bound in order (for statements whose number of
    // values varies, such as a list of codes).
    QSqlQuery positionalQuery(const QString& sql, const QVariantList& values);
    // Runs a statement that returns no rows; returns the number of rows affected.
    int exec(const QString& sql, const Params& params = {});
    // The first column of every row as text (a null value as a null string), read in one pass.
    // Throws DbError.
    QStringList texts(const QString& sql, const Params& params = {});
    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString& sql, const Params& params = {});
    // Writes `rows` (one value per column each) into `table` in as few statements as the
    // engines' limit on bound values allows. One statement for a note's lines instead of one per
    // line saves a round trip per line on PostgreSQL and, on SQLite, a flush of the full-text
    // index that the table's triggers keep at every statement. Throws DbError.
    void insertRows(const QString& table, const QStringList& columns,
                    const QList<QVariantList>& rows);

    // Runs an INSERT and returns the value the engine assigned to `idColumn`.
    qint64 insert(const QString& sql, const Params& params, const QString& idColumn);

    bool tableExists(const QString& table);
    QStringList tables();

    // Transactions nest: the outermost one begins and commits, inner ones are savepoints.
    void begin();
    // Begins a read-only transaction that sees the whole database as of one moment, whatever
    // other connections commit meanwhile (PostgreSQL: REPEATABLE READ READ ONLY). Ends with
    // commit() or rollback() like any other; it cannot be nested in another transaction.
    void beginSnapshot();
    void commit();
    void rollback();
    int transactionDepth() const { return m_depth; }

    // Test hook: called with a label at named points inside multi-step writes
    // ("issue:after-stock"), and before every statement with "sql:" and the statement. A hook
    // that throws simulates a fault at that point (a lost connection, a locked file).
    using FaultHook = std::function<void(const QString& point)>;
    // Starts the integrity check that guards the first write now, on a connection and thread of
    // its own, so a program that opens a large file is not held up by reading all of it; the
    // first write waits for the result. Does nothing when no check is due.
    void checkInBackground();

    void setFaultHook(FaultHook hook) { m_faultHook = std::move(hook); }
    void faultPoint(const QString& point) {
        if (m_faultHook) m_faultHook(point);
    }

    // Long schema work reports through these; they do nothing unless feedback was given (and
    // progress nothing when there is no work: `total` 0).
    void setFeedback(Feedback feedback) { m_feedback = std::move(feedback); }
    void reportProgress(const QString& step, qint64 done, qint64 total) {
        if (m_feedback.progress && total > 0) m_feedback.progress(step, done, total);
    }
    void reportWarning(const QString& text) {
        if (m_feedback.warning) m_feedback.warning(text);
    }

    // Parses a URL into its engine; throws DbError on an unknown scheme.
    static Dialect::Engine engineOf(const QString& url);

private:
    friend class Statement;
    Database(Dialect::Engine engine);
    void openConnection(const QString& url, Access access);
    // PostgreSQL: the settings of a new session (messages, the firm's schema).
    void startSession();
    // Before each statement: the test hook, and, when the last statement failed outside a
    // transaction, a check that the connection is still alive. A connection the server dropped
    // is opened again here, so the next action works.
    void beforeStatement(const QString& sql);
    // SQLite: empty, or the first problems PRAGMA quick_check finds.
    QString quickCheck();
    // Throws DbError when the file is damaged, once per connection before its first write.
    void checkBeforeWriting();
    void prepareAndRun(QSqlQuery& q, const QString& sql, const Params& params);
    // The engine's own connection of a SQLite database; throws DbError when it is not open.
    sqlite3* sqliteHandle(const QString& sql);
    // SQLite: `sql` prepared on the engine's connection, kept for the next call with the same
    // text. The caller resets it after use (SqliteUse). Throws DbError.
    sqlite3_stmt* sqliteStatement(const QString& sql);
    // Throws the engine's last error on the SQLite connection as a DbError.
    [[noreturn]] void failSqlite(const QString& sql);
    // Finalizes the kept statements; before the connection closes, which they would keep open.
    void dropSqliteStatements();
    [[noreturn]] void fail(const QSqlQuery& q, const QString& sql);

    Dialect m_dialect;
    QSqlDatabase m_db;
    QString m_connectionName;
    QString m_url;
    QString m_filePath;
    QString m_schema;
    bool m_readOnly = false;
    bool m_checkBeforeWriting = false;
    std::future<QString> m_backgroundCheck;
    struct BackgroundCheck;
    // Shared with the check's thread: lets closing the connection stop a check still running.
    std::shared_ptr<BackgroundCheck> m_backgroundState;
    int m_depth = 0;
    bool m_checkConnection = false;
    FaultHook m_faultHook;
    Feedback m_feedback;
    struct SqliteStatements;
    std::unique_ptr<SqliteStatements> m_sqliteStatements;
};

// RAII read snapshot (Database::beginSnapshot): ends when it goes out of scope.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Database& db) : m_db(db) { m_db.beginSnapshot(); }
    ~ReadSnapshot() {
        try {
            m_db.rollback();
        } catch (...) {
            // Nothing was written; a failing end leaves the connection to report the error.
        }
    }
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

private:
    Database& m_db;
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
