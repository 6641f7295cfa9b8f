/*
 * Serves an update manifest, a manual page and one disk image over HTTPS on the loopback address.
 * Construction does all the preparation: it finds or makes the image and the certificates, hashes
 * the image, composes the manifest and stores its URL in the sandbox, and only then starts the
 * server. After that each request goes through answer(), which reads these prepared members
 * without changing them and sends the image either in one go or at a limited rate.
 */
#include "platform/tools/UpdateServer.h"

#include "platform/net/OpenSslSupport.h"
#include "platform/sandbox/SandboxBuilder.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace quarn::platform {
namespace {

constexpr std::chrono::days certificateValidity{825};

// The updater's Manual button opens this page on the simulated Mac.
constexpr std::string_view manualPage = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>QUARN VESK Updater Manual</title>
</head>
<body>
<h1>QUARN VESK Updater Manual</h1>
<p>The updater re-images the QUARN VESK SSD with the newest system image and keeps the
configurations stored on it.</p>
<h2>Updating a drive</h2>
<ol>
<li>Connect the QUARN VESK SSD. The updater finds it and shows its name, serial number and capacity.</li>
<li>Choose <b>Online</b> to download the newest image, or <b>Offline</b> to use a disk image you already have.</li>
<li>Click <b>Update Drive</b> and confirm. The updater backs up the configurations, writes the image,
repairs and grows the drive, and restores the configurations.</li>
<li>Keep the drive connected until the updater shows that the update is complete.</li>
</ol>
<h2>Recovery</h2>
<p>A drive that no longer holds QUARN VESK volumes appears under Recovery Mode. Choose
<b>Use This Drive</b> to write a fresh image onto it; nothing on it is kept.</p>
<h2>When an update fails</h2>
<p>The updater says which step failed and keeps its log. A failed download or a damaged image
never reaches the drive.</p>
</body>
</html>
)";

void writeFile(const fs::path& file, const std::string& text, mode_t mode)
{
    // The mode is given here as well, so that a new key file is private from the moment it exists
    // and not only after fchmod().
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), "cannot write " + file.string());
    ::fchmod(descriptor, mode); // also when the file was there before
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    ::close(descriptor);
    if (written != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write " + file.string());
}

std::string fileBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sandbox's certificate authority and the loopback server's certificate,
// made on first use; the server's certificate and key.
PemCredentials serverCredentials(const fs::path& sandbox)
{
    const fs::path folder = sandbox / "tls";
    // One missing file means that all are made anew, because the server's certificate must be
    // signed by the very authority whose certificate clients read from ca.pem.
    if (!fs::exists(folder / "ca.pem") || !fs::exists(folder / "server.pem") || !fs::exists(folder / "server.key")) {
        fs::create_directories(folder);
        const LoopbackCertificateAuthority authority({"QUARN simulated Mac CA", "QUARN simulated Mac"},
                                                     certificateValidity);
        const PemCredentials server = authority.issueServerCredentials({"localhost", "QUARN simulated Mac"},
                                                                       certificateValidity);
        const PemCredentials own = authority.credentials();
        writeFile(folder / "ca.key", own.privateKey, 0600);
        writeFile(folder / "server.key", server.privateKey, 0600);
        writeFile(folder / "server.pem", server.certificate, 0644);
        // Written last: if the first run breaks off earlier, ca.pem is missing and the next start
        // makes the whole set again.
        writeFile(folder / "ca.pem", own.certificate, 0644);
    }
    // Read back from disk, so the run that makes the files and later runs take the same path.
    return {fileBytes(folder / "server.pem"), fileBytes(folder / "server.key")};
}

fs::path imageToServe(const fs::path& sandbox, const fs::path& image, const std::string& version)
{
    // canonical() throws when the given image does not exist, so a wrong path stops construction.
    if (!image.empty())
        return fs::canonical(image);
    const fs::path made = sandbox / "server" / "QUARN_Tessel.dmg";
    // Made once and then kept; the version goes into the image only on the run that writes it.
    if (!fs::exists(made)) {
        fs::create_directories(made.parent_path());
        SandboxBuilder::writeUpdateImage(made, version, 8u << 20);
    }
    return made;
}

std::string sha256Of(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    OpenSslOwned<EVP_MD_CTX, EVP_MD_CTX_free> context(EVP_MD_CTX_new());
    EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    // The last read usually comes up short and sets the stream's fail state, yet its bytes are
    // still hashed through gcount(). A file of 2.5 MiB takes reads of 1, 1 and 0.5 MiB; one of
    // exactly 2 MiB ends with a harmless read of zero bytes.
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
        // Two digits and the terminating null fill the buffer. The padding matters: byte 10 must
        // give "0a", so that 32 bytes always make 64 characters.
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

} // namespace

