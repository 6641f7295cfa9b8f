#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::testing {

// The temporary folder of one run of a test program: made in the system's
// temporary folder, it is the temporary folder (TMPDIR) of the program and of
// every program it starts while it lives, and goes with all it holds when the
// run ends. A run holds a lock on its folder while it lives, so that a run
// killed before it could remove its folder leaves it to the next run of any
// test program, which removes it; no run removes the folder of a run still
// going (CTest runs shards of one program side by side). Make it first in main.
class RunFolder {
public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    // Locked while the run lives.
    int mark_ = -1;
    std::optional<std::string> previousTemporaryFolder_;
};

} // namespace quarn::testing
