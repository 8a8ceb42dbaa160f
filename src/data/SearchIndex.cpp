#include "SearchIndex.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>

namespace dd {

namespace {

// One table with a trigram index: its rows' key (the FTS rowid on SQLite) and the columns
// searched.
struct Indexed {
    QString table;
    QString key;
    QString index;  // the FTS5 table (SQLite) or the GIN index (PostgreSQL)
    QStringList columns;
    QString label;  // what the progress names
};

QList<Indexed> indexedTables() {
    return {{QStringLiteral("shd"), QStringLiteral("rowid"), SearchIndex::noteTable(),
             SearchIndex::noteColumns(), QStringLiteral("送货单")},
            {QStringLiteral("shdsp"), QStringLiteral("sid"), SearchIndex::lineTable(),
             SearchIndex::lineColumns(), QStringLiteral("送货单明细")}};
}

const QStringList& amountColumns() {
    static const QStringList columns = {QStringLiteral("总金额"), QStringLiteral("已收金额"),
                                        QStringLiteral("欠款金额")};
    return columns;
}

QStringList prefixed(const QString& prefix, const QStringList& columns) {
    QStringList out;
    for (const QString& c : columns)
        out << prefix + c;
    return out;
}

// Rows per statement while filling: small enough to report progress often.
constexpr qint64 kFillChunk = 20000;
constexpr qint64 kGramChunk = 5000;
// SQLite counts the grams of the first this many characters of a text; a note with a longer one
// is marked, and the totals are then not used (its grams further on would be missing).
constexpr int kPositions = 20000;
// Change rows of the totals left unfolded before an open folds them.
constexpr qint64 kFoldAfter = 20000;

const QString kLongMarker = QStringLiteral("#long");  // longer than any gram: never a real one
const QString kPositionsTable = QStringLiteral("shd_search_positions");
const QString kStateTable = QStringLiteral("shd_search_state");
const QString kGramTrigger = QStringLiteral("shd_search_grams_keep");

QString sqlList(const QStringList& names, Params& params, const QString& prefix) {
    QStringList marks;
    for (int i = 0; i < names.size(); ++i) {
        const QString p = QStringLiteral("%1%2").arg(prefix).arg(i);
        marks << QLatin1Char(':') + p;
        params.append({p, names[i]});
    }
    return marks.join(QLatin1Char(','));
}

// ---- The grams of a note: one definition for the triggers and for the build ----

// Amounts as whole ten-thousandths, so that adding and taking away stays exact on both engines.
QString amountOf(bool pg, const QString& row, const QString& column) {
    return pg ? QStringLiteral("CAST(ROUND(COALESCE(%1.%2, 0) * 10000) AS BIGINT)").arg(row, column)
              : QStringLiteral("CAST(ROUND(COALESCE(%1.%2, 0) * 10000) AS INTEGER)")
                    .arg(row, column);
}

QStringList amountsOf(bool pg, const QString& row) {
    QStringList out;
    for (const QString& c : amountColumns())
        out << amountOf(pg, row, c);
    return out;
}

// The distinct grams of the note `row` ("new", "old", or an alias of shd in `from`): its runs of
// one to three characters, lower-cased as LIKE compares them (SQLite: ASCII letters; PostgreSQL:
// lower() as ILIKE uses it), "" when any searched column is filled (LIKE '%%' matches it), and
// SQLite's marker for a text longer than it counts. `extra` is selected before each gram (the
// build's note key and amounts); `from`/`where` place the row in a table for the build.
QString gramsOf(bool pg, const QString& row, const QString& extra = {}, const QString& from = {},
                const QString& where = {}) {
    const QStringList& columns = SearchIndex::noteColumns();
    const QString& keyColumn = extra;
    const QString fromRow = from.isEmpty() ? QString() : from + QStringLiteral(", ");
    const QString whereRow = where.isEmpty() ? QString() : where + QStringLiteral(" AND ");
    QStringList arms;
    for (const QString& c : columns) {
        const QString value = row + QLatin1Char('.') + c;
        if (pg) {
            arms
                << QStringLiteral(
                       "SELECT %1substr(x.t, p.i, l.n) AS gram FROM %2LATERAL (SELECT lower(%3) AS "
                       "t) x, (VALUES (1), (2), (3)) l(n), LATERAL generate_series(1, "
                       "char_length(x.t) + 1 - l.n) p(i)%4")
                       .arg(keyColumn, fromRow, value,
                            where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
        } else {
            arms << QStringLiteral(
                        "SELECT %1lower(substr(%2, p.i, l.n)) AS gram FROM %3(SELECT 1 AS n UNION "
                        "ALL SELECT 2 UNION ALL SELECT 3) l, %4 p WHERE %5p.i <= length(%2) + 1 - "
                        "l.n")
                        .arg(keyColumn, value, fromRow, kPositionsTable, whereRow);
        }
    }
    const QString anyFilled =
        prefixed(row + QLatin1Char('.'), columns).join(QStringLiteral(" IS NOT NULL OR ")) +
        QStringLiteral(" IS NOT NULL");
    const QString fromClause = from.isEmpty() ? QString() : QStringLiteral(" FROM ") + from;
    arms << QStringLiteral("SELECT %1%2 AS gram%3 WHERE %4(%5)")
                .arg(keyColumn, pg ? QStringLiteral("CAST('' AS TEXT)") : QStringLiteral("''"),
                     fromClause, whereRow, anyFilled);
    if (!pg) {
        QStringList lengths;
        for (const QString& c : columns)
            lengths << QStringLiteral("COALESCE(length(%1.%2), 0)").arg(row, c);
        arms << QStringLiteral("SELECT %1'%2' AS gram%3 WHERE %4max(%5) > %6")
                    .arg(keyColumn, kLongMarker, fromClause, whereRow,
                         lengths.join(QStringLiteral(", ")))
                    .arg(kPositions);
    }
    return arms.join(QStringLiteral(" UNION "));
}

// The change rows one written note adds: -1 and its old amounts for every gram it held, +1 and
// its new amounts for every gram it holds, netted per gram (a status change touches only the
// grams of the old and new status).
QString gramChanges(bool pg, bool before, bool after) {
    QStringList parts;
    const QStringList sums = {QStringLiteral("n"), QStringLiteral("a"), QStringLiteral("b"),
                              QStringLiteral("c")};
    if (before) {
        const QStringList amounts = amountsOf(pg, QStringLiteral("old"));
        parts << QStringLiteral("SELECT gram, -1 AS n, -%1 AS a, -%2 AS b, -%3 AS c FROM (%4) o")
                     .arg(amounts[0], amounts[1], amounts[2], gramsOf(pg, QStringLiteral("old")));
    }
    if (after) {
        const QStringList amounts = amountsOf(pg, QStringLiteral("new"));
        parts << QStringLiteral("SELECT gram, 1 AS n, %1 AS a, %2 AS b, %3 AS c FROM (%4) w")
                     .arg(amounts[0], amounts[1], amounts[2], gramsOf(pg, QStringLiteral("new")));
    }
    return QStringLiteral(
               "INSERT INTO %1 (gram, 笔数, 总金额, 已收金额, 欠款金额) SELECT gram, SUM(n), "
               "SUM(a), SUM(b), SUM(c) FROM (%2) d GROUP BY gram HAVING SUM(n) <> 0 OR SUM(a) <> "
               "0 OR SUM(b) <> 0 OR SUM(c) <> 0")
        .arg(SearchIndex::gramTable(), parts.join(QStringLiteral(" UNION ALL ")));
}

QString gramTriggerColumns() {
    return (SearchIndex::noteColumns() + amountColumns()).join(QStringLiteral(", "));
}

void createGramTables(Database& db) {
    const bool pg = db.isPostgres();
    db.exec(QStringLiteral("CREATE TABLE %1 (id %2, gram TEXT NOT NULL, 笔数 BIGINT NOT NULL, "
                           "总金额 BIGINT NOT NULL, 已收金额 BIGINT NOT NULL, 欠款金额 BIGINT NOT "
                           "NULL)")
                .arg(SearchIndex::gramTable(),
                     pg ? QStringLiteral("BIGSERIAL PRIMARY KEY")
                        : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")));
    db.exec(QStringLiteral("CREATE INDEX %1_gram ON %1 (gram)").arg(SearchIndex::gramTable()));
    // The change rows up to `folded` are folded into one row per gram.
    db.exec(QStringLiteral("CREATE TABLE %1 (folded BIGINT NOT NULL)").arg(kStateTable));
    db.exec(QStringLiteral("INSERT INTO %1 (folded) VALUES (0)").arg(kStateTable));
    if (!pg) {
        db.exec(QStringLiteral("CREATE TABLE %1 (i INTEGER PRIMARY KEY)").arg(kPositionsTable));
        db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < %1) INSERT INTO %2 (i) SELECT i FROM n")
                    .arg(kPositions)
                    .arg(kPositionsTable));
    }
}

void createGramTriggers(Database& db) {
    if (db.isPostgres()) {
        db.exec(QStringLiteral(
                    "CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $body$ BEGIN "
                    "IF TG_OP = 'INSERT' THEN %2; ELSIF TG_OP = 'DELETE' THEN %3; ELSE %4; END IF; "
                    "RETURN NULL; END $body$")
                    .arg(kGramTrigger, gramChanges(true, false, true),
                         gramChanges(true, true, false), gramChanges(true, true, true)));
        db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE OF %2 ON shd "
                               "FOR EACH ROW EXECUTE FUNCTION %1()")
                    .arg(kGramTrigger, gramTriggerColumns()));
        return;
    }
    db.exec(QStringLiteral("CREATE TRIGGER %1_insert AFTER INSERT ON shd BEGIN %2; END")
                .arg(kGramTrigger, gramChanges(false, false, true)));
    db.exec(QStringLiteral("CREATE TRIGGER %1_delete AFTER DELETE ON shd BEGIN %2; END")
                .arg(kGramTrigger, gramChanges(false, true, false)));
    db.exec(QStringLiteral("CREATE TRIGGER %1_update AFTER UPDATE OF %2 ON shd BEGIN %3; END")
                .arg(kGramTrigger, gramTriggerColumns(), gramChanges(false, true, true)));
}

QStringList gramObjects(bool pg) {
    if (pg) return {SearchIndex::gramTable(), kStateTable};
    return {SearchIndex::gramTable(),
            kStateTable,
            kPositionsTable,
            kGramTrigger + QStringLiteral("_insert"),
            kGramTrigger + QStringLiteral("_delete"),
            kGramTrigger + QStringLiteral("_update")};
}

void dropGrams(Database& db) {
    if (db.isPostgres()) {
        db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON shd").arg(kGramTrigger));
        db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(kGramTrigger));
    } else {
        for (const QString& suffix :
             {QStringLiteral("_insert"), QStringLiteral("_delete"), QStringLiteral("_update")})
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1%2").arg(kGramTrigger, suffix));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kPositionsTable));
    }
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(SearchIndex::gramTable()));
    db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(kStateTable));
}

