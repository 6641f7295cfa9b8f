/*
 * Builds the environment that makes a program stop itself at a chosen call, and polls until it
 * has. A test starts its child with one of the maps, then passes the child's pid to
 * waitUntilStopped.
 */
#include "testing/ProcessStops.h"

#include "testing/AnotherAccount.h"

#include <sys/wait.h>

#include <cerrno>
#include <thread>

namespace quarn::testing {
namespace {

// The library is one that another account reaches too, as the programs that
// tests stop run as that account.
std::map<std::string, std::string> stopAfterFirst(const std::string& call)
{
    return {{"LD_PRELOAD", copyForAnotherAccount(QUARN_STOP_AFTER_FIRST_MODULE).string()},
            {"QUARN_STOP_AFTER_FIRST", call}};
}

} // namespace

std::map<std::string, std::string> stopAfterFirstRename() { return stopAfterFirst("rename"); }

std::map<std::string, std::string> stopAfterFirstRemovalIn(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> environment = stopAfterFirst("removal");
    environment.emplace("QUARN_STOP_IN", folder.string());
    return environment;
}

bool waitUntilStopped(pid_t pid, std::chrono::seconds limit)
{
    for (const auto giveUp = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < giveUp;
         std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
        // Zeroed because, with WNOHANG, waitid also succeeds when there is nothing to report, and
        // si_pid then stays 0.
        siginfo_t state{};
        // WNOWAIT leaves the state in place for a later wait.
        if (::waitid(P_PID, static_cast<id_t>(pid), &state, WSTOPPED | WEXITED | WNOHANG | WNOWAIT) != 0) {
            if (errno == EINTR)
                continue;
            return false; // reaped already
        }
        // An ended child gives another code, hence false.
        if (state.si_pid == pid)
            return state.si_code == CLD_STOPPED;
    }
    return false;
}

} // namespace quarn::testing
