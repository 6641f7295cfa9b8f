#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace quarn::testing {

// The environment of a program under test in which it stops itself (SIGSTOP)
// right after a moment the test chooses, so that the test acts at that very
// moment and not at a guessed time, and then lets it go on with SIGCONT: a
// library preloaded into it watches its calls. The moment is its first
// rename that succeeds, or its first removal of an entry that lies in
// `folder` (the folder the program reaches, by its identity, however the
// path to it changes after the program has started).
std::map<std::string, std::string> stopAfterFirstRename();
std::map<std::string, std::string> stopAfterFirstRemovalIn(const std::filesystem::path& folder);

// Waits until the child `pid` has stopped: true, or false once it has ended
// (reaped or not) or `limit` has passed. Its stop is still there for waitpid
// to see.
bool waitUntilStopped(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(120));

} // namespace quarn::testing