struct KeyRange {
    qint64 low = 0;
    qint64 high = -1;
    qint64 size() const { return high >= low ? high - low + 1 : 0; }
};

KeyRange keyRange(Database& db, const QString& key, const QString& table) {
    QSqlQuery q =
        db.forwardQuery(QStringLiteral("SELECT MIN(%1), MAX(%1) FROM %2").arg(key, table));
    KeyRange r;
    if (q.next() && !q.value(0).isNull()) {
        r.low = q.value(0).toLongLong();
        r.high = q.value(1).toLongLong();
    }
    return r;
}

// Sums the grams of the stored notes, a chunk at a time: SQLite by rowid, PostgreSQL by heap page
// (shd has no integer key there). Moves `done` on by `share` of `total`.
void fillGrams(Database& db, qint64& done, qint64 share, qint64 total) {
    const bool pg = db.isPostgres();
    KeyRange r;
    qint64 chunk = kGramChunk;
    QString where;
    if (pg) {
        r.low = 0;
        r.high = db.scalar(QStringLiteral("SELECT pg_relation_size('shd') / "
                                          "current_setting('block_size')::int"))
                     .toLongLong();
        chunk = 100;  // pages: a few thousand notes
        where = QStringLiteral(
            "s.ctid >= CAST(format('(%s,0)', CAST(:a AS BIGINT)) AS tid) AND "
            "s.ctid < CAST(format('(%s,0)', CAST(:b AS BIGINT)) AS tid)");
    } else {
        r = keyRange(db, QStringLiteral("rowid"), QStringLiteral("shd"));
        where = QStringLiteral("s.rowid >= :a AND s.rowid < :b");
    }
    const QStringList amounts = amountsOf(pg, QStringLiteral("s"));
    const QString extra = QStringLiteral("%1 AS k, %2 AS a, %3 AS b, %4 AS c, ")
                              .arg(pg ? QStringLiteral("s.ctid") : QStringLiteral("s.rowid"),
                                   amounts[0], amounts[1], amounts[2]);
    const QString fill =
        QStringLiteral(
            "INSERT INTO %1 (gram, 笔数, 总金额, 已收金额, 欠款金额) SELECT gram, COUNT(*), "
            "SUM(a), SUM(b), SUM(c) FROM (%2) g GROUP BY gram")
            .arg(SearchIndex::gramTable(),
                 gramsOf(pg, QStringLiteral("s"), extra, QStringLiteral("shd s"), where));
    const qint64 span = std::max<qint64>(r.size(), 1);
    const qint64 start = done;
    const QString step = QStringLiteral("建立查询汇总: 送货单");
    db.reportProgress(step, done, total);
    for (qint64 a = r.low; a <= r.high; a += chunk) {
        const qint64 b = std::min(a + chunk, r.high + 1);
        db.exec(fill, {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}});
        done = start + share * (b - r.low) / span;
        db.reportProgress(step, done, total);
        db.faultPoint(QStringLiteral("search-index:filled"));
    }
    done = start + share;
}

