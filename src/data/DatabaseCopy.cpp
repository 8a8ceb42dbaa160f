/*
 * Copies each schema table except dd_schema from one Database to another, converting every value
 * to the type the schema gives its column, and summarizes tables so a copy can be checked against
 * its source. copy() reads the source inside one ReadSnapshot and, in one Transaction on the
 * target, drops the search index, replaces each table's rows through a prepared Statement, moves
 * PostgreSQL sequences past the copied keys, rebuilds the index and commits. summarize() and
 * differences() work as a pair: a summary of each side, then differences() matches them by table
 * name.
 */
#include "DatabaseCopy.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <cmath>
#include <optional>

#include "Database.h"
#include "Schema.h"
#include "SearchIndex.h"

namespace dd {

namespace {

// A value read from one engine as the other expects it for the column (SQLite keeps yes/no as
// 0/1 and dates as text, PostgreSQL wants booleans and dates).
QVariant converted(const QVariant& v, QMetaType::Type type) {
    // A null stays null but carries the column's type, so it is bound as a typed null.
    if (v.isNull()) return QVariant(QMetaType(type));
    switch (type) {
        case QMetaType::Bool:
            if (v.typeId() == QMetaType::QString) {
                const QString t = v.toString().trimmed().toLower();
                // After trimming and lowercasing, only empty text, "0", "false" and "f" are false;
                // any other text, such as "t" or "yes", is true.
                return QVariant(!(t.isEmpty() || t == QLatin1String("0") ||
                                  t == QLatin1String("false") || t == QLatin1String("f")));
            }
            return QVariant(v.toBool());
        case QMetaType::LongLong:
            return QVariant(v.toLongLong());
        case QMetaType::Double:
            return QVariant(v.toDouble());
        case QMetaType::QDate: {
            if (v.typeId() == QMetaType::QDate) return v;
            if (v.typeId() == QMetaType::QDateTime) return QVariant(v.toDateTime().date());
            const QString t = v.toString().trimmed();
            // Only the first ten characters are read as an ISO date, so text with a time after the
            // date still yields the date; unreadable text becomes a null date rather than an
            // error.
            QDate d = QDate::fromString(t.left(10), Qt::ISODate);
            return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDate));
        }
        case QMetaType::QDateTime: {
            if (v.typeId() == QMetaType::QDateTime) return v;
            if (v.typeId() == QMetaType::QDate) return QVariant(v.toDate().startOfDay());
            QString t = v.toString().trimmed();
            // Text with a space between date and time becomes ISO by turning the space into "T";
            // parsing tries milliseconds, then plain ISO, then the date alone at the start of the
            // day.
            t.replace(QLatin1Char(' '), QLatin1Char('T'));
            QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
            if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
            if (!d.isValid()) d = QDate::fromString(t.left(10), Qt::ISODate).startOfDay();
            return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDateTime));
        }
        case QMetaType::QByteArray:
            return QVariant(v.toByteArray());
        default:
            // Every other column type is copied as text.
            return QVariant(v.toString());
    }
}

qint64 rowCount(Database& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong();
}

}  // namespace

QStringList DatabaseCopy::tables() {
    QStringList t = Schema::tableNames();
    t.removeAll(QStringLiteral("dd_schema"));
    return t;
}

