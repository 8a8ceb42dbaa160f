#include "BasicLists.h"

#include "data/Database.h"

namespace dd {

QStringList BasicLists::read(const QString& kind, bool forPickList) const {
    QSqlQuery q =
        m_db.forwardQuery(QStringLiteral("SELECT DISTINCT zlmc.名称 FROM zllb INNER JOIN zlmc ON "
                                         "zllb.zid = zlmc.ZID WHERE zllb.资料类别 = :kind "
                                         "ORDER BY zlmc.名称"),
                          {{QStringLiteral("kind"), kind}});
    QStringList names;
    while (q.next()) {
        const QString name = q.value(0).toString();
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

}  // namespace dd