// ---- SQLite: FTS5 trigram tables over the rows, kept in step by triggers ----

QStringList sqliteTriggers(const Indexed& t) {
    return {t.index + QStringLiteral("_insert"), t.index + QStringLiteral("_delete"),
            t.index + QStringLiteral("_update")};
}

bool catalogueHas(Database& db, const QStringList& names) {
    Params params;
    const QString list = sqlList(names, params, QStringLiteral("n"));
    const QString sql =
        db.isSqlite()
            ? QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name IN (%1)").arg(list)
            : QStringLiteral(
                  "SELECT COUNT(*) FROM pg_class c JOIN pg_namespace s ON s.oid = "
                  "c.relnamespace WHERE s.nspname = current_schema() AND c.relname "
                  "IN (%1)")
                  .arg(list);
    return db.scalar(sql, params).toInt() == names.size();
}

bool sqliteTrigramsPresent(Database& db) {
    QStringList names;
    for (const Indexed& t : indexedTables())
        names << t.index << sqliteTriggers(t);
    return catalogueHas(db, names);
}

void sqliteDropTrigrams(Database& db) {
    for (const Indexed& t : indexedTables()) {
        for (const QString& trigger : sqliteTriggers(t))
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger));
        db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(t.index));
    }
}

// The index's statements keep its text exactly as the row holds it: FTS5 can only take a row
// out again with the values it was given.
void sqliteCreateTrigramTriggers(Database& db, const Indexed& t) {
    const QString cols = t.columns.join(QStringLiteral(", "));
    const QString add =
        QStringLiteral("INSERT INTO %1 (rowid, %2) VALUES (new.%3, %4);")
            .arg(t.index, cols, t.key,
                 prefixed(QStringLiteral("new."), t.columns).join(QStringLiteral(", ")));
    const QString remove =
        QStringLiteral("INSERT INTO %1 (%1, rowid, %2) VALUES ('delete', old.%3, %4);")
            .arg(t.index, cols, t.key,
                 prefixed(QStringLiteral("old."), t.columns).join(QStringLiteral(", ")));
    const QStringList names = sqliteTriggers(t);
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
                .arg(names[0], t.table, add));
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
                .arg(names[1], t.table, remove));
    // Only changes of the searched columns touch the index (a payment does not).
    db.exec(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 BEGIN %4 %5 END")
                .arg(names[2], cols, t.table, remove, add));
}

