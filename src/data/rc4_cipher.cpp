/*
 * Derives a key from a passphrase and runs RC4 over a buffer through OpenSSL. The library context
 * is created at the first transform and shared by later ones, while the cipher context with its
 * key stream is new in each call. A failing step gives nullopt instead of partly transformed data.
 */
#include "data/rc4_cipher.h"

#include <QString>
#include <memory>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/sha.h>

namespace {

// RC4 lives in OpenSSL 3's legacy provider; loading it beside the default one
// keeps every other algorithm available.
OSSL_LIB_CTX* CipherContext() {
    // The initialiser runs once, even when several threads arrive together. A separate library
    // context leaves the providers of the process's default context as they are.
    static OSSL_LIB_CTX* context = [] {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        if (ctx != nullptr) {
            // A provider that cannot be loaded shows up later, when the cipher fetch in
            // Rc4Transform returns null.
            OSSL_PROVIDER_load(ctx, "default");
            OSSL_PROVIDER_load(ctx, "legacy");
        }
        return ctx;
    }();
    return context;
}

// These deleters let unique_ptr release the OpenSSL objects on every return path.
struct TCipherFree {
    void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
struct TContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

std::optional<QByteArray> Rc4Transform(const QByteArray& key, const QByteArray& data) {
    OSSL_LIB_CTX* lib = CipherContext();
    if (lib == nullptr || key.isEmpty()) {
        return std::nullopt;
    }
    std::unique_ptr<EVP_CIPHER, TCipherFree> cipher(EVP_CIPHER_fetch(lib, "RC4", nullptr));
    std::unique_ptr<EVP_CIPHER_CTX, TContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx) {
        return std::nullopt;
    }
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    // The order matters: the cipher is chosen first, then the key length, and only then the key is
    // read. RC4 defaults to 16 key bytes, while AdLinkKey returns 20.
    if (EVP_EncryptInit_ex2(ctx.get(), cipher.get(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1 ||
        EVP_EncryptInit_ex2(ctx.get(), nullptr, keyBytes, nullptr, nullptr) != 1) {
        return std::nullopt;
    }
    QByteArray out(data.size(), '\0');
    int written = 0;
    // Empty input skips the update and gives an empty array, which is a success and distinct from
    // nullopt.
    if (!data.isEmpty() &&
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(data.constData()),
                          static_cast<int>(data.size())) != 1) {
        return std::nullopt;
    }
    out.truncate(written);
    return out;
}

QByteArray AdLinkKey(const QString& passphrase) {
    QByteArray utf16;
    utf16.reserve(passphrase.size() * 2);
    for (const QChar ch : passphrase) {
        // The low byte goes first whatever the machine's byte order.
        utf16.append(static_cast<char>(ch.unicode() & 0xFF));
        utf16.append(static_cast<char>(ch.unicode() >> 8));
    }
    // Keeps half of the bytes: "abcd" is hashed as 61 00 62 00.
    utf16.truncate(passphrase.size());
    QByteArray digest(SHA_DIGEST_LENGTH, '\0');
    SHA1(reinterpret_cast<const unsigned char*>(utf16.constData()),
         static_cast<size_t>(utf16.size()), reinterpret_cast<unsigned char*>(digest.data()));
    return digest;
}
