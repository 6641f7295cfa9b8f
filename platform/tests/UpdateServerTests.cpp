#include "platform/tests/SimulatedMacFixture.h"
#include "platform/tests/TlsTestClient.h"

#include "platform/ChildProcess.h"

#include <csignal>
#include <fstream>
#include <poll.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarn::platform::testing {
namespace {

// The first line the program writes; empty when it ends first.
std::string readLine(int descriptor)
{
    std::string line;
    for (char c; line.find('\n') == std::string::npos && ::read(descriptor, &c, 1) == 1;)
        line += c;
    return line;
}

// Whether the program closed its output (that is, ended) within the time.
bool endsWithin(int descriptor, std::chrono::milliseconds time)
{
    const auto deadline = std::chrono::steady_clock::now() + time;
    for (char c;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd waiting{descriptor, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&waiting, 1, static_cast<int>(left.count())) <= 0)
            return false;
        if (::read(descriptor, &c, 1) <= 0)
            return true;
    }
}

// SIGTERM stops `macsim serve` in order: the open connection is closed and its
// TLS state freed before the process exits (under the sanitizers a leak there
// makes the exit status non-zero).
TEST(UpdateServerTest, SigtermClosesAnOpenConnectionAndEndsTheServerCleanly)
{
    quarn::testing::TemporaryDirectory folder;
    const std::string root = folder.path().string();
    ASSERT_EQ(runTool("macsim", {"create", "--root", root}).status, 0);
    auto server = ChildProcess::start({toolPath("macsim").string(), "serve", "--root", root, "--port", "0"},
                                      ChildProcess::Output::pipe, ChildProcess::Output::inherit);
    ASSERT_TRUE(server);
    const std::string line = readLine(server->outputDescriptor);
    const auto portStart = line.find("127.0.0.1:");
    ASSERT_NE(portStart, std::string::npos) << line;
    const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(portStart + 10)));
    std::ifstream authorityFile(folder / "tls" / "ca.pem");
    const std::string authority(std::istreambuf_iterator<char>(authorityFile), {});

    TlsTestClient idle(port, authority);
    ASSERT_TRUE(idle.handshake());
    TlsTestClient silent(port, authority); // never starts TLS

    ::kill(server->pid, SIGTERM);
    EXPECT_TRUE(endsWithin(server->outputDescriptor, std::chrono::seconds(20)));
    EXPECT_EQ(ChildProcess::wait(server->pid), 0);
    ::close(server->outputDescriptor);
    EXPECT_EQ(idle.readToEnd(), "");
}

} // namespace
} // namespace quarn::platform::testing
