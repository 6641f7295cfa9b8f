#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace quarn::platform {

// A certificate and its private key, PEM encoded.
struct PemCredentials {
    std::string certificate;
    std::string privateKey;
};

struct CertificateSubject {
    std::string commonName;
    std::string organization; // left out of the name when empty
};

// A self-signed certificate authority, made with a fresh P-256 key, that issues
// server certificates for "localhost" and 127.0.0.1 — the only names the
// loopback servers answer on. Clients trust it through its certificate; TLS
// verification is never switched off.
class LoopbackCertificateAuthority {
public:
    LoopbackCertificateAuthority(const CertificateSubject& subject, std::chrono::days validity);
    ~LoopbackCertificateAuthority();
    LoopbackCertificateAuthority(const LoopbackCertificateAuthority&) = delete;
    LoopbackCertificateAuthority& operator=(const LoopbackCertificateAuthority&) = delete;

    // The authority's own certificate and key.
    PemCredentials credentials() const;
    // A new key and a server certificate for it, signed by this authority.
    PemCredentials issueServerCredentials(const CertificateSubject& subject, std::chrono::days validity) const;

private:
    struct Material;
    std::unique_ptr<Material> material_;
};

} // namespace quarn::platform
