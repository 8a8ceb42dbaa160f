/*
 * Reads and edits the basic-value lists, stored as kinds in zllb and entries in zlmc and linked by
 * zid. The readers choices, pickList and snapshot all go through read(), which joins the two
 * tables by kind name. The editing methods address kinds and entries by their numeric keys
 * instead. Entry names are trimmed and checked by checkEntryName before addEntry or renameEntry
 * writes them, while removeEntry deletes without any check.
 */
#include "BasicLists.h"

#include "core/Money.h"
#include "data/Database.h"
#include "data/Schema.h"

namespace dd {

QStringList BasicLists::read(const QString& kind, bool forPickList) const {
    // DISTINCT with ORDER BY 名称 gives each name once, sorted by name, whatever order the entries
    // were added in.
    QSqlQuery q =
        m_db.forwardQuery(QStringLiteral("SELECT DISTINCT zlmc.名称 FROM zllb INNER JOIN zlmc ON "
                                         "zllb.zid = zlmc.ZID WHERE zllb.资料类别 = :kind "
                                         "ORDER BY zlmc.名称"),
                          {{QStringLiteral("kind"), kind}});
    QStringList names;
    while (q.next()) {
        const QString name = q.value(0).toString();
        // Pick lists also drop names made only of blanks, so a kind with entries "", " " and "红"
        // gives ["红"] here but ["", " ", "红"] from choices.
        if (forPickList && name.trimmed().isEmpty()) continue;
        // NULL and '' are both an empty entry; keep it once.
        if (name.isEmpty() && names.contains(QString())) continue;
        names.append(name);
    }
    return names;
}

QStringList BasicLists::choices(const QString& kind) const {
    return read(kind, false);
}

QStringList BasicLists::pickList(const QString& kind) const {
    return read(kind, true);
}

QStringList BasicLists::headerChoiceKinds() {
    return {QStringLiteral("送货车牌"), QStringLiteral("开票方式"), QStringLiteral("发货方式"),
            QStringLiteral("付款方式"), QStringLiteral("业务员")};
}

QStringList BasicLists::gridPickKinds() {
    return {QStringLiteral("单位"), QStringLiteral("型号"), QStringLiteral("规格"),
            QStringLiteral("颜色"), QStringLiteral("连接方式")};
}

BasicLists::Snapshot BasicLists::snapshot() const {
    Snapshot s;
    for (const QString& kind : headerChoiceKinds())
        s.choices.insert(kind, choices(kind));
    for (const QString& kind : gridPickKinds())
        s.picks.insert(kind, pickList(kind));
    return s;
}

QSqlQuery BasicLists::kinds() const {
    return m_db.query(
        QStringLiteral("SELECT CAST(zid AS TEXT) AS rk, 资料类别 FROM zllb ORDER BY zid"));
}

QSqlQuery BasicLists::entries(qint64 zid) const {
    return m_db.query(QStringLiteral("SELECT CAST(zlmcid AS TEXT) AS rk, 名称 FROM zlmc WHERE "
                                     "ZID = :zid ORDER BY zlmcid"),
                      {{QStringLiteral("zid"), zid}});
}

std::optional<qint64> BasicLists::kindId(const QString& kind) const {
    const QVariant v =
        m_db.scalar(QStringLiteral("SELECT zid FROM zllb WHERE 资料类别 = :kind ORDER BY zid"),
                    {{QStringLiteral("kind"), kind}});
    // An invalid value means no row and a null value means a NULL zid; both count as no kind.
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toLongLong();
}

QStringList BasicLists::entryNames(const QString& kind) const {
    // Unlike read(), this keeps every row, blanks and repeats included, in zlmcid order.
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT zlmc.名称 FROM zllb INNER JOIN zlmc ON zllb.zid = zlmc.ZID "
                       "WHERE zllb.资料类别 = :kind ORDER BY zlmc.zlmcid"),
        {{QStringLiteral("kind"), kind}});
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

