#pragma once

#include <string>
#include <vector>

namespace quarn {

// Whether the process ignores `signal` now. A caller may start a program so
// (nohup ignores SIGHUP, a shell ignores SIGINT for a background job); a
// program that handles the signal leaves it ignored then, so that its caller's
// choice holds.
bool isIgnoredSignal(int signal);

// Every signal that ends a process by default and that it can catch, sent from
// outside or by the kernel for a limit reached: SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU, SIGVTALRM,
// SIGPROF, SIGIO, SIGPWR, SIGSTKFLT and the real-time signals. The signals of
// a fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS, SIGABRT) are not among them: after one, the program's state cannot
// be trusted to undo anything, and the sanitizers and core files report them.
const std::vector<int>& terminationSignals();

// "SIGTERM", or "SIGRTMIN+3" for a real-time signal.
std::string signalName(int signal);

} // namespace quarn
