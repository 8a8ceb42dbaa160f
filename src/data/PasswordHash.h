#pragma once

#include <QString>

namespace dd {

// The stored form of a login password: an argon2id hash (libsodium), never the password itself.
// Surrounding blanks of a password do not count, as at the login.
class PasswordHash {
public:
    // The hash of `password`; empty for an empty password (no password).
    static QString of(const QString& password);
    static bool isHash(const QString& stored);
    // True when `password` fits the stored value: its hash, or an empty value for no password.
    // A stored value that is not a hash is a password an older database kept in plain text.
    static bool verify(const QString& stored, const QString& password);
};

}  // namespace dd
