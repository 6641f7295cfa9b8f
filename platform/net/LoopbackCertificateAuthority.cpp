/*
 * Makes P-256 keys and X.509 certificates with OpenSSL and returns them as PEM text. The
 * constructor makes one key and a self-signed certificate and keeps both for the object's life. A
 * request for server credentials makes a new key, has the kept pair sign a certificate for it, and
 * stores neither. Both paths go through issue(), where a null issuer chooses the authority's form.
 * OpenSSL objects sit in owning pointers, so a throw part way frees what was made.
 */
#include "platform/net/LoopbackCertificateAuthority.h"

#include "platform/net/OpenSslSupport.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace quarn::platform {
namespace {

using Key = OpenSslOwned<EVP_PKEY, EVP_PKEY_free>;
using Certificate = OpenSslOwned<X509, X509_free>;

Key newKey()
{
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        throwOpenSslError("cannot make a key");
    return key;
}

// `value` is in OpenSSL's configuration syntax, read according to `nid`. Some values are worked
// out from the context: "hash" digests the certificate's public key and "keyid:always" copies the
// issuer's key identifier, so both must be set by then. The certificate takes a copy of the
// extension.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    OpenSslOwned<X509_EXTENSION, X509_EXTENSION_free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    if (!extension || !X509_add_ext(certificate, extension.get(), -1))
        throwOpenSslError("cannot add a certificate extension");
}

void setRandomSerial(X509* certificate)
{
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        throwOpenSslError("cannot make a serial number");
    // The first byte is the highest: 0xff becomes 0x7f, which leaves 127 random bits and an
    // encoding of at most 16 bytes.
    serial[0] &= 0x7f; // positive
    OpenSslOwned<BIGNUM, BN_free> number(BN_bin2bn(serial, sizeof serial, nullptr));
    if (!number || !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate)))
        throwOpenSslError("cannot set a serial number");
}

void setSubject(X509* certificate, const CertificateSubject& subject)
{
    // The name belongs to the certificate and is changed in place, so there is nothing to free or
    // set back.
    X509_NAME* name = X509_get_subject_name(certificate);
    auto add = [name](const char* field, const std::string& value) {
        if (!X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(value.c_str()),
                                        -1, -1, 0))
            throwOpenSslError("cannot name a certificate's subject");
    };
    if (!subject.organization.empty())
        add("O", subject.organization);
    add("CN", subject.commonName);
}

// Self-signed when issuer is null.
Certificate issue(EVP_PKEY* key, const CertificateSubject& subject, std::chrono::days validity, X509* issuer,
                  EVP_PKEY* issuerKey)
{
    Certificate certificate(X509_new());
    if (!certificate)
        throwOpenSslError("cannot make a certificate");
    X509_set_version(certificate.get(), X509_VERSION_3);
    setRandomSerial(certificate.get());
    // An hour of slack for clocks that lag.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    // Counted from now, not from the start: one day ends 86400 seconds from now, and the
    // certificate spans 90000.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), std::chrono::seconds(validity).count());
    X509_set_pubkey(certificate.get(), key);
    setSubject(certificate.get(), subject);
    // A self-signed certificate is its own signer, so its subject must be set before it is copied
    // as the issuer's name.
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        // TLS clients match the host they connect to against these names, not against the common
        // name given by the caller.
        addExtension(certificate.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    }
    // Signed last, because the signature covers every field set above. `issuer` and `issuerKey`
    // must be both null or both given: without the second, the certificate's own key signs.
    if (!X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()))
        throwOpenSslError("cannot sign a certificate");
    return certificate;
}

// `write` gets a memory BIO and returns zero on failure.
std::string toPem(auto&& write)
{
    OpenSslOwned<BIO, BIO_free_all> memory(BIO_new(BIO_s_mem()));
    if (!memory || !write(memory.get()))
        throwOpenSslError("cannot encode PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &data);
    // The bytes belong to the BIO, so they are copied before it is freed on return.
    return std::string(data, static_cast<std::size_t>(size));
}

PemCredentials toPem(X509* certificate, EVP_PKEY* key)
{
    // The key is written with no cipher and no passphrase, so its PEM text is itself the secret.
    return {toPem([&](BIO* out) { return PEM_write_bio_X509(out, certificate); }),
            toPem([&](BIO* out) { return PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr); })};
}

} // namespace

struct LoopbackCertificateAuthority::Material {
    Key key;
    Certificate certificate;
};

LoopbackCertificateAuthority::LoopbackCertificateAuthority(const CertificateSubject& subject, std::chrono::days validity)
    : material_(std::make_unique<Material>())
{
    material_->key = newKey();
    material_->certificate = issue(material_->key.get(), subject, validity, nullptr, nullptr);
}

// Defined here, where Material is complete, as unique_ptr needs to delete it.
LoopbackCertificateAuthority::~LoopbackCertificateAuthority() = default;

PemCredentials LoopbackCertificateAuthority::credentials() const
{
    return toPem(material_->certificate.get(), material_->key.get());
}

PemCredentials LoopbackCertificateAuthority::issueServerCredentials(const CertificateSubject& subject,
                                                                     std::chrono::days validity) const
{
    const Key key = newKey();
    const Certificate certificate = issue(key.get(), subject, validity, material_->certificate.get(), material_->key.get());
    return toPem(certificate.get(), key.get());
}

} // namespace quarn::platform
