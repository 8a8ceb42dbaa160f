/*
 * Reads and writes usertable for the account screen and for login. Every lookup compares IDs
 * through normalId, which trims and upper-cases them, so " bob" and "BOB" name the same user; the
 * lookups scan all rows here instead of filtering in SQL. Passwords pass through PasswordHash when
 * they are written and checked, and login rewrites a matching non-hash value as its hash. Changes
 * return a Result whose Refusal carries the message the screen shows. add, update and remove run
 * their checks and writes inside one Transaction, which is committed only at the end.
 */
#include "Users.h"

#include "Rights.h"
#include "data/Database.h"
#include "data/PasswordHash.h"

namespace dd {

namespace {

QString normalId(const QString& id) {
    return id.trimmed().toUpper();
}

Refusal idTaken(const QString& id) {
    return Refusal::warning(QStringLiteral("用户ID \"%1\" 已存在!").arg(id));
}

Refusal unknownUser(const QString& id) {
    return Refusal::warning(QStringLiteral("找不到用户 \"%1\"!").arg(id));
}

}  // namespace

Users::Users(Database& db) : m_db(db) {}

QList<Users::User> Users::list() const {
    QSqlQuery q = m_db.forwardQuery(
        QStringLiteral("SELECT 用户, 职务, 权限, 密码 FROM usertable ORDER BY 用户, 权限"));
    QList<User> users;
    while (q.next())
        users.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString().trimmed(),
                      !q.value(3).toString().isEmpty()});
    return users;
}

std::optional<Users::User> Users::find(const QString& id) const {
    // Returns the row with its stored spelling of the ID; callers then write by that exact
    // spelling.
    const QString wanted = normalId(id);
    for (const User& u : list())
        if (normalId(u.id) == wanted) return u;
    return std::nullopt;
}

QString Users::storedPassword(const QString& id) const {
    QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT 用户, 密码 FROM usertable"));
    const QString wanted = normalId(id);
    while (q.next())
        if (normalId(q.value(0).toString()) == wanted) return q.value(1).toString();
    return {};
}

bool Users::hasNoPassword(const QString& id) const {
    return find(id) && storedPassword(id).isEmpty();
}

bool Users::anyPassword() const {
    QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT 密码 FROM usertable"));
    // A password made only of spaces counts as none here.
    while (q.next())
        if (!q.value(0).toString().trimmed().isEmpty()) return true;
    return false;
}

QString Users::hashPassword(const QString& password) {
    return PasswordHash::of(password);
}

bool Users::isHash(const QString& stored) {
    return PasswordHash::isHash(stored);
}

bool Users::verify(const QString& stored, const QString& password) {
    return PasswordHash::verify(stored, password);
}

Outcome<Session> Users::login(const QString& typedId, const QString& password) {
    if (typedId.trimmed().isEmpty())
        return Refusal::warning(QStringLiteral("请先选择或者输入用户ID!"));
    const Refusal wrong = Refusal::info(QStringLiteral("密码不正确,请重新输入!"));

    QSqlQuery q = m_db.forwardQuery(QStringLiteral("SELECT 用户, 密码, 权限 FROM usertable"));
    const QString wanted = normalId(typedId);
    // IDs may repeat in an older database: any row whose password fits lets the user in.
    struct Row {
        QString id, stored, right;
    };
    QList<Row> candidates;
    while (q.next())
        if (normalId(q.value(0).toString()) == wanted)
            candidates.append(
                {q.value(0).toString(), q.value(1).toString(), q.value(2).toString().trimmed()});
    for (const Row& r : candidates) {
        if (!verify(r.stored, password)) continue;
        // Rehashing applies only to a non-empty value that is not a hash, in a writable database.
        // The WHERE on the old value limits the write to rows that still hold that text.
        if (!r.stored.trimmed().isEmpty() && !isHash(r.stored) && !m_db.isReadOnly()) {
            // A plain-text password (written into the table by hand, or by an older program after
            // the upgrade hashed the others): replace it by its hash now.
            m_db.exec(QStringLiteral(
                          "UPDATE usertable SET 密码 = :hash WHERE 用户 = :id AND 密码 = :old"),
                      {{QStringLiteral("hash"), hashPassword(password)},
                       {QStringLiteral("id"), r.id},
                       {QStringLiteral("old"), r.stored}});
        }
        // The session takes the stored ID and right of the matching row, but the operator name as
        // typed, trimmed. Typing "admin" for the row "ADMIN" logs in as ADMIN with the name admin.
        return Session{r.id, r.right, typedId.trimmed()};
    }
    // An unknown ID gets the same message as a wrong password.
    return wrong;
}

