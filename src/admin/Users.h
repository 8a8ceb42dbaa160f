#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "data/Refusal.h"
#include "data/Session.h"

namespace dd {

class Database;

// Operator accounts (usertable): login, and the maintenance of the user screen and the command
// line.
//
// Passwords are stored as argon2id hashes (PasswordHash); upgrading an older database hashes the
// plain-text passwords it kept. A value that is still not a hash logs in once and is then replaced
// by its hash. NULL or empty means the user has no password.
class Users {
public:
    struct User {
        QString id;     // 用户
        QString post;   // 职务
        QString right;  // 权限
        bool hasPassword = false;
    };

    explicit Users(Database& db);

    // Every user, ordered by ID and right, as the user screen and the login list show them.
    QList<User> list() const;
    std::optional<User> find(const QString& id) const;

    // Checks a login. The ID is compared without surrounding spaces and letter case, the password
    // without surrounding spaces but with letter case. On success the session holds the typed ID
    // (the operator name) and the user's right.
    Outcome<Session> login(const QString& typedId, const QString& password);
    // True when the user exists and has no password (the command line's default "Admin").
    bool hasNoPassword(const QString& id) const;
    // True once any user has a password: from then on the command line asks everyone to log in.
    bool anyPassword() const;

    // Adds a user; `password` empty means none. Refused when the ID is empty or already taken.
    Result add(const User& user, const QString& password);
    // Changes the user `id`: its ID, post and right, and the password when `password` is given.
    Result update(const QString& id, const User& changed, const std::optional<QString>& password);
    Result setPassword(const QString& id, const QString& password);
    // Deletes a user. The last "管理" user is never deleted nor demoted: without one nobody could
    // reach the settings or the users again.
    Result remove(const QString& id);

    // The stored form of a password: an argon2id hash, or empty for no password.
    static QString hashPassword(const QString& password);
    static bool isHash(const QString& stored);
    static bool verify(const QString& stored, const QString& password);

private:
    QString storedPassword(const QString& id) const;
    int adminCount() const;
    Database& m_db;
};

}  // namespace dd
