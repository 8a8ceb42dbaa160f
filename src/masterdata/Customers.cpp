/*
 * Lists, searches, adds, renames and deletes customers in the cust table. save() walks the pending
 * list changes inside one transaction. It sends new rows to add(), name changes to rename() so
 * that cust_sp lines follow, and the remaining columns to one UPDATE per row. Every written value
 * passes cleanName() or the local storable() check against its column width, and textOf() keeps
 * NULL as NULL while trimming text. remove() refuses a customer that still has sub-customers or
 * working lines.
 */
#include "Customers.h"

#include "core/Money.h"
#include "data/Database.h"
#include "data/Schema.h"
#include "masterdata/ListSearch.h"
#include "masterdata/Pinyin.h"

namespace dd {

namespace {

const QString kName = QStringLiteral("客户名称");

Refusal changedElsewhere() {
    return Refusal::warning(QStringLiteral("资料已被其他用户修改，请重新读取"));
}

QVariant textOf(const QVariant& v) {
    // A null value stays a typed null string, so the column is written as NULL; any other value is
    // written as trimmed text.
    return v.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(v.toString().trimmed());
}

// What the column can hold on both engines: its width, and no control characters.
Result storable(const QString& column, const QVariant& v) {
    // NULL always passes; text is trimmed before the width check, which matches what textOf
    // writes.
    if (v.isNull()) return done();
    return ShortText::storable(column, v.toString().trimmed(),
                               Schema::width(QStringLiteral("cust"), column));
}

bool isBlank(const QVariantMap& values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!it.value().toString().trimmed().isEmpty()) return false;
    return true;
}

}  // namespace

const QStringList& Customers::listColumns() {
    static const QStringList c = {"客户编号", "客户名称", "联系人", "联系电话", "手机", "传真",
                                  "QQ",       "MSN",      "EMAIL",  "送货地址", "备注"};
    return c;
}

QSqlQuery Customers::list(const QString& searchText) {
    // ListSearch turns the text into the WHERE condition and its parameters over these columns.
    const ListSearch s = ListSearch::contains(
        m_db.dialect(),
        {"客户编号", "客户名称", "送货地址", "联系电话", "手机", "QQ", "MSN", "EMAIL"}, searchText);
    return m_db.query(QStringLiteral("SELECT CAST(psid AS TEXT) AS rk, %1 FROM cust WHERE %2 "
                                     "ORDER BY 客户编号, psid")
                          .arg(listColumns().join(QStringLiteral(", ")), s.condition),
                      s.params);
}

Outcome<QString> Customers::cleanName(const QVariant& value) {
    // The name is cut to kMaxNameLength before the width check, so a longer name is shortened
    // rather than refused, unless the column is narrower still.
    const QString name = value.toString().trimmed().left(kMaxNameLength);
    if (name.isEmpty()) return Refusal::warning(QStringLiteral("客户名称不能为空!"));
    if (const Result ok = storable(kName, name); !ok) return ok.refusal();
    return name;
}

Result Customers::save(const QList<ListChange>& changes) {
    Transaction tx(m_db);
    for (const ListChange& change : changes) {
        QVariantMap values;
        for (auto it = change.values.cbegin(); it != change.values.cend(); ++it)
            if (listColumns().contains(it.key())) values.insert(it.key(), it.value());
        if (values.isEmpty()) continue;
        if (change.key.isEmpty()) {
            // A new row goes to add() at the top level, with no test for a duplicate name.
            if (isBlank(values)) continue;  // a row appended and left empty
            const Outcome<qint64> added = add(values);
            if (!added) return added.refusal();
            continue;
        }
        const qint64 psid = change.key.toLongLong();
        // The name goes through rename() so the working list's lines follow it; take() removes it
        // from the columns left for the UPDATE.
        if (values.contains(kName)) {
            const QVariant old = m_db.scalar(
                QStringLiteral("SELECT 客户名称 FROM cust WHERE psid = :p"), {{"p", psid}});
            if (!old.isValid()) return changedElsewhere();
            const Outcome<QString> name = cleanName(values.take(kName));
            if (!name) return name.refusal();
            // The comparison is made after cleaning, so typing " 甲 " over "甲" renames nothing.
            if (name.value() != old.toString()) {
                const Outcome<QString> renamed = rename(psid, name.value());
                if (!renamed) return renamed.refusal();
            }
            if (values.isEmpty()) continue;
        }
        QStringList sets;
        Params params{{QStringLiteral("rk"), psid}};
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            // Parameters are numbered by position: two columns give :v0 and :v1 next to :rk.
            const QString param = QStringLiteral("v%1").arg(sets.size());
            sets << QStringLiteral("%1 = :%2").arg(it.key(), param);
            if (const Result ok = storable(it.key(), it.value()); !ok) return ok.refusal();
            params.push_back({param, textOf(it.value())});
        }
        // No updated row means the customer was deleted elsewhere.
        if (m_db.exec(QStringLiteral("UPDATE cust SET %1 WHERE psid = :rk")
                          .arg(sets.join(QStringLiteral(", "))),
                      params) == 0)
            return changedElsewhere();
    }
    tx.commit();
    return done();
}

