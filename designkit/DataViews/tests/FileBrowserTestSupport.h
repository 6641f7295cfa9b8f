#pragma once

#include <cstddef>
#include <filesystem>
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

// Creates or empties the file, then fills it with `bytes` bytes.
void touch(const std::filesystem::path& file, std::size_t bytes = 0);

} // namespace quarn::kit::testing
