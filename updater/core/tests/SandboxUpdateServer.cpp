/*
 * Runs the simulated Mac's update server as a child process and learns its address through a file
 * under the sandbox's root. start() launches the process and polls that file until it holds text;
 * stop() asks the process to end and does nothing when none is running.
 */
#include "updater/core/tests/SandboxUpdateServer.h"

#include "testing/Guardian.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quarn::updater::testing {

std::string SandboxUpdateServer::start(const std::filesystem::path& root, const std::filesystem::path& image,
                                       std::uint64_t imageBytesPerSecond, const std::filesystem::path& manifest)
{
    const std::filesystem::path addressFile = root / "server" / "url";
    // An address left by an earlier server would end the wait below at once, so it goes before the
    // process starts. A missing file is no error here.
    std::filesystem::remove(addressFile);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    std::vector<std::string> command{QUARN_TEST_MACSIM, "serve", "--root", root.string(), "--port", "0", "--image",
                                     image.string(), "--bytes-per-second", std::to_string(imageBytesPerSecond)};
    if (!manifest.empty())
        command.insert(command.end(), {"--manifest", manifest.string()});
    // The server goes with the test program, even when it is killed.
    const auto guarded = ::quarn::testing::endingWithThisProgram(command);
    QStringList arguments;
    for (auto argument = guarded.begin() + 1; argument != guarded.end(); ++argument)
        arguments << QString::fromStdString(*argument);
    process_.start(QString::fromStdString(guarded.front()), arguments);
    if (!process_.waitForStarted(5000))
        throw std::runtime_error("macsim serve did not start");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string address;
    while (address.empty()) {
        // A server that exits early ends the wait at once, not after the full 20 seconds.
        if (std::chrono::steady_clock::now() > deadline || process_.state() == QProcess::NotRunning)
            throw std::runtime_error("the update server did not come up");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Reading from a missing or empty file leaves the string empty, and the loop goes round
        // again.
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
