#pragma once

#include <QProcess>

#include <cstdint>
#include <filesystem>
#include <string>

namespace quarn::updater::testing {

// The update server of a simulated Mac (`macsim serve` on the loopback
// interface) that a test's updater downloads from; stopped when destroyed,
// and with the test program however it ends.
class SandboxUpdateServer {
public:
    SandboxUpdateServer() = default;
    ~SandboxUpdateServer() { stop(); }
    SandboxUpdateServer(const SandboxUpdateServer&) = delete;
    SandboxUpdateServer& operator=(const SandboxUpdateServer&) = delete;

    // Serves `image` for the sandbox at `root`, no faster than
    // `imageBytesPerSecond` when it is not 0, with the bytes of `manifest` as
    // the manifest when given, and waits until the server has written its
    // address; returns the manifest's address. Throws std::runtime_error when
    // the server does not come up.
    std::string start(const std::filesystem::path& root, const std::filesystem::path& image,
                      std::uint64_t imageBytesPerSecond = 0, const std::filesystem::path& manifest = {});
    void stop();

private:
    QProcess process_;
};

} // namespace quarn::updater::testing