Result BasicLists::renameKind(qint64 zid, const QString& name) {
    const QString trimmed = name.trimmed();
    const QVariant old = m_db.scalar(QStringLiteral("SELECT 资料类别 FROM zllb WHERE zid = :zid"),
                                     {{QStringLiteral("zid"), zid}});
    // The kind's row has gone since the editor last read the list.
    if (!old.isValid()) return Refusal::warning(QStringLiteral("资料已被其他用户修改，请重新读取"));
    // Only the new name is trimmed before this comparison, so an unchanged name succeeds even for
    // a protected kind: renaming "单位" to " 单位 " returns done() without writing.
    if (old.toString() == trimmed) return done();
    // The protection test runs before the empty test, so blanking a protected kind gets the
    // protection message.
    if (Schema::basicDataKinds().contains(old.toString()))
        return Refusal::warning(
            QStringLiteral("“%1”是程序使用的资料类别，不能改名!").arg(old.toString()));
    if (trimmed.isEmpty()) return Refusal::warning(QStringLiteral("资料类别不能为空!"));
    m_db.exec(QStringLiteral("UPDATE zllb SET 资料类别 = :name WHERE zid = :zid"),
              {{QStringLiteral("name"), trimmed}, {QStringLiteral("zid"), zid}});
    return done();
}

Result BasicLists::checkEntryName(qint64 zid, const QString& name, qint64 exceptKey) const {
    // Callers pass the name already trimmed, so a name of only blanks arrives empty and is refused
    // here.
    if (name.isEmpty()) return Refusal::warning(QStringLiteral("名称不能为空!"));
    if (const Result ok =
            ShortText::storable(QStringLiteral("名称"), name, Schema::width("zlmc", "名称"));
        !ok)
        return ok;
    // One name once per kind: the lists offer each name once anyway.
    if (m_db.scalar(QStringLiteral("SELECT 1 FROM zlmc WHERE ZID = :zid AND 名称 = :name AND "
                                   "zlmcid <> :key"),
                    {{QStringLiteral("zid"), zid},
                     {QStringLiteral("name"), name},
                     {QStringLiteral("key"), exceptKey}})
            .isValid())
        return Refusal::warning(QStringLiteral("“%1”已经在列表中!").arg(name));
    return done();
}

Outcome<qint64> BasicLists::addEntry(qint64 zid, const QString& name) {
    const QString trimmed = name.trimmed();
    if (!m_db.scalar(QStringLiteral("SELECT 1 FROM zllb WHERE zid = :zid"),
                     {{QStringLiteral("zid"), zid}})
             .isValid())
        return Refusal::warning(QStringLiteral("没有这个资料类别!"));
    // A new entry has no row of its own to leave out of the duplicate test, so -1 is passed as
    // exceptKey.
    const Result ok = checkEntryName(zid, trimmed, -1);
    if (!ok) return ok.refusal();
    // The outcome carries the new entry's zlmcid.
    return m_db.insert(QStringLiteral("INSERT INTO zlmc (ZID, 名称) VALUES (:zid, :name)"),
                       {{QStringLiteral("zid"), zid}, {QStringLiteral("name"), trimmed}},
                       QStringLiteral("zlmcid"));
}

Result BasicLists::renameEntry(qint64 key, const QString& name) {
    const QString trimmed = name.trimmed();
    const QVariant zid = m_db.scalar(QStringLiteral("SELECT ZID FROM zlmc WHERE zlmcid = :key"),
                                     {{QStringLiteral("key"), key}});
    // The ZID lookup doubles as the existence check: a deleted entry gives no row.
    if (!zid.isValid()) return Refusal::warning(QStringLiteral("资料已被其他用户修改，请重新读取"));
    // Passing the entry's own key lets it keep its current name without counting as a duplicate of
    // itself.
    const Result ok = checkEntryName(zid.toLongLong(), trimmed, key);
    if (!ok) return ok;
    m_db.exec(QStringLiteral("UPDATE zlmc SET 名称 = :name WHERE zlmcid = :key"),
              {{QStringLiteral("name"), trimmed}, {QStringLiteral("key"), key}});
    return done();
}

void BasicLists::removeEntry(qint64 key) {
    // A key that no longer exists changes no row, and nothing is reported.
    m_db.exec(QStringLiteral("DELETE FROM zlmc WHERE zlmcid = :key"),
              {{QStringLiteral("key"), key}});
}

}  // namespace dd
