/*
 * Makes two key pairs and two certificates with OpenSSL: an authority that signs itself, and a
 * server certificate signed with the authority's key. MakeThrowawayCa builds both in memory, then
 * writes three PEM files and returns their paths. Any step that fails gives a result with empty
 * paths. The authority's own key is not written, so nothing more can be signed with it later.
 */
#include "throwaway_ca.h"

#include <cstdio>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TCert = std::unique_ptr<X509, decltype(&X509_free)>;

TKey NewKey() {
    return TKey(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The issuer and the subject must be in the context for extensions whose value is derived from
    // them.
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension) {
        return false;
    }
    // X509_add_ext stores a copy, so the extension made here is still ours to free. Position -1
    // appends it.
    const bool ok = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return ok;
}

TCert NewCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
              bool isCa) {
    TCert cert(X509_new(), X509_free);
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, so a slightly slow clock still accepts it, until 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // Without an issuer the certificate names itself as issuer, which is why its subject has to be
    // filled in before this.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = true;
    if (isCa) {
        ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // Clients compare the address they connect to with these names, so both the IP address and
        // the host name are listed.
        ok = AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
             AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    }
    // Signing comes last because the signature covers every field set above. X509_sign returns the
    // signature's length, so zero or less is a failure.
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0) {
        return TCert(nullptr, X509_free);
    }
    return cert;
}

bool WriteCert(const QString& path, X509* cert) {
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
    if (!file) {
        return false;
    }
    const bool ok = PEM_write_X509(file, cert) == 1;
    std::fclose(file);
    return ok;
}

bool WriteKey(const QString& path, EVP_PKEY* key) {
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
    if (!file) {
        return false;
    }
    // No cipher and no passphrase: the key can be loaded without a prompt.
    const bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    std::fclose(file);
    return ok;
}

} // namespace

TThrowawayCa MakeThrowawayCa(const QString& folder, const QString& prefix) {
    TKey caKey = NewKey();
    TKey serverKey = NewKey();
    if (!caKey || !serverKey) {
        return {};
    }
    TCert ca = NewCert(caKey.get(), "Test authority", nullptr, nullptr, 1, true);
    if (!ca) {
        return {};
    }
    TCert server = NewCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2, false);
    if (!server) {
        return {};
    }
    // The parts are joined as they are, so `folder` must end with a separator: "/tmp/t/" and "a_"
    // give "/tmp/t/a_ca.pem".
    TThrowawayCa result{folder + prefix + QStringLiteral("ca.pem"),
                        folder + prefix + QStringLiteral("server.pem"),
                        folder + prefix + QStringLiteral("server.key")};
    if (!WriteCert(result.CaFile, ca.get()) || !WriteCert(result.ServerCertFile, server.get()) ||
        !WriteKey(result.ServerKeyFile, serverKey.get())) {
        return {};
    }
    return result;
}
