#include "platform/ThreadsAtExit.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace quarn::platform {

namespace {

// The process's threads as the kernel lists them; a detached thread leaves
// the list only once it has run its per-thread destructors.
std::size_t threadCount()
{
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator entry("/proc/self/task", error), end; !error && entry != end;
         entry.increment(error))
        ++count;
    return error ? 0 : count;
}

void awaitOtherThreads()
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (threadCount() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

} // namespace

void awaitOtherThreadsAtExit()
{
    static std::once_flag installed;
    std::call_once(installed, [] { std::atexit(awaitOtherThreads); });
}

} // namespace quarn::platform
