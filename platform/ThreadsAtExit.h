#pragma once

namespace quarn::platform {

// Makes the process, as it exits, wait until its other threads have ended:
// for at most ten seconds, so that a thread that never ends cannot hold it.
//
// Qt ends the threads it starts for an application (its D-Bus connection's,
// its thread pools', the X connection's reader) only as the application
// object or Qt's own statics are destroyed, and its wait for such a thread
// returns before the thread has ended. The thread releases Qt's data for it
// from a thread-specific key's destructor, and Qt deletes that key as the
// process exits: a thread not ended by then never releases its data, and the
// leak checker ends the process with a failure. Call this at the start of
// main, before the application object exists: exit handlers run in reverse
// order, so the wait comes after every static that Qt makes later has been
// destroyed, and before Qt's own.
void awaitOtherThreadsAtExit();

} // namespace quarn::platform