int Users::adminCount() const {
    // Counts rows by exact SQL equality with Rights::admin().
    return m_db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM usertable WHERE 权限 = :r"),
                {{QStringLiteral("r"), Rights::admin()}})
        .toInt();
}

Result Users::add(const User& user, const QString& password) {
    // The ID is stored trimmed but in the case it was typed. The duplicate check ignores case, so
    // "Bob" is refused when "BOB" exists.
    const QString id = user.id.trimmed();
    if (id.isEmpty()) return Refusal::warning(QStringLiteral("用户ID不能为空!"));
    Transaction tx(m_db);
    if (find(id)) return idTaken(id);
    m_db.exec(QStringLiteral("INSERT INTO usertable (用户, 密码, 职务, 权限, 提示) VALUES (:id, "
                             ":pw, :post, :right, :tip)"),
              {{QStringLiteral("id"), id},
               {QStringLiteral("pw"), hashPassword(password)},
               {QStringLiteral("post"), user.post},
               {QStringLiteral("right"), user.right.trimmed()},
               {QStringLiteral("tip"), false}});
    tx.commit();
    return done();
}

Result Users::update(const QString& id, const User& changed,
                     const std::optional<QString>& password) {
    const QString newId = changed.id.trimmed();
    if (newId.isEmpty()) return Refusal::warning(QStringLiteral("用户ID不能为空!"));
    Transaction tx(m_db);
    const auto current = find(id);
    if (!current) return unknownUser(id);
    // The taken-ID check is skipped when the new ID differs only in case or spaces, so renaming
    // "bob" to "BOB" is allowed.
    if (normalId(newId) != normalId(current->id) && find(newId)) return idTaken(newId);
    // Demoting an admin is refused when it would leave none: with one admin, changing its right
    // fails; with two, it succeeds.
    if (current->right == Rights::admin() && changed.right.trimmed() != Rights::admin() &&
        adminCount() <= 1)
        return Refusal::warning(QStringLiteral("这是最后一个管理权限用户，不能取消其管理权限!"));
    m_db.exec(QStringLiteral(
                  "UPDATE usertable SET 用户 = :new, 职务 = :post, 权限 = :right WHERE 用户 = :id"),
              {{QStringLiteral("new"), newId},
               {QStringLiteral("post"), changed.post},
               {QStringLiteral("right"), changed.right.trimmed()},
               {QStringLiteral("id"), current->id}});
    // The password row is addressed by newId because the UPDATE above has already renamed it;
    // after a rename the old ID would match nothing.
    if (password)
        m_db.exec(QStringLiteral("UPDATE usertable SET 密码 = :pw WHERE 用户 = :id"),
                  {{QStringLiteral("pw"), hashPassword(*password)}, {QStringLiteral("id"), newId}});
    tx.commit();
    return done();
}

Result Users::setPassword(const QString& id, const QString& password) {
    // Unlike add, update and remove, this runs without a Transaction.
    const auto current = find(id);
    if (!current) return unknownUser(id);
    m_db.exec(
        QStringLiteral("UPDATE usertable SET 密码 = :pw WHERE 用户 = :id"),
        {{QStringLiteral("pw"), hashPassword(password)}, {QStringLiteral("id"), current->id}});
    return done();
}

Result Users::remove(const QString& id) {
    Transaction tx(m_db);
    const auto current = find(id);
    if (!current) return unknownUser(id);
    // Only an admin who is the last one is protected; deleting any other user passes this check.
    if (current->right == Rights::admin() && adminCount() <= 1)
        return Refusal::warning(QStringLiteral("这是最后一个管理权限用户，不能删除!"));
    m_db.exec(QStringLiteral("DELETE FROM usertable WHERE 用户 = :id"),
              {{QStringLiteral("id"), current->id}});
    tx.commit();
    return done();
}

}  // namespace dd
