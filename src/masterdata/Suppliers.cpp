/*
 * Reads and writes the supplier table gys for the supplier window. list() builds a searched SELECT
 * over the columns of listColumns() and returns each row's gysid as the text column rk, and
 * names() feeds drop-downs with the distinct non-empty names. save() applies a batch of grid
 * changes inside one Transaction: it hands new rows to add() and turns edited rows into an UPDATE
 * of only the columns they carry. Both save() and add() ignore keys outside listColumns(), check
 * each value with storable() and store it trimmed through textOf(). exportFile() repeats the
 * search of list() and hands the rows to SpreadsheetWriter.
 */
#include "Suppliers.h"

#include <optional>

#include "core/Money.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "data/SpreadsheetWriter.h"
#include "masterdata/ListSearch.h"

namespace dd {

namespace {

// Key of the name column in a change's values. Both save() and add() test it for an empty trimmed
// value.
const QString kName = QStringLiteral("名称");

// A null input becomes a null string-typed QVariant, so a cleared cell is bound as NULL and not as
// an empty string. Any other value is stored as its trimmed text.
QVariant textOf(const QVariant& v) {
    return v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(v.toString().trimmed());
}

// What the column can hold on both engines: its width, and no control characters.
Result storable(const QString& column, const QVariant& v) {
    // A null value always passes. Only text is checked, against the width of the gys column of
    // that name.
    if (v.isNull()) return done();
    return ShortText::storable(column, v.toString().trimmed(),
                               Schema::width(QStringLiteral("gys"), column));
}

// An empty map also counts as blank. A null QVariant gives empty text, so null cells count as
// blank too.
bool isBlank(const QVariantMap& values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!it.value().toString().trimmed().isEmpty()) return false;
    return true;
}

Refusal nameRequired() {
    return Refusal::warning(QStringLiteral("供应商名称不能为空!"));
}

}  // namespace

// These names are pasted as identifiers into the SQL text of list(), save() and add(). save() and
// add() drop every other key, so no other name reaches those statements.
const QStringList& Suppliers::listColumns() {
    static const QStringList c = {"编号",  "名称", "电话", "手机", "传真",
                                  "EMAIL", "QQ",   "MSN",  "地址"};
    return c;
}

// ListSearch supplies both the WHERE text and its bound parameters. gysid is cast to text as rk,
// which is the grid's key column. Ordering by gysid after 编号 gives a stable order for suppliers
// that share a code.
QSqlQuery Suppliers::list(const QString& searchText) {
    const ListSearch s = ListSearch::contains(
        m_db.dialect(), {"编号", "名称", "地址", "电话", "手机", "QQ", "MSN", "EMAIL"}, searchText);
    return m_db.query(QStringLiteral("SELECT CAST(gysid AS TEXT) AS rk, %1 FROM gys WHERE %2 "
                                     "ORDER BY 编号, gysid")
                          .arg(listColumns().join(QStringLiteral(", ")), s.condition),
                      s.params);
}

// Names come in code order. A repeated name keeps the place of its first occurrence, because
// out.contains() skips later copies.
QStringList Suppliers::names() {
    QSqlQuery q = m_db.forwardQuery(QStringLiteral(
        "SELECT 名称 FROM gys WHERE 名称 IS NOT NULL AND 名称 <> '' ORDER BY 编号, gysid"));
    QStringList out;
    while (q.next())
        if (!out.contains(q.value(0).toString())) out << q.value(0).toString();
    return out;
}

