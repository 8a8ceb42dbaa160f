/*
 * Moves a SQLite database's contents onto a PostgreSQL server, or refuses with a message. The
 * rights gate and the two engine checks come first, before any connection. The target's schema
 * version then decides the case: an empty server database gets the schema, one of ours must have
 * no rows in the firm tables, and anything else is refused. The copy runs inside one server
 * transaction, framed by a summary of the source taken before it and a summary of the target taken
 * after it. It commits only when the two summaries agree.
 */
#include "Migration.h"

#include "Rights.h"
#include "data/DataFolder.h"
#include "data/Database.h"
#include "data/DatabaseCopy.h"
#include "data/Schema.h"

namespace dd {

namespace {

// Tables whose rows are a firm's own data (a new database's first rows are not).
const char* const kFirmTables[] = {"shd", "shdsp", "sp", "cust", "gys", "purM", "ddM", "zp"};

}  // namespace

Outcome<QList<DatabaseCopy::TableSummary>> Migration::run(Database& source,
                                                          const QString& targetUrl,
                                                          const Session& session,
                                                          const Progress& progress) {
    // Migration rides on the 系统设置 gate, which Rights lets only 管理 through, so other users are
    // refused before the server is contacted.
    if (const Result allowed = Rights::check(session, Action::OpenSystemSettings); !allowed)
        return allowed.refusal();
    if (!source.isSqlite())
        return Refusal::warning(QStringLiteral("只能从 SQLite 数据库文件迁移到服务器"));
    if (Database::engineOf(targetUrl) != Dialect::Engine::Postgres)
        return Refusal::warning(
            QStringLiteral("目标须是 PostgreSQL 数据库: postgresql://用户:密码@主机:端口/库名"));
    std::unique_ptr<Database> target;
    try {
        target = Database::connect(targetUrl);
        const int version = Schema::version(*target);
        // A version of 0 together with existing tables means a database that is not ours, so
        // nothing is written to it. A version of 0 with no tables is an empty server database.
        if (version == 0 && !target->tables().isEmpty())
            return Refusal::warning(
                QStringLiteral("目标数据库中已有其他数据表, 不是空的送货单数据库, 未做任何更改: %1")
                    .arg(DataFolder::describe(targetUrl)));
        if (version > 0) {
            QStringList holding;
            // Each firm table is counted separately. For example, 3 rows in "cust" and none
            // elsewhere make `holding` equal to "cust", and that name is shown in the refusal.
            for (const char* table : kFirmTables)
                if (target
                        ->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table))
                        .toLongLong() > 0)
                    holding << QString::fromUtf8(table);
            if (!holding.isEmpty())
                return Refusal::warning(
                    QStringLiteral("目标数据库中已有数据 (%1), 未做任何更改: %2")
                        .arg(holding.join(QStringLiteral(", ")), DataFolder::describe(targetUrl)));
            // A server database made by an older program is brought to this version first.
            target.reset();
            target = Database::open(targetUrl, Database::OpenMode::MustExist);
        }

        // The expected summary is taken from the source before the copy starts, so the check
        // afterwards compares against what was read.
        const QList<DatabaseCopy::TableSummary> expected = DatabaseCopy::summarize(source);
        // The schema creation and the copy share this transaction; every return between here and
        // the commit leaves it uncommitted.
        Transaction tx(*target);
        // A target of version 0 has no tables yet. One with version > 0 was brought to the current
        // schema by the reopening above.
        if (version == 0) Schema::create(*target);
        DatabaseCopy::copy(source, *target, progress);
        const QList<DatabaseCopy::TableSummary> copied = DatabaseCopy::summarize(*target);
        const QStringList differences = DatabaseCopy::differences(expected, copied);
        // Any row-count or sum difference between source and target refuses before the commit.
        if (!differences.isEmpty())
            return Refusal::error(QStringLiteral("复制后核对不一致, 已撤消, 目标未做任何更改:\n%1")
                                      .arg(differences.join(QLatin1Char('\n'))));
        tx.commit();
        return copied;
    } catch (const DbError& e) {
        return Refusal::error(QStringLiteral("迁移失败, 目标未做任何更改:\n%1").arg(e.message()));
    }
}

}  // namespace dd
