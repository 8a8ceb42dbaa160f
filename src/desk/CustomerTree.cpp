/*
 * Reads the cust table into a forest of CustomerNode values, answers questions about that forest,
 * and writes customers back through Database and Customers. build is the only reader of the whole
 * table. find, isWithin, firstLeaf and firstContaining are static walks over the forest it
 * returns. move rebuilds the forest inside a transaction to check a drop before it changes
 * FatherId. search tries five text columns first and falls back to pinyin initials.
 */
#include "CustomerTree.h"

#include <QHash>
#include <QSet>
#include <functional>

#include "data/Database.h"

namespace dd {

namespace {
// Parameter names for searchColumns; each is bound to the same contains pattern, one per searched
// column.
const QString kParams[] = {QStringLiteral("bh"), QStringLiteral("mc"), QStringLiteral("dz"),
                           QStringLiteral("dh"), QStringLiteral("sj")};
}

QList<CustomerNode> CustomerTree::build() {
    // One pass over the table instead of one query per node: the tree of a large customer list
    // builds in one round trip.
    QSqlQuery q = m_db.forwardQuery(QStringLiteral(
        "SELECT psid, COALESCE(FatherId, 0) AS fid, 客户名称 FROM cust ORDER BY psid"));
    struct Row {
        qint64 psid;
        qint64 father;
        QString name;
    };
    QList<Row> rows;
    QSet<qint64> ids;
    while (q.next()) {
        rows.append({q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString()});
        ids.insert(rows.last().psid);
    }
    // Index lists per father are filled in psid order, so siblings come out by ascending psid.
    QHash<qint64, QList<int>> childrenOf;
    for (int i = 0; i < rows.size(); ++i) {
        qint64 father = rows[i].father;
        // A father missing from the table, or a row naming itself, is treated as top level so the
        // row still appears. For example, rows (1,0), (2,1) and (3,9) with no psid 9 give roots 1
        // and 3, with 2 under 1. The node's fatherId still keeps the stored value, not this 0.
        if (father != 0 && (!ids.contains(father) || father == rows[i].psid)) father = 0;
        childrenOf[father].append(i);
    }
    // Depth-first; a cycle (A under B under A) cannot come from the program but is cut anyway.
    QSet<qint64> placed;
    std::function<QList<CustomerNode>(qint64)> level = [&](qint64 father) {
        QList<CustomerNode> nodes;
        for (int i : childrenOf.value(father)) {
            if (placed.contains(rows[i].psid)) continue;
            placed.insert(rows[i].psid);
            CustomerNode n{rows[i].psid, rows[i].father, rows[i].name, {}};
            n.children = level(rows[i].psid);
            nodes.append(std::move(n));
        }
        return nodes;
    };
    return level(0);
}

// For the forest A(B(C), D), E the result is C; if the first node has no children, that node is
// returned.
const CustomerNode* CustomerTree::firstLeaf(const QList<CustomerNode>& forest) {
    if (forest.isEmpty()) return nullptr;
    const CustomerNode* n = &forest.first();
    while (!n->children.isEmpty())
        n = &n->children.first();
    return n;
}

// Pre-order: a node is tested before its children, and a node's whole subtree is searched before
// its next sibling. QString::contains is case sensitive here.
const CustomerNode* CustomerTree::firstContaining(const QList<CustomerNode>& forest,
                                                  const QString& name) {
    for (const CustomerNode& n : forest) {
        if (n.name.contains(name)) return &n;
        if (const CustomerNode* c = firstContaining(n.children, name)) return c;
    }
    return nullptr;
}

const CustomerNode* CustomerTree::find(const QList<CustomerNode>& forest, qint64 psid) {
    for (const CustomerNode& n : forest) {
        if (n.psid == psid) return &n;
        if (const CustomerNode* c = find(n.children, psid)) return c;
    }
    return nullptr;
}

// Looks up the ancestor first and then searches only its subtree; an unknown ancestor gives false.
// With 2 under 1, isWithin(f, 2, 1) and isWithin(f, 1, 1) are true and isWithin(f, 1, 2) is false.
bool CustomerTree::isWithin(const QList<CustomerNode>& forest, qint64 node, qint64 ancestor) {
    const CustomerNode* a = find(forest, ancestor);
    if (!a) return false;
    if (a->psid == node) return true;
    return find(a->children, node) != nullptr;
}

std::optional<QString> CustomerTree::search(const QString& text) {
    // The initials lookup runs only when no column matched.
    if (auto byColumns = searchColumns(text)) return byColumns;
    return Customers(m_db).firstByInitials(text.trimmed());
}

std::optional<QString> CustomerTree::searchColumns(const QString& text) {
    const Dialect& d = m_db.dialect();
    const QString pattern = Dialect::containsPattern(text.trimmed());
    Params params;
    for (const QString& p : kParams)
        params.append({p, pattern});
    // With ORDER BY psid and LIMIT 1, the lowest psid among all matches wins, whichever column it
    // matched.
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 客户名称 FROM cust WHERE (%1) OR (%2) OR (%3) OR (%4) OR (%5) "
                       "ORDER BY psid LIMIT 1")
            .arg(d.likeParam(QStringLiteral("客户编号"), QStringLiteral("bh")),
                 d.likeParam(QStringLiteral("客户名称"), QStringLiteral("mc")),
                 d.likeParam(QStringLiteral("送货地址"), QStringLiteral("dz")),
                 d.likeParam(QStringLiteral("联系电话"), QStringLiteral("dh")),
                 d.likeParam(QStringLiteral("手机"), QStringLiteral("sj"))),
        params);
    if (!q.next()) return std::nullopt;
    return q.value(0).toString();
}

