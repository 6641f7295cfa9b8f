#include "updater/core/tests/SandboxUpdateServer.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace quarn::updater::testing {

std::string SandboxUpdateServer::start(const std::filesystem::path& root, const std::filesystem::path& image,
                                       std::uint64_t imageBytesPerSecond, const std::filesystem::path& manifest)
{
    const std::filesystem::path addressFile = root / "server" / "url";
    std::filesystem::remove(addressFile);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments{"serve", "--root", QString::fromStdString(root.string()), "--port", "0", "--image",
                          QString::fromStdString(image.string()), "--bytes-per-second",
                          QString::number(imageBytesPerSecond)};
    if (!manifest.empty())
        arguments << "--manifest" << QString::fromStdString(manifest.string());
    process_.start(QStringLiteral(QUARN_TEST_MACSIM), arguments);
    if (!process_.waitForStarted(5000))
        throw std::runtime_error("macsim serve did not start");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string address;
    while (address.empty()) {
        if (std::chrono::steady_clock::now() > deadline || process_.state() == QProcess::NotRunning)
            throw std::runtime_error("the update server did not come up");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream(addressFile) >> address;
    }
    return address;
}

void SandboxUpdateServer::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    process_.waitForFinished(5000);
}

} // namespace quarn::updater::testing
