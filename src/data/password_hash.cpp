/*
 * Creates salted password hashes as one four-part text and checks typed passwords against them.
 * HashPassword assembles the text, and ParseHash takes it apart for IsPasswordHash and
 * VerifyPassword. Both directions go through Derive, so equal password, salt and iteration count
 * give equal bytes. The salt and the count are kept in the text itself, so a new kIterations value
 * applies to new hashes while stored ones still verify.
 */
#include "data/password_hash.h"

#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

constexpr char kScheme[] = "pbkdf2-sha256";
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
// ParseHash demands exactly this decoded length, so another value here would make it reject the
// hashes already stored.
constexpr int kHashBytes = 32;
// Bounds the count accepted from a stored text, since the time Derive takes grows in proportion to
// it.
constexpr int kMaxIterations = 10000000;

QByteArray Derive(const QByteArray& password, const QByteArray& salt, int iterations) {
    QByteArray out(kHashBytes, '\0');
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), static_cast<int>(password.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     static_cast<int>(salt.size()), iterations, EVP_sha256(),
                                     kHashBytes, reinterpret_cast<unsigned char*>(out.data()));
    // An empty array marks failure. It can never equal a parsed hash of kHashBytes, so a failed
    // derivation also fails the password check.
    return ok == 1 ? out : QByteArray();
}

bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b) {
    // CRYPTO_memcmp takes a single length for both buffers, so unequal sizes must be turned away
    // first.
    if (a.size() != b.size()) {
        return false;
    }
    return CRYPTO_memcmp(a.constData(), b.constData(), static_cast<size_t>(a.size())) == 0;
}

struct TParsedHash {
    int Iterations = 0;
    QByteArray Salt;
    QByteArray Hash;
};

bool ParseHash(const QString& stored, TParsedHash& parsed) {
    const QStringList parts = stored.split('$');
    // The base64 alphabet has no "$", so a well-formed text splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != QLatin1String(kScheme)) {
        return false;
    }
    bool ok = false;
    parsed.Iterations = parts[1].toInt(&ok);
    if (!ok || parsed.Iterations < 1 || parsed.Iterations > kMaxIterations) {
        return false;
    }
    const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || (*salt).isEmpty() || (*hash).size() != kHashBytes) {
        return false;
    }
    parsed.Salt = *salt;
    parsed.Hash = *hash;
    return true;
}

} // namespace

QString HashPassword(const QString& password) {
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) {
        return {};
    }
    const QByteArray hash = Derive(password.toUtf8(), salt, kIterations);
    if (hash.isEmpty()) {
        return {};
    }
    return QStringLiteral("%1$%2$%3$%4")
        .arg(QLatin1String(kScheme))
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash.toBase64()));
}

bool IsPasswordHash(const QString& stored) {
    TParsedHash parsed;
    return ParseHash(stored, parsed);
}

bool VerifyPassword(const QString& password, const QString& stored) {
    if (password.isEmpty()) {
        return false;
    }
    TParsedHash parsed;
    if (ParseHash(stored, parsed)) {
        return ConstantTimeEqual(Derive(password.toUtf8(), parsed.Salt, parsed.Iterations),
                                 parsed.Hash);
    }
    return ConstantTimeEqual(password.toUtf8(), stored.toUtf8());
}
