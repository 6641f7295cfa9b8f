/*
 * Checks that a gate on a file blocks another thread's open until it is released, and that making
 * a gate throws while the file is already open.
 */
#include "testing/OpenGate.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <system_error>
#include <thread>

namespace quarn::testing {
namespace {

using namespace std::chrono_literals;

// Polls every 5 ms for up to 20 s; the last call decides, so a condition that turns true right at
// the limit still counts.
bool becomes(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!condition() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(5ms);
    return condition();
}

// Another thread's opening waits at the gate, even after the file is renamed,
// and goes on once the gate is released.
TEST(OpenGateTest, HoldsAnOpeningUntilReleased)
{
    TemporaryDirectory folder;
    const auto file = folder.path() / "held";
    // The unnamed stream closes at the end of this statement; still open, it would make the gate's
    // constructor throw, as in the test below.
    std::ofstream(file) << "content";
    OpenGate gate(file);
    EXPECT_FALSE(gate.holdsAnOpening());

    // A deferred launch would not open the file until get(), so nothing would reach the gate.
    auto opening = std::async(std::launch::async, [&] {
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0)
            ::close(descriptor);
        return descriptor >= 0;
    });
    ASSERT_TRUE(becomes([&] { return gate.holdsAnOpening(); }));
    std::filesystem::rename(file, folder.path() / "moved");
    EXPECT_EQ(opening.wait_for(100ms), std::future_status::timeout) << "the opening was not held";

    gate.release();
    EXPECT_TRUE(opening.get());
}

TEST(OpenGateTest, RefusesAFileOpenElsewhere)
{
    TemporaryDirectory folder;
    const auto file = folder.path() / "open";
    std::ofstream(file) << "content";
    std::ifstream reader(file);
    EXPECT_THROW(OpenGate{file}, std::system_error);
}

} // namespace
} // namespace quarn::testing