Result Suppliers::save(const QList<ListChange>& changes) {
    Transaction tx(m_db);
    for (const ListChange& change : changes) {
        QVariantMap values;
        for (auto it = change.values.cbegin(); it != change.values.cend(); ++it)
            if (listColumns().contains(it.key())) values.insert(it.key(), it.value());
        // A change that touches no list column is skipped, for new and existing rows alike.
        if (values.isEmpty()) continue;
        if (change.key.isEmpty()) {
            // A new row left with only blank cells is skipped silently; it is not refused for
            // lacking a name.
            if (isBlank(values)) continue;
            const Outcome<qint64> added = add(values);
            if (!added) return added.refusal();
            continue;
        }
        // An existing row is refused only when the change carries 名称 and it trims to empty. A
        // change without 名称 leaves the stored name alone.
        if (values.contains(kName) && values.value(kName).toString().trimmed().isEmpty())
            return nameRequired();
        QStringList sets;
        Params params{{QStringLiteral("rk"), change.key.toLongLong()}};
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Parameter names follow the number of SET clauses built so far. Two changed columns
            // therefore give "A = :v0, B = :v1", in the map's key order.
            const QString param = QStringLiteral("v%1").arg(sets.size());
            sets << QStringLiteral("%1 = :%2").arg(it.key(), param);
            if (const Result ok = storable(it.key(), it.value()); !ok) return ok.refusal();
            params.push_back({param, textOf(it.value())});
        }
        // A count of zero affected rows is taken as the row having been changed or removed
        // elsewhere. Returning before commit() leaves the whole batch unwritten, including changes
        // already executed.
        if (m_db.exec(QStringLiteral("UPDATE gys SET %1 WHERE gysid = :rk")
                          .arg(sets.join(QStringLiteral(", "))),
                      params) == 0)
            return Refusal::warning(QStringLiteral("资料已被其他用户修改，请重新读取"));
    }
    // Reached only after every change has been written.
    tx.commit();
    return done();
}

Outcome<qint64> Suppliers::add(const QVariantMap& values, bool uniqueName) {
    const QString name = values.value(kName).toString().trimmed();
    if (name.isEmpty()) return nameRequired();
    // The name is looked up only when uniqueName is set. keyOf() compares it exactly as trimmed
    // above.
    if (uniqueName && keyOf(name))
        return Refusal::warning(QStringLiteral("供应商“%1”已存在!").arg(name));
    QStringList columns;
    Params params;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Keys that are not list columns are skipped, so a caller may pass a whole record.
        if (!listColumns().contains(it.key())) continue;
        if (const Result ok = storable(it.key(), it.value()); !ok) return ok.refusal();
        params.push_back({QStringLiteral("v%1").arg(columns.size()), textOf(it.value())});
        columns << it.key();
    }
    QStringList names;
    // The placeholders :v0… line up one-to-one with the parameters pushed in the loop above.
    for (int i = 0; i < columns.size(); ++i)
        names << QStringLiteral(":v%1").arg(i);
    return m_db.insert(
        QStringLiteral("INSERT INTO gys (%1) VALUES (%2)")
            .arg(columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
        params, QStringLiteral("gysid"));
}

// The affected-row count is turned into a bool, so a key with no row gives false.
bool Suppliers::remove(qint64 key) {
    return m_db.exec(QStringLiteral("DELETE FROM gys WHERE gysid = :rk"),
                     {{QStringLiteral("rk"), key}}) > 0;
}

// Ordering by 编号 with LIMIT 1 picks the lowest-coded supplier among several of the same name. No
// row (an invalid QVariant) and a NULL value both give nullopt.
std::optional<qint64> Suppliers::keyOf(const QString& name) {
    const QVariant v = m_db.scalar(
        QStringLiteral("SELECT gysid FROM gys WHERE 名称 = :mc ORDER BY 编号, gysid LIMIT 1"),
        {{QStringLiteral("mc"), name}});
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

// Each row is read by column name, not by position. The rk column is left out, and the file gets
// exactly listColumns() in their order.
int Suppliers::exportFile(const QString& path, const QString& searchText) {
    QSqlQuery q = list(searchText);
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList r;
        for (const QString& c : listColumns())
            r.push_back(q.value(c));
        rows.push_back(r);
    }
    SpreadsheetWriter::write(path, exportTitle(), listColumns(), rows);
    return static_cast<int>(rows.size());
}

}  // namespace dd
