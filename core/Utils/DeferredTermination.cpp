#include "core/Utils/DeferredTermination.h"

#include "core/Utils/SignalDisposition.h"

#include <signal.h>
#include <string.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>

namespace quarn {
namespace {

constexpr std::array kDeferredSignals{SIGTERM, SIGINT, SIGHUP};

// Set by the handler, which may take no lock.
std::atomic<int> requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The signals whose handling was taken over, to be given back.
std::array<bool, kDeferredSignals.size()> deferred{};

void recordRequest(int signal)
{
    int none = 0;
    requested.compare_exchange_strong(none, signal, std::memory_order_relaxed);
}

int requestedTermination() noexcept { return requested.load(std::memory_order_relaxed); }

} // namespace

void deferTermination()
{
    struct sigaction action {};
    action.sa_handler = recordRequest;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART; // the work goes on to its next step
    for (std::size_t index = 0; index < kDeferredSignals.size(); ++index) {
        const int signal = kDeferredSignals[index];
        if (deferred[index] || isIgnoredSignal(signal))
            continue;
        if (::sigaction(signal, &action, nullptr) != 0)
            throw std::system_error(errno, std::generic_category(), "Cannot handle a termination signal");
        deferred[index] = true;
    }
}

TerminationRequested::TerminationRequested(int signal)
    : std::runtime_error(std::string("stopped by SIG") + ::sigabbrev_np(signal) + " before the work was done")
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
    for (std::size_t index = 0; index < kDeferredSignals.size(); ++index) {
        if (deferred[index])
            std::signal(kDeferredSignals[index], SIG_DFL);
        deferred[index] = false;
    }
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
