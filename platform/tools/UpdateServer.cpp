#include "platform/tools/UpdateServer.h"

#include "platform/sandbox/SandboxBuilder.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace quarn::platform {
namespace {

template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* p) { Free(p); })>;
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Certificate = Owned<X509, X509_free>;

constexpr int maximumConnections = 16;
constexpr std::size_t maximumRequestHead = 16 * 1024;
std::atomic<bool> stopRequested{false};
std::atomic<int> openConnections{0};

[[noreturn]] void failTls(const std::string& what)
{
    char detail[256] = "";
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    throw std::runtime_error(what + ": " + detail);
}

void addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || !X509_add_ext(certificate, extension, -1))
        failTls("cannot add a certificate extension");
    X509_EXTENSION_free(extension);
}

Certificate issue(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority)
{
    Certificate certificate(X509_new());
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 60L * 60 * 24 * 825);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("QUARN simulated Mac"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    if (authority) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(certificate.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(certificate.get(), signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    }
    if (!X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256()))
        failTls("cannot sign a certificate");
    return certificate;
}

void writePem(const fs::path& file, auto&& write, bool secret)
{
    FILE* out = std::fopen(file.c_str(), "w");
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
    if (secret)
        fchmod(fileno(out), 0600);
    const bool written = write(out);
    std::fclose(out);
    if (!written)
        failTls("cannot write " + file.string());
}

// The sandbox's certificate authority and the loopback server's certificate.
void ensureTlsMaterial(const fs::path& folder)
{
    if (fs::exists(folder / "ca.pem") && fs::exists(folder / "server.pem") && fs::exists(folder / "server.key"))
        return;
    fs::create_directories(folder);
    Key authorityKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    if (!authorityKey || !serverKey)
        failTls("cannot make keys");
    Certificate authority = issue(authorityKey.get(), "QUARN simulated Mac CA", nullptr, nullptr, true);
    Certificate server = issue(serverKey.get(), "localhost", authority.get(), authorityKey.get(), false);
    writePem(folder / "ca.key", [&](FILE* f) { return PEM_write_PrivateKey(f, authorityKey.get(), nullptr, nullptr, 0, nullptr, nullptr); }, true);
    writePem(folder / "server.key", [&](FILE* f) { return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr); }, true);
    writePem(folder / "server.pem", [&](FILE* f) { return PEM_write_X509(f, server.get()); }, false);
    writePem(folder / "ca.pem", [&](FILE* f) { return PEM_write_X509(f, authority.get()); }, false);
}

std::string sha256Of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    Owned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

struct Site {
    std::string manifest;
    fs::path image;
};

bool sendAll(SSL* ssl, const char* data, std::size_t size)
{
    while (size > 0) {
        const int sent = SSL_write(ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 16)));
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void respond(SSL* ssl, const std::string& status, const std::string& type, std::uint64_t length)
{
    const std::string head = "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
        + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
    sendAll(ssl, head.data(), head.size());
}

void serveRequest(SSL* ssl, const Site& site)
{
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < maximumRequestHead) {
        const int received = SSL_read(ssl, buffer, sizeof buffer);
        if (received <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(received));
    }
    const std::string line = head.substr(0, head.find("\r\n"));
    const auto firstSpace = line.find(' ');
    const auto secondSpace = line.find(' ', firstSpace + 1);
    if (firstSpace == std::string::npos || secondSpace == std::string::npos || line.substr(0, firstSpace) != "GET") {
        respond(ssl, "405 Method Not Allowed", "text/plain", 0);
        return;
    }
    const std::string path = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string imageName = site.image.filename().string();
    if (path == "/manifest.json") {
        respond(ssl, "200 OK", "application/json", site.manifest.size());
        sendAll(ssl, site.manifest.data(), site.manifest.size());
    } else if (path == "/images/" + imageName || path == "/images-dev/" + imageName) {
        std::ifstream in(site.image, std::ios::binary);
        respond(ssl, "200 OK", "application/octet-stream", fs::file_size(site.image));
        std::vector<char> chunk(1 << 16);
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            if (in.gcount() > 0 && !sendAll(ssl, chunk.data(), static_cast<std::size_t>(in.gcount())))
                return;
        }
    } else {
        respond(ssl, "404 Not Found", "text/plain", 0);
    }
}

void handleConnection(SSL_CTX* context, int client, const Site& site)
{
    timeval timeout{30, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
        serveRequest(ssl, site);
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    close(client);
    --openConnections;
}

} // namespace

int serveUpdates(const fs::path& root, std::uint16_t port, const fs::path& image, const std::string& version)
{
    const fs::path sandbox = fs::canonical(root);
    ensureTlsMaterial(sandbox / "tls");
    Site site;
    site.image = image.empty() ? sandbox / "server" / "QUARN_Tessel.dmg" : fs::canonical(image);
    if (!fs::exists(site.image)) {
        fs::create_directories(site.image.parent_path());
        SandboxBuilder::writeUpdateImage(site.image, version, 8u << 20);
    }
    const std::string hash = sha256Of(site.image);

    Owned<SSL_CTX, SSL_CTX_free> context(SSL_CTX_new(TLS_server_method()));
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    if (SSL_CTX_use_certificate_file(context.get(), (sandbox / "tls/server.pem").c_str(), SSL_FILETYPE_PEM) != 1
        || SSL_CTX_use_PrivateKey_file(context.get(), (sandbox / "tls/server.key").c_str(), SSL_FILETYPE_PEM) != 1)
        failTls("cannot load the server certificate");

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0
        || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::cerr << "macsim: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    const std::string origin = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    const json entry = {{"url", site.image.filename().string()}, {"hash-sha256", hash}, {"version", version}};
    site.manifest = json{{"base_url", origin + "/images/"},
                         {"base_url-dev", origin + "/images-dev/"},
                         {"updaters-universal", {{"quarn_tessel", entry}, {"quarn_tessel-dev", entry}}}}
                        .dump(2);
    fs::create_directories(sandbox / "server");
    std::ofstream(sandbox / "server" / "url") << origin << "/manifest.json\n";
    std::cout << "Serving " << origin << "/manifest.json (trust " << (sandbox / "tls/ca.pem").string() << ")"
              << std::endl;

    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, [](int) { stopRequested = true; });
    std::signal(SIGTERM, [](int) { stopRequested = true; });
    while (!stopRequested) {
        pollfd waiting{listener, POLLIN, 0};
        if (poll(&waiting, 1, 200) <= 0)
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        if (openConnections >= maximumConnections) {
            close(client);
            continue;
        }
        ++openConnections;
        std::thread(handleConnection, context.get(), client, std::cref(site)).detach();
    }
    close(listener);
    return 0;
}

} // namespace quarn::platform
