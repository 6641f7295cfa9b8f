#pragma once

#include "core/Utils/RunFolder.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::testing {

// The temporary folder of one run of a test program: a run folder (the core's
// RunFolder, "quarn-run-…") in the system's temporary folder, which is the
// temporary folder (TMPDIR) of the program and of every program it starts
// while it lives, and goes with all it holds when the run ends. As in the
// system's temporary folder, every account may make its own entries in it
// (mode 1777), as the tools that tests run as another account do. The run
// holds its folder locked while it lives, so that a run killed before it could
// remove its folder leaves it to the next run of any test program, which
// removes it, saying so; no run removes the folder of a run still going
// (CTest runs shards of one program side by side). Make it first in main.
class TestRunFolder {
public:
    TestRunFolder();
    ~TestRunFolder();
    TestRunFolder(const TestRunFolder&) = delete;
    TestRunFolder& operator=(const TestRunFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }

private:
    ::quarn::RunFolder folder_;
    std::optional<std::string> previousTemporaryFolder_;
};

// The system's own temporary folder, whatever TMPDIR names, which every
// account passes through.
inline constexpr char systemTemporaryFolder[] = "/tmp";

// The run's folder in the system's own temporary folder, a run folder as
// TestRunFolder's (mode 1777, gone at the program's end, a killed run's
// removed by the next run that makes one), made at the first call. TMPDIR may
// lie in a folder that only its account may enter, and may be long: this one
// holds what a test runs as another account and what needs a short path (a
// Unix socket's holds at most 107 bytes).
const std::filesystem::path& systemTemporaryRunFolder();

} // namespace quarn::testing
