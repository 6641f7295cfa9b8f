#include "core/Utils/DeferredTermination.h"

#include "core/Utils/SignalDisposition.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace quarn {
namespace {

// Set by the handler, which may take no lock.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The signals whose handling was taken over, to be given back.
std::vector<int> deferred;

void recordRequest(int signal)
{
    int none = 0;
    requested.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

int requestedTermination() noexcept { return requested.load(std::memory_order_relaxed); }

} // namespace

void deferTermination()
{
    if (!deferred.empty())
        return;
    struct sigaction action {};
    action.sa_handler = recordRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the work goes on to its next step
    for (const int signal : terminationSignals()) {
        if (isIgnoredSignal(signal))
            continue;
        if (::sigaction(signal, &action, nullptr) != 0)
            throw std::system_error(errno, std::generic_category(), "Cannot handle a termination signal");
        deferred.push_back(signal);
    }
}

TerminationRequested::TerminationRequested(int signal)
    : std::runtime_error("stopped by " + signalName(signal) + " before the work was done")
    , signal_(signal)
{
}

void throwIfTerminationRequested()
{
    if (const int signal = requestedTermination(); signal != 0)
        throw TerminationRequested(signal);
}

void resumeTermination()
{
    for (const int signal : deferred)
        std::signal(signal, SIG_DFL);
    deferred.clear();
    // A signal coming now acts by default at once; one recorded before is raised.
    if (const int signal = requestedTermination(); signal != 0) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
        std::raise(signal);
        std::_Exit(128 + signal); // not reached: the signal ends the process
    }
}

} // namespace quarn
