#include "Database.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>
#include <mutex>

#include "Schema.h"

namespace dd {

namespace {

QAtomicInt g_connectionCounter;

QtMessageHandler g_nextHandler = nullptr;

// After a statement fails inside a transaction, PostgreSQL refuses every statement until the
// rollback, the driver's freeing of the transaction's other prepared statements included, and the
// driver writes a warning for each ("Unable to free statement: ERROR: current transaction is
// aborted ..."). The failure itself reaches the caller as a DbError; these lines only bury its
// message, so they are dropped.
void dropStatementFreeingNoise(QtMsgType type, const QMessageLogContext& context,
                               const QString& message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Unable to free statement")))
        return;
    if (g_nextHandler) g_nextHandler(type, context, message);
}

void installDriverNoiseFilter() {
    static std::once_flag once;
    std::call_once(once, [] { g_nextHandler = qInstallMessageHandler(dropStatementFreeingNoise); });
}

QString errorText(const QSqlError& e) {
    QString text = e.databaseText().trimmed();
    if (text.isEmpty()) text = e.text().trimmed();
    if (text.isEmpty()) text = e.driverText().trimmed();
    return text;
}

QString sqlitePathOf(const QString& url) {
    if (url.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        QString rest = url.mid(7);
        if (rest.startsWith(QLatin1String("//"))) rest = rest.mid(2);
        return rest;
    }
    return url;
}

}  // namespace

Dialect::Engine Database::engineOf(const QString& url) {
    if (url.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        url.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return Dialect::Engine::Postgres;
    const int colon = url.indexOf(QLatin1Char(':'));
    // "C:\..." is a Windows path, not a scheme; anything else with a scheme must be sqlite:.
    if (colon > 1 && !url.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive) &&
        url.left(colon).contains(QRegularExpression(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*$"))))
        throw DbError(
            QStringLiteral("不支持的数据库地址: %1 (可用 sqlite:文件 或 postgresql://…)").arg(url));
    return Dialect::Engine::Sqlite;
}

Database::Database(Dialect::Engine engine) : m_dialect(engine) {}

Database::~Database() {
    if (m_db.isOpen()) {
        while (m_depth > 0) {
            try {
                rollback();
            } catch (...) {
                break;
            }
        }
        m_db.close();
    }
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::unique_ptr<Database> Database::connect(const QString& url) {
    std::unique_ptr<Database> db(new Database(engineOf(url)));
    db->openConnection(url);
    return db;
}

std::unique_ptr<Database> Database::open(const QString& url, OpenMode mode) {
    if (engineOf(url) == Dialect::Engine::Sqlite) {
        const QString path = sqlitePathOf(url);
        QFileInfo info(path);
        if (mode == OpenMode::MustExist && !info.exists())
            throw DbError(
                QStringLiteral("数据库文件不存在: %1").arg(QDir::toNativeSeparators(path)));
        if (mode == OpenMode::CreateIfMissing && !info.exists()) QDir().mkpath(info.absolutePath());
    }
    auto db = connect(url);
    Schema::prepare(*db, mode == OpenMode::CreateIfMissing);
    return db;
}

void Database::openConnection(const QString& url) {
    m_url = url;
    m_connectionName = QStringLiteral("dd-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    if (isSqlite()) {
        m_filePath = QFileInfo(sqlitePathOf(url)).absoluteFilePath();
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        if (!m_db.isValid()) throw DbError(QStringLiteral("SQLite 驱动不可用 (QSQLITE)"));
        m_db.setDatabaseName(m_filePath);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
        if (!m_db.open())
            throw DbError(
                QStringLiteral("无法打开数据库 %1: %2")
                    .arg(QDir::toNativeSeparators(m_filePath), errorText(m_db.lastError())));
        // A file that is not a database opens fine; the first statement tells.
        exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        return;
    }

    const QUrl u(url);
    if (!u.isValid() || u.host().isEmpty())
        throw DbError(QStringLiteral("数据库地址无效: %1").arg(url));
    installDriverNoiseFilter();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    if (!m_db.isValid()) throw DbError(QStringLiteral("PostgreSQL 驱动不可用 (QPSQL)"));
    m_db.setHostName(u.host());
    if (u.port() > 0) m_db.setPort(u.port());
    m_db.setUserName(u.userName());
    m_db.setPassword(u.password());
    QString name = u.path();
    if (name.startsWith(QLatin1Char('/'))) name = name.mid(1);
    m_db.setDatabaseName(name.isEmpty() ? u.userName() : name);
    m_db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    if (!m_db.open())
        throw DbError(QStringLiteral("无法连接数据库服务器 %1: %2")
                          .arg(u.host(), errorText(m_db.lastError())));
    exec(QStringLiteral("SET client_min_messages TO warning"));
    const QString schema = QUrlQuery(u).queryItemValue(QStringLiteral("schema"));
    if (!schema.isEmpty()) {
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
        if (!ident.match(schema).hasMatch())
            throw DbError(QStringLiteral("模式名无效: %1").arg(schema));
        m_schema = schema.toLower();
        exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(m_schema));
        exec(QStringLiteral("SET search_path TO %1").arg(m_schema));
    }
}

void Database::fail(const QSqlQuery& q, const QString& sql) {
    throw DbError(errorText(q.lastError()), sql, q.lastError().nativeErrorCode());
}

void Database::prepareAndRun(QSqlQuery& q, const QString& sql, const Params& params) {
    if (params.isEmpty()) {
        if (!q.exec(sql)) fail(q, sql);
        return;
    }
    if (!q.prepare(sql)) fail(q, sql);
    for (const auto& [name, value] : params)
        q.bindValue(QLatin1Char(':') + name, value);
    if (!q.exec()) fail(q, sql);
}

Statement::Statement(Database& db, const QString& sql) : m_db(db), m_sql(sql), m_query(db.m_db) {
    m_query.setForwardOnly(true);
    if (!m_query.prepare(sql)) m_db.fail(m_query, sql);
}

int Statement::exec(const Params& params) {
    for (const auto& [name, value] : params)
        m_query.bindValue(QLatin1Char(':') + name, value);
    if (!m_query.exec()) m_db.fail(m_query, m_sql);
    const int affected = m_query.numRowsAffected();
    m_query.finish();
    return affected;
}

QSqlQuery Database::query(const QString& sql, const Params& params) {
    QSqlQuery q(m_db);
    prepareAndRun(q, sql, params);
    return q;
}

QSqlQuery Database::forwardQuery(const QString& sql, const Params& params) {
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    prepareAndRun(q, sql, params);
    return q;
}

int Database::exec(const QString& sql, const Params& params) {
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    prepareAndRun(q, sql, params);
    return q.numRowsAffected();
}

QVariant Database::scalar(const QString& sql, const Params& params) {
    QSqlQuery q = forwardQuery(sql, params);
    if (q.next()) return q.value(0);
    return {};
}

qint64 Database::insert(const QString& sql, const Params& params, const QString& idColumn) {
    QSqlQuery q = forwardQuery(sql + QStringLiteral(" RETURNING ") + idColumn, params);
    if (!q.next()) throw DbError(QStringLiteral("插入后未返回编号"), sql);
    return q.value(0).toLongLong();
}

void Database::execScript(const QString& script) {
    const QStringList statements = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& s : statements) {
        const QString t = s.trimmed();
        if (!t.isEmpty()) exec(t);
    }
}

QStringList Database::tables() {
    QStringList names;
    QSqlQuery q =
        isSqlite() ? forwardQuery(QStringLiteral(
                         "SELECT name FROM sqlite_master WHERE type IN ('table','view') "
                         "AND name NOT LIKE 'sqlite_%'"))
                   : forwardQuery(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                 "WHERE table_schema = current_schema()"));
    while (q.next())
        names << q.value(0).toString();
    return names;
}

bool Database::tableExists(const QString& table) {
    const QStringList all = tables();
    for (const QString& t : all)
        if (t.compare(table, Qt::CaseInsensitive) == 0) return true;
    return false;
}

void Database::begin() {
    if (m_depth == 0) {
        // SQLite: take the write lock at once, so two writers queue instead of one failing when it
        // upgrades its read lock. PostgreSQL locks rows with SELECT ... FOR UPDATE instead.
        exec(isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    } else {
        exec(QStringLiteral("SAVEPOINT dd_sp%1").arg(m_depth));
    }
    ++m_depth;
}

void Database::commit() {
    if (m_depth <= 0) throw DbError(QStringLiteral("没有进行中的事务"));
    if (m_depth == 1) {
        exec(QStringLiteral("COMMIT"));
    } else {
        exec(QStringLiteral("RELEASE SAVEPOINT dd_sp%1").arg(m_depth - 1));
    }
    --m_depth;
}

void Database::rollback() {
    if (m_depth <= 0) return;
    --m_depth;
    if (m_depth == 0) {
        exec(QStringLiteral("ROLLBACK"));
    } else {
        exec(QStringLiteral("ROLLBACK TO SAVEPOINT dd_sp%1").arg(m_depth));
        exec(QStringLiteral("RELEASE SAVEPOINT dd_sp%1").arg(m_depth));
    }
}

}  // namespace dd