// Creates and fills the FTS5 tables; false (after warning) when this SQLite cannot.
bool sqliteBuildTrigrams(Database& db, qint64& done, qint64 total) {
    try {
        Transaction attempt(db);
        db.faultPoint(QStringLiteral("search-index:create"));
        for (const Indexed& t : indexedTables()) {
            const QString keyOption = t.key == QLatin1String("rowid")
                                          ? QString()
                                          : QStringLiteral(", content_rowid='%1'").arg(t.key);
            db.exec(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, content='%3'%4, "
                                   "tokenize='trigram')")
                        .arg(t.index, t.columns.join(QStringLiteral(", ")), t.table, keyOption));
        }
        attempt.commit();
    } catch (const DbError& e) {
        db.reportWarning(
            QStringLiteral("本机的 SQLite 不能建立三元组查询索引 (%1)。送货单记录照常查询, "
                           "但不使用索引, 数据多时会较慢。")
                .arg(e.message()));
        return false;
    }
    // Filled in chunks of keys so the progress moves; the triggers follow once the rows are in.
    for (const Indexed& t : indexedTables()) {
        const KeyRange r = keyRange(db, t.key, t.table);
        const QString cols = t.columns.join(QStringLiteral(", "));
        const QString fill = QStringLiteral(
                                 "INSERT INTO %1 (rowid, %2) SELECT %3, %2 FROM %4 "
                                 "WHERE %3 >= :a AND %3 < :b")
                                 .arg(t.index, cols, t.key, t.table);
        const QString step = QStringLiteral("建立查询索引: %1").arg(t.label);
        db.reportProgress(step, done, total);
        for (qint64 a = r.low; a <= r.high; a += kFillChunk) {
            const qint64 b = std::min(a + kFillChunk, r.high + 1);
            db.exec(fill, {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}});
            done += b - a;
            db.reportProgress(step, std::min(done, total), total);
            db.faultPoint(QStringLiteral("search-index:filled"));
        }
        sqliteCreateTrigramTriggers(db, t);
    }
    return true;
}

