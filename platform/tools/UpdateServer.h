#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quarn::platform {

// Serves the sandbox's update manifest and image over HTTPS on the loopback
// interface, with a server certificate issued by the sandbox's own
// certificate authority (made on first use under <sandbox>/tls/). Port 0 picks
// a free port. Prints the manifest address, then runs until SIGINT or SIGTERM.
// Without an image path it serves <sandbox>/server/QUARN_Tessel.dmg, made
// with the given version when missing.
int serveUpdates(const std::filesystem::path& root, std::uint16_t port, const std::filesystem::path& image,
                 const std::string& version);

} // namespace quarn::platform