Outcome<qint64> CustomerTree::add(const NewCustomer& c, qint64 fatherId) {
    // Trimming comes before the cut, so surrounding spaces do not use up kMaxNameLength; a blank
    // name is refused with an empty message.
    const QString name = c.name.trimmed().left(kMaxNameLength);
    if (name.isEmpty()) return Refusal::warning(QString());
    return m_db.insert(
        QStringLiteral(
            "INSERT INTO cust (FatherId, 客户名称, 客户编号, 送货地址, 联系人, 联系电话, "
            "手机, 备注, 是否打印单价) VALUES (:f, :name, :code, :addr, :contact, :phone, "
            ":mobile, :note, :hide)"),
        {{QStringLiteral("f"), fatherId},
         {QStringLiteral("name"), name},
         {QStringLiteral("code"), c.code},
         {QStringLiteral("addr"), c.address},
         {QStringLiteral("contact"), c.contact},
         {QStringLiteral("phone"), c.phone},
         {QStringLiteral("mobile"), c.mobile},
         {QStringLiteral("note"), c.note},
         {QStringLiteral("hide"), c.hidePrices}},
        QStringLiteral("psid"));
}

qint64 CustomerTree::fatherOf(qint64 psid) {
    return m_db
        .scalar(QStringLiteral("SELECT COALESCE(FatherId, 0) FROM cust WHERE psid = :p"),
                {{QStringLiteral("p"), psid}})
        .toLongLong();
}

Outcome<QString> CustomerTree::rename(qint64 psid, const QString& newName) {
    // Only the blank check happens here; newName is passed to Customers::rename as given.
    if (newName.trimmed().isEmpty()) return Refusal::warning(QString());
    return Customers(m_db).rename(psid, newName);
}

Result CustomerTree::remove(qint64 psid) {
    return Customers(m_db).remove(psid);
}

Result CustomerTree::move(qint64 psid, qint64 targetPsid) {
    // The forest is rebuilt inside the transaction, so the check and the UPDATE see the same rows.
    // A target of 0 is never found, so this cannot move a customer to top level. Moving 1 onto its
    // child 2 is refused because isWithin(forest, 2, 1) is true.
    Transaction tx(m_db);
    const QList<CustomerNode> forest = build();
    if (!find(forest, psid) || !find(forest, targetPsid) || isWithin(forest, targetPsid, psid))
        return Refusal::warning(QStringLiteral("不能把客户移到它自己或它的下级客户下面"));
    // By psid, not by name: with two customers of the same name the dragged one must move.
    m_db.exec(QStringLiteral("UPDATE cust SET FatherId = :t WHERE psid = :p"),
              {{QStringLiteral("t"), targetPsid}, {QStringLiteral("p"), psid}});
    tx.commit();
    return done();
}

}  // namespace dd