Outcome<qint64> Customers::add(const QVariantMap& values, qint64 fatherId, bool uniqueName) {
    const Outcome<QString> name = cleanName(values.value(kName));
    if (!name) return name.refusal();
    if (uniqueName && psidOf(name.value()))
        return Refusal::warning(QStringLiteral("客户“%1”已存在!").arg(name.value()));
    // FatherId and the name always come first as :v0 and :v1, and each further column takes the
    // index it will have, so 手机 becomes :v2.
    QStringList columns{QStringLiteral("FatherId"), kName};
    Params params{{QStringLiteral("v0"), fatherId}, {QStringLiteral("v1"), name.value()}};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() == kName || !listColumns().contains(it.key())) continue;
        if (const Result ok = storable(it.key(), it.value()); !ok) return ok.refusal();
        params.push_back({QStringLiteral("v%1").arg(columns.size()), textOf(it.value())});
        columns << it.key();
    }
    QStringList names;
    for (int i = 0; i < columns.size(); ++i)
        names << QStringLiteral(":v%1").arg(i);
    return m_db.insert(
        QStringLiteral("INSERT INTO cust (%1) VALUES (%2)")
            .arg(columns.join(QStringLiteral(", ")), names.join(QStringLiteral(", "))),
        params, QStringLiteral("psid"));
}

Outcome<QString> Customers::rename(qint64 psid, const QString& newName) {
    const Outcome<QString> name = cleanName(newName);
    if (!name) return name.refusal();
    Transaction tx(m_db);
    // The cust row is renamed first; a missing row returns before any working line is touched.
    if (m_db.exec(QStringLiteral("UPDATE cust SET 客户名称 = :name WHERE psid = :p"),
                  {{QStringLiteral("name"), name.value()}, {QStringLiteral("p"), psid}}) == 0)
        return changedElsewhere();
    m_db.faultPoint(QStringLiteral("rename:between"));
    // Working lines are matched by psid, not by their old name, so each line of the customer gets
    // the new name.
    m_db.exec(QStringLiteral("UPDATE cust_sp SET 客户名称 = :name WHERE psid = :p"),
              {{QStringLiteral("name"), name.value()}, {QStringLiteral("p"), psid}});
    tx.commit();
    return name.value();
}

Result Customers::remove(qint64 psid) {
    Transaction tx(m_db);
    const Params p{{QStringLiteral("p"), psid}};
    // Both checks run before the delete; either refusal leaves the customer in place.
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM cust WHERE FatherId = :p LIMIT 1"), p).isValid())
        return Refusal::warning(QStringLiteral("该客户下有下级客户,不能删除该客户"),
                                QStringLiteral("提示信息"));
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM cust_sp WHERE psid = :p LIMIT 1"), p).isValid())
        return Refusal::warning(QStringLiteral("该客户下有商品资料,不能删除该客户"),
                                QStringLiteral("提示信息"));
    m_db.exec(QStringLiteral("DELETE FROM cust WHERE psid = :p"), p);
    tx.commit();
    return done();
}

std::optional<qint64> Customers::psidOf(const QString& name) {
    const QVariant v = m_db.scalar(
        QStringLiteral("SELECT psid FROM cust WHERE 客户名称 = :kh ORDER BY psid LIMIT 1"),
        {{QStringLiteral("kh"), name}});
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

std::optional<QString> Customers::firstByInitials(const QString& text) {
    // Text that cannot be initials skips the full scan.
    if (!Pinyin::looksLikeInitials(text)) return std::nullopt;
    // Every customer is scanned in psid order and the first match is returned: a name with
    // initials "abcd" matches the text "BC".
    QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT 客户名称 FROM cust ORDER BY psid"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (Pinyin::initials(name).contains(text, Qt::CaseInsensitive)) return name;
    }
    return std::nullopt;
}

}  // namespace dd
