#pragma once

#include "platform/net/HttpsServer.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace quarn::platform {

// Serves the sandbox's update manifest, its image and the updater's manual
// page ("/manual/") over HTTPS on the loopback
// interface, with a server certificate issued by the sandbox's own
// certificate authority (made on first use under <sandbox>/tls/). Port 0 picks
// a free port. Without an image path it serves <sandbox>/server/QUARN_Tessel.dmg,
// made with the given version when missing. The manifest's address is also
// written to <sandbox>/server/url. With `imageBytesPerSecond` the image goes
// out no faster than that, as over a slow line; 0 sends it at full speed. With
// a `manifest` file, the manifest sent is that file's bytes as they are, in
// any encoding, in place of the one made for the image.
class UpdateServer {
public:
    UpdateServer(const std::filesystem::path& root, std::uint16_t port, const std::filesystem::path& image,
                 const std::string& version, std::uint64_t imageBytesPerSecond = 0,
                 const std::filesystem::path& manifest = {});

    std::string manifestUrl() const;
    // The certificate a client trusts the server through.
    std::filesystem::path authorityCertificate() const { return sandbox_ / "tls" / "ca.pem"; }
    // Closes the listener and every open connection; see HttpsServer::stop().
    void stop() { server_.stop(); }

private:
    void answer(const HttpRequest& request, HttpResponseWriter& response) const;
    void sendImageSlowly(HttpResponseWriter& response, const HttpHeaders& headers) const;
    std::string origin() const;

    std::filesystem::path sandbox_;
    std::filesystem::path image_;
    std::uint64_t imageBytesPerSecond_;
    std::string manifest_;
    HttpsServer server_; // last, so that it stops before what its handler reads goes
};

} // namespace quarn::platform
