#pragma once

namespace quarn {

// Whether the process ignores `signal` now. A caller may start a program so
// (nohup ignores SIGHUP, a shell ignores SIGINT for a background job); a
// program that handles the signal leaves it ignored then, so that its caller's
// choice holds.
bool isIgnoredSignal(int signal);

} // namespace quarn