// The image and the credentials are both made from sandbox_, so the class must declare sandbox_
// before image_ and server_; members are initialized in order of declaration.
UpdateServer::UpdateServer(const fs::path& root, std::uint16_t port, const fs::path& image, const std::string& version,
                           std::uint64_t imageBytesPerSecond, const fs::path& manifest)
    : sandbox_(fs::canonical(root)),
      image_(imageToServe(sandbox_, image, version)),
      imageBytesPerSecond_(imageBytesPerSecond),
      server_(serverCredentials(sandbox_), port)
{
    // The URL is just the file name, to be joined to one of the base URLs below. The hash is taken
    // from the file that is served, so the two agree.
    const json entry = {{"url", image_.filename().string()}, {"hash-sha256", sha256Of(image_)}, {"version", version}};
    // A given manifest is served byte for byte. Otherwise one is composed with the same entry for
    // both channels. It needs origin(), so server_ must know its port before start() is called.
    manifest_ = !manifest.empty() ? fileBytes(manifest)
                                  : json{{"base_url", origin() + "/images/"},
                                         {"base_url-dev", origin() + "/images-dev/"},
                                         {"updaters-universal", {{"quarn_tessel", entry}, {"quarn_tessel-dev", entry}}}}
                                        .dump(2);
    fs::create_directories(sandbox_ / "server");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // server starts.
    std::ofstream(sandbox_ / "server" / "url") << manifestUrl() << '\n';
    // Comes last, because requests may arrive from here on and answer() reads manifest_ and
    // image_. The handler keeps this pointer, so the object must stay where it is while the server
    // runs.
    server_.start([this](const HttpRequest& request, HttpResponseWriter& response) { answer(request, response); });
}

std::string UpdateServer::origin() const
{
    return "https://127.0.0.1:" + std::to_string(server_.port());
}

std::string UpdateServer::manifestUrl() const
{
    return origin() + "/manifest.json";
}

void UpdateServer::answer(const HttpRequest& request, HttpResponseWriter& response) const
{
    const HttpHeaders plainText{{"Content-Type", "text/plain"}};
    const std::string imageName = image_.filename().string();
    // The method is checked first, so anything but GET gets 405, even for an unknown path. Targets
    // are then compared as whole strings and never turned into file paths, so image_ is the only
    // file a request can reach.
    if (request.method != "GET")
        response.respond(405, plainText, {});
    else if (request.target == "/manifest.json")
        response.respond(200, {{"Content-Type", "application/json"}}, manifest_);
    else if (request.target == "/manual/" || request.target == "/manual/index.html")
        response.respond(200, {{"Content-Type", "text/html; charset=utf-8"}}, manualPage);
    else if (request.target != "/images/" + imageName && request.target != "/images-dev/" + imageName)
        response.respond(404, plainText, {});
    else if (imageBytesPerSecond_ == 0)
        response.respondWithFile(200, {{"Content-Type", "application/octet-stream"}}, image_);
    else
        sendImageSlowly(response, {{"Content-Type", "application/octet-stream"},
                                   {"Content-Length", std::to_string(fs::file_size(image_))}});
}

// In blocks of a tenth of a second's worth, each sent when the rate allows it;
// a client that goes away ends it at the next block.
void UpdateServer::sendImageSlowly(HttpResponseWriter& response, const HttpHeaders& headers) const
{
    if (!response.writeHead(200, headers))
        return;
    std::ifstream in(image_, std::ios::binary);
    // The lower bound of 1 keeps slow rates working: 5 bytes per second gives 5 / 10 = 0, and with
    // an empty block the loop would never advance. At 1,000,000 bytes per second a block is
    // 100,000 bytes.
    std::vector<char> block(std::max<std::uint64_t>(imageBytesPerSecond_ / 10, 1));
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    // The final short block makes read() fail but leaves gcount() above zero, so it is still sent;
    // the next turn reads nothing and ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        // The due time is counted from the start, not from the previous block, so delays do not
        // add up and a late block is followed at once by the next. At 1,000,000 bytes per second
        // the first block goes out immediately, and the one after 300,000 bytes waits until 0.3
        // seconds.
        std::this_thread::sleep_until(started + std::chrono::duration<double>(static_cast<double>(sent)
                                                                              / static_cast<double>(imageBytesPerSecond_)));
        const auto count = static_cast<std::size_t>(in.gcount());
        if (!response.writeBody({block.data(), count}))
            return;
        sent += count;
    }
}

} // namespace quarn::platform
