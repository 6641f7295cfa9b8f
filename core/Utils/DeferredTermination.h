#pragma once

#include <stdexcept>

namespace quarn {

// Termination deferred to a point the program chooses. A program that must
// undo what it has half done before it ends (remove a folder of decrypted
// files) cannot do that inside a signal handler. So while termination is
// deferred, each of terminationSignals() (SignalDisposition.h: every signal
// that would end the process and that it can catch) only records the
// request; the work reads
// it between its steps (throwIfTerminationRequested), undoes what it did as for
// any failure, and resumeTermination() then ends the process by the signal, so
// that its caller sees how it ended. A signal the process started with ignored
// stays ignored.
void deferTermination(); // throws std::system_error when a signal cannot be handled

class TerminationRequested : public std::runtime_error {
public:
    explicit TerminationRequested(int signal);
    int signal() const { return signal_; }

private:
    int signal_;
};

// Throws TerminationRequested when a signal came while termination was
// deferred (for the first, when more came).
void throwIfTerminationRequested();

// The signals' default actions again. One that came while termination was
// deferred ends the process now, by that signal; otherwise this returns.
void resumeTermination();

} // namespace quarn
