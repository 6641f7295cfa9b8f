#pragma once

#include <string>
#include <vector>

namespace quarn::kit {
class FileSystemViewModel;
}

namespace quarn::kit::testing {

// The log lines written since the last call, each as "LEVEL message" (the time
// left out), read from the folder the whole test program logs to.
std::vector<std::string> takeLogLines();

// Runs the event loop until `model` has applied every disk read it started;
// whether it has, within five seconds.
bool finishDiskReads(const FileSystemViewModel& model);

} // namespace quarn::kit::testing