// ---- PostgreSQL: pg_trgm GIN indexes ----

bool postgresTrigramsPresent(Database& db) {
    return catalogueHas(db, {SearchIndex::noteTable(), SearchIndex::lineTable()});
}

// The schema pg_trgm was installed in; empty when it is not installed in this database.
QString trigramSchema(Database& db) {
    return db
        .scalar(QStringLiteral("SELECT n.nspname FROM pg_extension e JOIN pg_namespace n ON n.oid "
                               "= e.extnamespace WHERE e.extname = 'pg_trgm'"))
        .toString();
}

void postgresDropTrigrams(Database& db) {
    for (const Indexed& t : indexedTables())
        db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(t.index));
}

// Creates the GIN indexes; false (after warning) when the server cannot.
bool postgresBuildTrigrams(Database& db, qint64& done, qint64 total) {
    QString schema;
    QString why;
    try {
        db.faultPoint(QStringLiteral("search-index:create"));
        schema = trigramSchema(db);
        if (schema.isEmpty()) {
            // In public, not in the firm's own schema: one extension serves every schema of the
            // database, and dropping one firm's schema must not take the others' indexes along.
            try {
                Transaction attempt(db);
                db.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm SCHEMA public"));
                attempt.commit();
            } catch (const DbError& e) {
                why = e.message();
            }
            // Another connection may have added it meanwhile.
            schema = trigramSchema(db);
        }
    } catch (const DbError& e) {
        why = e.message();
    }
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (schema.isEmpty() || !identifier.match(schema).hasMatch()) {
        db.reportWarning(
            QStringLiteral("数据库服务器未能启用 pg_trgm 扩展 (%1)。送货单记录照常查询, 但不使用"
                           "索引, 数据多时会较慢。请数据库管理员在此数据库中执行 CREATE "
                           "EXTENSION pg_trgm; 之后再打开本程序时会自动建立索引。")
                .arg(why.isEmpty() ? QStringLiteral("未安装") : why));
        return false;
    }
    db.exec(QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'"));
    const QList<Indexed> all = indexedTables();
    for (const Indexed& t : all) {
        db.reportProgress(QStringLiteral("建立查询索引: %1").arg(t.label), done, total);
        QStringList cols;
        for (const QString& c : t.columns)
            cols << QStringLiteral("%1 \"%2\".gin_trgm_ops").arg(c, schema);
        db.exec(QStringLiteral("CREATE INDEX %1 ON %2 USING gin (%3)")
                    .arg(t.index, t.table, cols.join(QStringLiteral(", "))));
        done += db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.table)).toLongLong();
        db.reportProgress(QStringLiteral("建立查询索引: %1").arg(t.label), std::min(done, total),
                          total);
        db.faultPoint(QStringLiteral("search-index:filled"));
    }
    return true;
}

