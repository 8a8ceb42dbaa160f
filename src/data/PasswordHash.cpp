/*
 * Hashes and checks login passwords in libsodium's argon2id string form, trimming surrounding
 * blanks in both directions and treating an empty password as no password. verify accepts an empty
 * stored value, a hash, or plain text compared directly.
 */
#include "PasswordHash.h"

#include <sodium.h>

#include <stdexcept>

namespace dd {

namespace {
// sodium_init may run again and again; only a negative result is a failure.
void initSodium() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}
}  // namespace

QString PasswordHash::of(const QString& password) {
    // Trimmed before hashing, so " abc " and "abc" verify the same.
    const QByteArray plain = password.trimmed().toUtf8();
    if (plain.isEmpty()) return {};
    initSodium();
    // crypto_pwhash_str draws a fresh random salt, so two hashes of one password differ.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, plain.constData(), static_cast<unsigned long long>(plain.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool PasswordHash::isHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2id$"));
}

bool PasswordHash::verify(const QString& stored, const QString& password) {
    const QString typed = password.trimmed();
    // An empty stored value matches only an empty typed password.
    if (stored.trimmed().isEmpty()) return typed.isEmpty();
    if (isHash(stored)) {
        initSodium();
        const QByteArray hash = stored.toLatin1();
        const QByteArray plain = typed.toUtf8();
        return crypto_pwhash_str_verify(hash.constData(), plain.constData(),
                                        static_cast<unsigned long long>(plain.size())) == 0;
    }
    // A stored plain-text value is compared after trimming both sides.
    return stored.trimmed() == typed;
}

}  // namespace dd
