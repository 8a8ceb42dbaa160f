#include "Database.h"

#include <sqlite3.h>
#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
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

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// A file the user made read-only. An administrator may write to any file, so the permission bits
// count as well as what the system would allow.
bool isReadOnlyFile(const QFileInfo& info) {
    if (!info.isWritable()) return true;
    // (The "user" permission is what the current user may do: an administrator's is always set.)
    const QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    return !(info.permissions() & anyWrite);
}

// Refuses, before SQLite touches it, a file that cannot be a database: SQLite would take an empty
// file for a new database and write one into it.
void checkSqliteFile(const QString& path) {
    // The file is read through SQLite only, never opened here directly: the locks on a file
    // belong to the process, and closing any descriptor of it drops all of them, those of the
    // connections already open included. Another program closing its own connection could then
    // take the database for unused and delete the write-ahead log this program still writes to.
    const QFileInfo info(path);
    if (!info.isReadable())
        throw DbError(QStringLiteral("无法打开数据库文件 %1: 没有读取权限").arg(nativePath(path)));
    if (info.size() == 0)
        throw DbError(QStringLiteral("文件 %1 是空的, 不是送货单数据库 (文件未作任何更改)")
                          .arg(nativePath(path)));
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(handle, 5000);
        rc = sqlite3_exec(handle, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    sqlite3_close(handle);
    // Anything else (busy, damaged, a read-only folder) is for the checks that follow.
    if (rc == SQLITE_NOTADB)
        throw DbError(QStringLiteral("文件 %1 不是数据库文件, 不是送货单数据库 (文件未作任何更改)")
                          .arg(nativePath(path)));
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

struct Database::BackgroundCheck {
    std::mutex mutex;
    sqlite3* handle = nullptr;
    bool cancelled = false;
};

Database::~Database() {
    if (m_backgroundState) {
        const std::lock_guard lock(m_backgroundState->mutex);
        m_backgroundState->cancelled = true;
        if (m_backgroundState->handle) sqlite3_interrupt(m_backgroundState->handle);
    }
    if (m_db.isOpen()) {
        while (m_depth > 0) {
            try {
                rollback();
            } catch (...) {
                break;
            }
        }
        dropSqliteStatements();
        m_db.close();
    }
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::unique_ptr<Database> Database::connect(const QString& url, Access access) {
    std::unique_ptr<Database> db(new Database(engineOf(url)));
    db->openConnection(url, access);
    return db;
}

std::unique_ptr<Database> Database::open(const QString& url, OpenMode mode,
                                         const Feedback& feedback) {
    const bool create = mode == OpenMode::CreateIfMissing;
    if (engineOf(url) == Dialect::Engine::Sqlite) {
        const QString path = sqlitePathOf(url);
        QFileInfo info(path);
        if (!info.exists()) {
            if (!create)
                throw DbError(QStringLiteral("数据库文件不存在: %1").arg(nativePath(path)));
            QDir().mkpath(info.absolutePath());
        } else {
            checkSqliteFile(path);
        }
    }
    auto db = connect(url);
    // Nothing is written before the database is known to be ours and sound.
    const int version = Schema::identify(*db, create);
    if (db->isReadOnly()) {
        if (version < Schema::kCurrentVersion)
            throw DbError(
                QStringLiteral("数据库 %1 是只读的, 无法%2 (请先把文件复制到可以写入的位置)")
                    .arg(db->isSqlite() ? nativePath(db->filePath()) : url,
                         version == 0 ? QStringLiteral("创建") : QStringLiteral("升级")));
        return db;
    }
    if (db->isSqlite()) {
        const bool wal = db->scalar(QStringLiteral("PRAGMA journal_mode")).toString().toLower() ==
                         QLatin1String("wal");
        if (version > 0) {
            // A damaged file is not written to, lest the damage spread. The check reads the whole
            // file, so it runs when the first write comes (a connection that only reads never
            // pays for it), or now when opening itself writes.
            db->m_checkBeforeWriting = true;
            if (!wal || version < Schema::kCurrentVersion) db->checkBeforeWriting();
        }
        if (!wal) db->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    // The callbacks belong to the caller's stack: they are only used while the schema is prepared.
    db->setFeedback(feedback);
    Schema::prepare(*db, create);
    db->setFeedback({});
    return db;
}

void Database::checkInBackground() {
    if (!m_checkBeforeWriting || !isSqlite() || m_backgroundCheck.valid()) return;
    m_backgroundState = std::make_shared<BackgroundCheck>();
    // The engine's own interface: its connection belongs to the thread alone, and it can be
    // interrupted from here when the program closes before the check is done.
    m_backgroundCheck =
        std::async(std::launch::async, [path = m_filePath, state = m_backgroundState]() -> QString {
            sqlite3* h = nullptr;
            if (sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr) !=
                SQLITE_OK) {
                const QString text = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString();
                sqlite3_close(h);
                return QStringLiteral("无法打开数据库文件检查: %1").arg(text);
            }
            sqlite3_busy_timeout(h, 30000);
            {
                const std::lock_guard lock(state->mutex);
                if (state->cancelled) {
                    sqlite3_close(h);
                    return {};
                }
                state->handle = h;
            }
            QStringList problems;
            sqlite3_stmt* st = nullptr;
            int rc = sqlite3_prepare_v2(h, "PRAGMA quick_check(5)", -1, &st, nullptr);
            if (rc == SQLITE_OK) {
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    const QString line = QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
                    if (line != QLatin1String("ok")) problems << line;
                }
            }
            if (rc != SQLITE_DONE) problems << QString::fromUtf8(sqlite3_errmsg(h));
            sqlite3_finalize(st);
            {
                const std::lock_guard lock(state->mutex);
                state->handle = nullptr;
            }
            sqlite3_close(h);
            return problems.join(QLatin1Char('\n'));
        });
}

void Database::checkBeforeWriting() {
    if (!m_checkBeforeWriting) return;
    // A background check is used once; should it have found damage, the next write checks anew.
    const QString problems = m_backgroundCheck.valid() ? m_backgroundCheck.get() : quickCheck();
    if (!problems.isEmpty())
        throw DbError(QStringLiteral("数据库文件 %1 已损坏, 为免损坏扩大, 没有写入任何数据。"
                                     "请从备份恢复, 或用 deliverydesk-cli check 查看详情。\n%2")
                          .arg(nativePath(m_filePath), problems));
    m_checkBeforeWriting = false;
}

QString Database::quickCheck() {
    if (!isSqlite()) return {};
    QStringList problems;
    QSqlQuery q = forwardQuery(QStringLiteral("PRAGMA quick_check(5)"));
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok")) problems << line;
    }
    return problems.join(QLatin1Char('\n'));
}

void Database::openConnection(const QString& url, Access access) {
    m_url = url;
    m_readOnly = access == Access::ReadOnly;
    m_connectionName = QStringLiteral("dd-%1").arg(g_connectionCounter.fetchAndAddRelaxed(1));
    if (isSqlite()) {
        const QFileInfo info(sqlitePathOf(url));
        m_filePath = info.absoluteFilePath();
        // A read-only file (every backup copy is one) is read without SQLite trying to write.
        if (info.exists() && isReadOnlyFile(info)) m_readOnly = true;
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        if (!m_db.isValid()) throw DbError(QStringLiteral("SQLite 驱动不可用 (QSQLITE)"));
        m_db.setDatabaseName(m_filePath);
        QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000");
        if (m_readOnly) options += QStringLiteral(";QSQLITE_OPEN_READONLY");
        m_db.setConnectOptions(options);
        if (!m_db.open())
            throw DbError(QStringLiteral("无法打开数据库 %1: %2")
                              .arg(nativePath(m_filePath), errorText(m_db.lastError())));
        // Settings of this connection only; the file's journal mode is set by open() once the
        // file is known to be ours.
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
    // Without a password in the URL, the server's client library takes it from PGPASSWORD or the
    // password file (~/.pgpass), as every PostgreSQL program does.
    if (!m_db.open()) {
        QString text = errorText(m_db.lastError());
        if (u.password().isEmpty() && text.contains(QLatin1String("password")))
            text += QStringLiteral(
                "\n(服务器密码可写在地址中, 或由环境变量 PGPASSWORD 或密码文件 ~/.pgpass 给出)");
        throw DbError(QStringLiteral("无法连接数据库服务器 %1: %2").arg(u.host(), text));
    }
    const QString schema = QUrlQuery(u).queryItemValue(QStringLiteral("schema"));
    if (!schema.isEmpty()) {
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
        if (!ident.match(schema).hasMatch())
            throw DbError(QStringLiteral("模式名无效: %1").arg(schema));
        m_schema = schema.toLower();
    }
    startSession();
}

void Database::startSession() {
    exec(QStringLiteral("SET client_min_messages TO warning"));
    if (m_readOnly) exec(QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    if (!m_schema.isEmpty()) {
        if (!m_readOnly) exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(m_schema));
        exec(QStringLiteral("SET search_path TO %1").arg(m_schema));
    }
}

void Database::beforeStatement(const QString& sql) {
    if (m_faultHook) m_faultHook(QStringLiteral("sql:") + sql);
    if (!m_checkConnection || m_depth > 0) return;
    m_checkConnection = false;
    {
        QSqlQuery probe(m_db);
        if (m_db.isOpen() && probe.exec(QStringLiteral("SELECT 1"))) return;
    }
    // The server dropped the connection (restarted, network gone): open a new session. Inside a
    // transaction this is never tried; the transaction's work is lost with the connection and the
    // action that ran it has already failed.
    dropSqliteStatements();
    m_db.close();
    if (!m_db.open())
        throw DbError(
            QStringLiteral("数据库连接已断开, 无法重新连接: %1").arg(errorText(m_db.lastError())));
    startSession();
}

void Database::fail(const QSqlQuery& q, const QString& sql) {
    // The connection itself may be what failed; the next statement checks it.
    if (isPostgres()) m_checkConnection = true;
    const QString text = errorText(q.lastError());
    if (m_readOnly && isSqlite() && text.contains(QLatin1String("readonly"), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("数据库文件 %1 是只读的, 不能保存更改 (%2)")
                          .arg(nativePath(m_filePath), text),
                      sql, q.lastError().nativeErrorCode());
    throw DbError(text, sql, q.lastError().nativeErrorCode());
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
    beforeStatement(sql);
    QSqlQuery q(m_db);
    prepareAndRun(q, sql, params);
    return q;
}

QSqlQuery Database::forwardQuery(const QString& sql, const Params& params) {
    beforeStatement(sql);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    prepareAndRun(q, sql, params);
    return q;
}

QSqlQuery Database::positionalQuery(const QString& sql, const QVariantList& values) {
    beforeStatement(sql);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) fail(q, sql);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) fail(q, sql);
    return q;
}

int Database::exec(const QString& sql, const Params& params) {
    beforeStatement(sql);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    prepareAndRun(q, sql, params);
    return q.numRowsAffected();
}

namespace {

// Binds one value the way the Qt SQLite driver binds it, so a row written here reads back
// exactly as one written through a QSqlQuery.
// A value the driver stores as NULL: an empty variant, and a null string, byte array or date
// inside one.
bool storedAsNull(const QVariant& v) {
    if (v.isNull()) return true;
    switch (v.typeId()) {
        case QMetaType::QString:
            return static_cast<const QString*>(v.constData())->isNull();
        case QMetaType::QByteArray:
            return static_cast<const QByteArray*>(v.constData())->isNull();
        case QMetaType::QDate:
            return static_cast<const QDate*>(v.constData())->isNull();
        case QMetaType::QTime:
            return static_cast<const QTime*>(v.constData())->isNull();
        case QMetaType::QDateTime:
            return static_cast<const QDateTime*>(v.constData())->isNull();
        default:
            return false;
    }
}

int bindSqlite(sqlite3_stmt* stmt, int index, const QVariant& v) {
    if (storedAsNull(v)) return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
            return sqlite3_bind_int64(stmt, index, v.toLongLong());
        case QMetaType::Double:
        case QMetaType::Float:
            return sqlite3_bind_double(stmt, index, v.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            return sqlite3_bind_blob(stmt, index, bytes.constData(), int(bytes.size()),
                                     SQLITE_TRANSIENT);
        }
        case QMetaType::QDateTime:
            return bindSqlite(stmt, index, v.toDateTime().toString(Qt::ISODateWithMs));
        case QMetaType::QTime:
            return bindSqlite(stmt, index, v.toTime().toString(QStringLiteral("hh:mm:ss.zzz")));
        default: {
            const QString text = v.toString();
            return sqlite3_bind_text16(stmt, index, text.utf16(), int(text.size() * sizeof(QChar)),
                                       SQLITE_TRANSIENT);
        }
    }
}

// Leaves a kept statement ready for its next use on every path out: reset, values unbound.
struct SqliteUse {
    sqlite3_stmt* stmt;
    ~SqliteUse() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

}  // namespace

// Statements run straight on the engine, kept prepared while the connection is open. A note's
// header and lines are written with the same few statements at every issue, and preparing one of
// them costs about as much as running it: the triggers that keep the search indexes are compiled
// into each.
struct Database::SqliteStatements {
    static constexpr qsizetype kKept = 16;
    QHash<QString, sqlite3_stmt*> kept;
    ~SqliteStatements() { clear(); }
    void clear() {
        for (sqlite3_stmt* st : std::as_const(kept))
            sqlite3_finalize(st);
        kept.clear();
    }
};

sqlite3_stmt* Database::sqliteStatement(const QString& sql) {
    sqlite3* h = sqliteHandle(sql);
    if (!m_sqliteStatements) m_sqliteStatements = std::make_unique<SqliteStatements>();
    QHash<QString, sqlite3_stmt*>& kept = m_sqliteStatements->kept;
    if (sqlite3_stmt* st = kept.value(sql)) return st;
    if (kept.size() >= SqliteStatements::kKept) m_sqliteStatements->clear();
    sqlite3_stmt* st = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(h, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &st,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        failSqlite(sql);
    }
    kept.insert(sql, st);
    return st;
}

void Database::failSqlite(const QString& sql) {
    sqlite3* h = sqliteHandle(sql);
    const QString text = QString::fromUtf8(sqlite3_errmsg(h));
    const QString code = QString::number(sqlite3_extended_errcode(h));
    if (m_readOnly && text.contains(QLatin1String("readonly"), Qt::CaseInsensitive))
        throw DbError(QStringLiteral("数据库文件 %1 是只读的, 不能保存更改 (%2)")
                          .arg(nativePath(m_filePath), text),
                      sql, code);
    throw DbError(text, sql, code);
}

void Database::dropSqliteStatements() {
    if (m_sqliteStatements) m_sqliteStatements->clear();
}

void Database::insertRows(const QString& table, const QStringList& columns,
                          const QList<QVariantList>& rows) {
    if (rows.isEmpty() || columns.isEmpty()) return;
    for (const QVariantList& row : rows)
        if (row.size() != columns.size())
            throw DbError(QStringLiteral("插入%1的一行有%2个值, 应为%3个")
                              .arg(table)
                              .arg(row.size())
                              .arg(columns.size()));
    // SQLite allows 32766 bound values per statement, PostgreSQL 65535.
    const qsizetype perStatement = std::clamp<qsizetype>(32766 / columns.size(), 1, 500);
    const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                             .arg(table, columns.join(QStringLiteral(", ")));
    QString tuple = QStringLiteral("(?");
    for (qsizetype i = 1; i < columns.size(); ++i)
        tuple += QStringLiteral(", ?");
    tuple += QLatin1Char(')');
    for (qsizetype start = 0; start < rows.size(); start += perStatement) {
        const qsizetype count = std::min(perStatement, rows.size() - start);
        QString sql = head;
        sql.reserve(head.size() + count * (tuple.size() + 2));
        for (qsizetype i = 0; i < count; ++i) {
            if (i > 0) sql += QStringLiteral(", ");
            sql += tuple;
        }
        beforeStatement(sql);
        if (isSqlite()) {
            // Straight to the engine: the Qt driver turns every "?" into a named placeholder,
            // which SQLite looks up among all the names before it (quadratic in the values of a
            // statement: milliseconds for a note of 30 lines).
            const SqliteUse st{sqliteStatement(sql)};
            int index = 0;
            for (qsizetype i = start; i < start + count; ++i)
                for (const QVariant& value : rows[i])
                    if (bindSqlite(st.stmt, ++index, value) != SQLITE_OK) failSqlite(sql);
            if (sqlite3_step(st.stmt) != SQLITE_DONE) failSqlite(sql);
            continue;
        }
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!q.prepare(sql)) fail(q, sql);
        for (qsizetype i = start; i < start + count; ++i)
            for (const QVariant& value : rows[i])
                q.addBindValue(value);
        if (!q.exec()) fail(q, sql);
    }
}