bool gramsPresent(Database& db) {
    const bool pg = db.isPostgres();
    if (!catalogueHas(db, pg ? QStringList{SearchIndex::gramTable(), kStateTable}
                             : gramObjects(false).mid(0, 3)))
        return false;
    if (pg)
        return db.scalar(
                     QStringLiteral("SELECT COUNT(*) FROM pg_trigger t JOIN pg_class c ON c.oid "
                                    "= t.tgrelid JOIN pg_namespace s ON s.oid = c.relnamespace "
                                    "WHERE s.nspname = current_schema() AND c.relname = 'shd' "
                                    "AND t.tgname = :t"),
                     {{QStringLiteral("t"), kGramTrigger}})
                   .toInt() == 1;
    return catalogueHas(db, gramObjects(false).mid(3));
}

qint64 rowCount(Database& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
}

}  // namespace

const QStringList& SearchIndex::noteColumns() {
    static const QStringList columns = {
        QStringLiteral("日期"),     QStringLiteral("送货单号"), QStringLiteral("客户名称"),
        QStringLiteral("状态"),     QStringLiteral("签回人员"), QStringLiteral("送货车牌"),
        QStringLiteral("送货地址"), QStringLiteral("联系电话"), QStringLiteral("开单人员"),
        QStringLiteral("业务员"),   QStringLiteral("录入人员"), QStringLiteral("备注")};
    return columns;
}

const QStringList& SearchIndex::lineColumns() {
    static const QStringList columns = {QStringLiteral("商品编号"), QStringLiteral("名称"),
                                        QStringLiteral("规格型号")};
    return columns;
}

bool SearchIndex::trigramsPresent(Database& db) {
    return db.isSqlite() ? sqliteTrigramsPresent(db) : postgresTrigramsPresent(db);
}

bool SearchIndex::present(Database& db) {
    return gramsPresent(db) && trigramsPresent(db);
}

namespace {

// Drops and builds the trigram index alone; false when the engine cannot build it.
bool buildTrigrams(Database& db, qint64& done, qint64 total) {
    if (db.isPostgres()) {
        postgresDropTrigrams(db);
        return postgresBuildTrigrams(db, done, total);
    }
    sqliteDropTrigrams(db);
    return sqliteBuildTrigrams(db, done, total);
}

// One builder at a time on a server: a second workstation opening the database waits here and
// then finds the work done.
void lockBuilders(Database& db) {
    if (db.isPostgres()) db.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7310420)"));
}

}  // namespace

void SearchIndex::build(Database& db) {
    Transaction tx(db);
    lockBuilders(db);
    drop(db);
    const qint64 notes = rowCount(db, QStringLiteral("shd"));
    const qint64 lines = rowCount(db, QStringLiteral("shdsp"));
    // Summing the grams of a note costs about twice as much as indexing it.
    const qint64 total = notes * 3 + lines;
    qint64 done = 0;
    createGramTables(db);
    fillGrams(db, done, notes * 2, total);
    createGramTriggers(db);
    db.exec(QStringLiteral("UPDATE %1 SET folded = (SELECT COALESCE(MAX(id), 0) FROM %2)")
                .arg(kStateTable, gramTable()));
    buildTrigrams(db, done, total);
    db.reportProgress(QStringLiteral("建立查询索引"), total, total);
    tx.commit();
}

void SearchIndex::ensure(Database& db) {
    try {
        if (!gramsPresent(db)) {
            build(db);
            return;
        }
        if (!trigramsPresent(db)) {
            // Refused before (no pg_trgm, no FTS5) or taken away: try again.
            Transaction tx(db);
            lockBuilders(db);
            if (!trigramsPresent(db)) {
                qint64 done = 0;
                const qint64 total =
                    rowCount(db, QStringLiteral("shd")) + rowCount(db, QStringLiteral("shdsp"));
                buildTrigrams(db, done, total);
            }
            tx.commit();
        }
        const qint64 unfolded =
            db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) - (SELECT MAX(folded) FROM %1) "
                                     "FROM %2")
                          .arg(kStateTable, gramTable()))
                .toLongLong();
        if (unfolded > kFoldAfter) compact(db);
    } catch (const DbError& e) {
        db.reportWarning(QStringLiteral("查询索引未能建立 (%1)。送货单记录照常查询, 但不使用索引。")
                             .arg(e.message()));
    }
}

void SearchIndex::drop(Database& db) {
    dropGrams(db);
    if (db.isSqlite())
        sqliteDropTrigrams(db);
    else
        postgresDropTrigrams(db);
}

