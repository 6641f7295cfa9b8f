/*
 * Answers questions about signals: whether one is ignored now, which ones end a process, and what
 * name to print.
 */
#include "core/Utils/SignalDisposition.h"

#include <signal.h>
#include <string.h>

namespace quarn {

bool isIgnoredSignal(int signal)
{
    // A null new action makes the call a query that changes nothing; an invalid number makes it
    // fail, which gives false.
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0
        && current.sa_handler == SIG_IGN;
}

const std::vector<int>& terminationSignals()
{
    static const std::vector<int> signals = [] {
        std::vector<int> all{SIGTERM, SIGINT,  SIGHUP,    SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
                             SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
        for (int realTime = SIGRTMIN; realTime <= SIGRTMAX; ++realTime)
            all.push_back(realTime);
        return all;
    }();
    return signals;
}

std::string signalName(int signal)
{
    // Tested first, since sigabbrev_np has no names for real-time signals; SIGRTMIN itself becomes
    // "SIGRTMIN+0".
    if (signal >= SIGRTMIN && signal <= SIGRTMAX)
        return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

} // namespace quarn
