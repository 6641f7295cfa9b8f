#pragma once

namespace quarn::testing {

// Fails each test that leaves the process otherwise than it found it, for the
// tests after it in a program that shares one QApplication: a window or dialog
// still on screen, a quit posted to the application or an exit asked for
// outside any loop (either would end a later test's loop), an active timer of
// the application's, the application's palette, font or style changed, an
// environment variable, the accounts, the process group, the working folder,
// the file mode mask, a signal's disposition or the blocked signals changed,
// or a child process still there. A quit still posted and an exit still
// pending are taken back, so that they end no later loop. Call it once, after
// the QApplication is made and before RUN_ALL_TESTS.
void failTestsThatLeaveSomethingBehind();

} // namespace quarn::testing
