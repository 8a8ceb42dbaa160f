#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "data/Refusal.h"
#include "masterdata/Customers.h"

namespace dd {

class Database;

// One customer of the tree: a cust row and the rows whose FatherId is its psid.
struct CustomerNode {
    qint64 psid = 0;
    qint64 fatherId = 0;
    QString name;
    QList<CustomerNode> children;
};

// The fields the "新建客户" dialog collects.
struct NewCustomer {
    QString code;  // 客户编号
    QString name;  // 客户名称
    QString address;
    QString phone;
    QString mobile;
    QString contact;
    QString note;
    bool hidePrices = false;  // 是否打印单价 ("不打印单价、金额")
};

// The customer tree of the delivery desk: groups, customers and sub-customers kept in cust by
// psid/FatherId.
class CustomerTree {
public:
    // Longest customer name: what the name columns of the working list and of notes hold.
    static constexpr int kMaxNameLength = Customers::kMaxNameLength;

    explicit CustomerTree(Database& db) : m_db(db) {}

    // All customers as a forest; top-level nodes have FatherId 0 (or a father that no longer
    // exists, so no customer becomes unreachable). Siblings keep the order they were added in.
    QList<CustomerNode> build();

    // The node selected after building: from the first node, go to the first child while there is
    // one. Null for an empty forest.
    static const CustomerNode* firstLeaf(const QList<CustomerNode>& forest);
    // The first node in display order (depth first) whose name contains `name`.
    static const CustomerNode* firstContaining(const QList<CustomerNode>& forest,
                                               const QString& name);
    static const CustomerNode* find(const QList<CustomerNode>& forest, qint64 psid);
    // True when `node` is `ancestor` or lies under it.
    static bool isWithin(const QList<CustomerNode>& forest, qint64 node, qint64 ancestor);

    // The name of the first customer whose code, name, address, phone or mobile contains the
    // trimmed text, else of the first whose name's pinyin initials contain it (BXG finds
    // 不锈钢厂); nothing when no customer matches.
    std::optional<QString> search(const QString& text);

    // Adds a customer under `fatherId` (0: top level). The name is trimmed and cut to
    // kMaxNameLength; refused when it is empty.
    // Returns the new psid.
    Outcome<qint64> add(const NewCustomer& customer, qint64 fatherId);
    // The father of a customer (0 for top level or unknown).
    qint64 fatherOf(qint64 psid);

    // Renames the customer and the working lines that carry its psid (Customers::rename). The
    // name is trimmed and cut to kMaxNameLength characters; an empty name changes nothing
    // (refused without a message).
    Outcome<QString> rename(qint64 psid, const QString& newName);

    // Deletes a customer that has no sub-customers and no working lines of its own
    // (Customers::remove).
    Result remove(qint64 psid);

    // Re-parents `psid` under `targetPsid`. Refused onto itself, one of its descendants or a
    // customer that does not exist.
    Result move(qint64 psid, qint64 targetPsid);

private:
    std::optional<QString> searchColumns(const QString& text);
    Database& m_db;
};

}  // namespace dd