void SearchIndex::compact(Database& db) {
    Transaction tx(db);
    const QString grams = gramTable();
    const QString sums = QStringLiteral("SUM(笔数), SUM(总金额), SUM(已收金额), SUM(欠款金额)");
    const QString nonZero = QStringLiteral(
        "(SUM(笔数) <> 0 OR SUM(总金额) <> 0 OR SUM(已收金额) <> 0 OR SUM(欠款金额) <> 0)");
    const qint64 folded =
        db.scalar(QStringLiteral("SELECT MAX(folded) FROM %1").arg(kStateTable)).toLongLong();
    if (db.isPostgres()) {
        // Another connection folding now does it for us.
        if (!db.scalar(QStringLiteral("SELECT pg_try_advisory_xact_lock(7310421)")).toBool())
            return;
        // Exactly the rows taken out go back in, summed: rows other connections add meanwhile
        // stay as they are.
        db.exec(QStringLiteral(
                    "WITH touched AS (SELECT DISTINCT gram FROM %1 WHERE id > :f), gone AS "
                    "(DELETE FROM %1 g USING touched t WHERE g.gram = t.gram RETURNING g.gram, "
                    "g.笔数, g.总金额, g.已收金额, g.欠款金额) INSERT INTO %1 (gram, 笔数, 总金额, "
                    "已收金额, 欠款金额) SELECT gram, %2 FROM gone GROUP BY gram HAVING %3")
                    .arg(grams, sums, nonZero),
                {{QStringLiteral("f"), folded}});
    } else {
        // One writer at a time: nothing changes the table meanwhile.
        const qint64 last =
            db.scalar(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM %1").arg(grams))
                .toLongLong();
        db.exec(QStringLiteral("INSERT INTO %1 (gram, 笔数, 总金额, 已收金额, 欠款金额) SELECT "
                               "gram, %2 FROM %1 WHERE gram IN (SELECT gram FROM %1 WHERE id > "
                               ":f) GROUP BY gram")
                    .arg(grams, sums),
                {{QStringLiteral("f"), folded}});
        db.exec(QStringLiteral("DELETE FROM %1 WHERE id <= :l AND gram IN (SELECT gram FROM %1 "
                               "WHERE id > :l)")
                    .arg(grams),
                {{QStringLiteral("l"), last}});
        db.exec(QStringLiteral("DELETE FROM %1 WHERE id > :l AND 笔数 = 0 AND 总金额 = 0 AND "
                               "已收金额 = 0 AND 欠款金额 = 0")
                    .arg(grams),
                {{QStringLiteral("l"), last}});
    }
    db.exec(QStringLiteral("UPDATE %1 SET folded = (SELECT COALESCE(MAX(id), 0) FROM %2)")
                .arg(kStateTable, grams));
    tx.commit();
}

QString SearchIndex::phrase(const QString& literal, const QString& column) {
    if (literal.toUcs4().size() < 3) return {};
    QString quoted = literal;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    if (column.isEmpty()) return quoted;
    return QStringLiteral("{\"%1\"} : %2").arg(column, quoted);
}

std::optional<SearchIndex::Totals> SearchIndex::shortTextTotals(Database& db,
                                                                const QString& literal) {
    if (literal.toUcs4().size() > kGramLength) return std::nullopt;
    // Lower-cases to two characters on PostgreSQL, so it is no gram of the same length.
    if (literal.contains(QChar(0x0130))) return std::nullopt;
    if (!gramsPresent(db)) return std::nullopt;
    if (db.isSqlite() && db.scalar(QStringLiteral("SELECT COALESCE(SUM(笔数), 0) FROM %1 WHERE "
                                                  "gram = :g")
                                       .arg(gramTable()),
                                   {{QStringLiteral("g"), kLongMarker}})
                                 .toLongLong() != 0)
        return std::nullopt;
    Totals t;
    t.sql = QStringLiteral(
                "SELECT COALESCE(SUM(笔数), 0) AS n, COALESCE(SUM(总金额), 0) / 10000.0 AS 总金额, "
                "COALESCE(SUM(已收金额), 0) / 10000.0 AS 已收金额, COALESCE(SUM(欠款金额), 0) / "
                "10000.0 AS 欠款金额 FROM %1 WHERE gram = lower(:g)")
                .arg(gramTable());
    // An empty box binds '' (every note with a filled column), never NULL.
    t.params = {{QStringLiteral("g"), literal.isEmpty() ? QStringLiteral("") : literal}};
    return t;
}

}  // namespace dd