void DatabaseCopy::copy(Database& from, Database& to, const Progress& progress) {
    const QStringList names = tables();
    // The snapshot is begun before counting, so the counted rows and the copied rows come from the
    // same moment.
    ReadSnapshot snapshot(from);
    qint64 total = 0;
    for (const QString& table : names)
        total += rowCount(from, table);
    qint64 done = 0;

    // If any step below throws, the transaction's destructor rolls back the target, including the
    // deletes and the dropped index.
    Transaction tx(to);
    // The index follows the notes through triggers row by row; built once afterwards instead.
    SearchIndex::drop(to);
    for (const QString& table : names) {
        if (progress) progress(table, done, total);
        const QStringList columns = Schema::columnNames(table);
        QList<QMetaType::Type> types;
        QStringList placeholders;
        for (int i = 0; i < columns.size(); ++i) {
            types << Schema::valueType(table, columns[i]);
            // Placeholders are ":c0", ":c1" and so on; the parameter names below drop the colon
            // with mid(1), giving "c0".
            placeholders << QStringLiteral(":c%1").arg(i);
        }
        to.exec(QStringLiteral("DELETE FROM ") + table);
        Statement insert(to, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(table, columns.join(QLatin1Char(',')),
                                      placeholders.join(QLatin1Char(','))));
        QSqlQuery rows = from.forwardQuery(
            QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QLatin1Char(',')), table));
        while (rows.next()) {
            Params params;
            params.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                params.append({placeholders[i].mid(1), converted(rows.value(i), types[i])});
            insert.exec(params);
            // done counts across all tables, so progress is reported at every 2000th row overall,
            // not per table.
            if (++done % 2000 == 0 && progress) progress(table, done, total);
        }
        // New rows on the target get keys after the copied ones.
        const QString key = Schema::autoNumberColumn(table);
        // With is_called false, the sequence's next value is MAX+1, or 1 for an empty table; the
        // names are lowercased because pg_get_serial_sequence looks up unquoted names folded to
        // lower case.
        if (!key.isEmpty() && to.isPostgres())
            to.scalar(
                QStringLiteral("SELECT setval(pg_get_serial_sequence(:t, :k), "
                               "COALESCE((SELECT MAX(%1) FROM %2), 0) + 1, false)")
                    .arg(key, table),
                {{QStringLiteral("t"), table.toLower()}, {QStringLiteral("k"), key.toLower()}});
    }
    SearchIndex::build(to);
    tx.commit();
    // The last report has an empty table name and done equal to total.
    if (progress) progress(QString(), total, total);
}

QList<DatabaseCopy::TableSummary> DatabaseCopy::summarize(Database& db) {
    QList<TableSummary> summaries;
    // One moment of the database; inside a transaction that is the transaction's own view.
    std::optional<ReadSnapshot> snapshot;
    // beginSnapshot() cannot nest, so inside a transaction under way no snapshot is taken and the
    // transaction's own view is read.
    if (db.transactionDepth() == 0) snapshot.emplace(db);
    for (const QString& table : tables()) {
        QStringList sums;
        for (const QString& column : Schema::columnNames(table))
            if (Schema::valueType(table, column) == QMetaType::Double)
                sums << QStringLiteral("COALESCE(SUM(ROUND(CAST(%1 AS NUMERIC), 4)), 0)")
                            .arg(column);
        const QString sql =
            QStringLiteral("SELECT COUNT(*)%1 FROM %2")
                .arg(sums.isEmpty() ? QString()
                                    : QStringLiteral(", ") + sums.join(QStringLiteral(" + ")),
                     table);
        QSqlQuery q = db.forwardQuery(sql);
        TableSummary s{table, 0, 0};
        // COUNT(*) returns one row even for an empty table; without a row the summary stays at
        // zero.
        if (q.next()) {
            s.rows = q.value(0).toLongLong();
            if (!sums.isEmpty()) s.amount = q.value(1).toDouble();
        }
        summaries << s;
    }
    return summaries;
}

QStringList DatabaseCopy::differences(const QList<TableSummary>& source,
                                      const QList<TableSummary>& target) {
    QStringList problems;
    for (const TableSummary& s : source) {
        const TableSummary* t = nullptr;
        for (const TableSummary& candidate : target)
            if (candidate.table == s.table) t = &candidate;
        if (!t) {
            problems << QStringLiteral("%1: 目标中没有此表").arg(s.table);
            continue;
        }
        if (t->rows != s.rows)
            problems << QStringLiteral("%1: 行数 %2 / %3").arg(s.table).arg(s.rows).arg(t->rows);
        // The allowed gap is 0.005 plus a relative 1e-9: source 1000.000 against target 1000.004
        // differs by 0.004, under 0.005001, so nothing is reported.
        if (std::abs(t->amount - s.amount) > 0.005 + 1e-9 * std::abs(s.amount))
            problems << QStringLiteral("%1: 金额合计 %2 / %3")
                            .arg(s.table)
                            .arg(s.amount, 0, 'f', 4)
                            .arg(t->amount, 0, 'f', 4);
    }
    return problems;
}

}  // namespace dd