sqlite3* Database::sqliteHandle(const QString& sql) {
    const QVariant v = m_db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        if (sqlite3* h = *static_cast<sqlite3* const*>(v.constData())) return h;
    throw DbError(QStringLiteral("数据库连接未打开"), sql);
}

QStringList Database::texts(const QString& sql, const Params& params) {
    QStringList out;
    if (!isSqlite()) {
        QSqlQuery q = forwardQuery(sql, params);
        while (q.next())
            out.append(q.value(0).toString());
        return out;
    }
    // Straight to the engine: the driver's per-row work is most of the cost of reading a few
    // hundred short values (the day's note numbers, read for every note issued).
    beforeStatement(sql);
    const SqliteUse st{sqliteStatement(sql)};
    for (const auto& [name, value] : params) {
        const int index =
            sqlite3_bind_parameter_index(st.stmt, (QLatin1Char(':') + name).toUtf8().constData());
        if (index > 0 && bindSqlite(st.stmt, index, value) != SQLITE_OK) failSqlite(sql);
    }
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
        const void* text = sqlite3_column_text16(st.stmt, 0);
        out.append(text ? QString(static_cast<const QChar*>(text),
                                  sqlite3_column_bytes16(st.stmt, 0) / int(sizeof(QChar)))
                        : QString());
    }
    if (rc != SQLITE_DONE) failSqlite(sql);
    return out;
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
        checkBeforeWriting();
        // SQLite: take the write lock at once, so two writers queue instead of one failing when it
        // upgrades its read lock. PostgreSQL locks rows with SELECT ... FOR UPDATE instead. A
        // read-only file takes no write lock: reading goes on, a write fails with its message.
        exec(isSqlite() && !m_readOnly ? QStringLiteral("BEGIN IMMEDIATE")
                                       : QStringLiteral("BEGIN"));
    } else {
        exec(QStringLiteral("SAVEPOINT dd_sp%1").arg(m_depth));
    }
    ++m_depth;
}

void Database::beginSnapshot() {
    if (m_depth != 0) throw DbError(QStringLiteral("快照读取不能在进行中的事务里开始"));
    // SQLite: a read transaction sees one state of the file from its first read on.
    exec(isSqlite() ? QStringLiteral("BEGIN")
                    : QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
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
