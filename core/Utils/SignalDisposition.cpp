#include "core/Utils/SignalDisposition.h"

#include <signal.h>

namespace quarn {

bool isIgnoredSignal(int signal)
{
    struct sigaction current {};
    return ::sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0
        && current.sa_handler == SIG_IGN;
}

} // namespace quarn
