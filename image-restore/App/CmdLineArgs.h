#pragma once

#include <string>
#include <vector>

namespace halvex {

// The raw command line, kept once before the application loop starts. The
// arguments are copied: the GUI toolkit edits the process's own argv.
class CmdLineArgs {
public:
    static CmdLineArgs& getInstance();

    void init(int argc, const char* const argv[]);

    int argc() const { return static_cast<int>(pointers_.size()) - 1; }
    const char* const* argv() const { return pointers_.data(); }

private:
    CmdLineArgs() = default;

    std::vector<std::string> arguments_;
    std::vector<const char*> pointers_{nullptr};
};

} // namespace halvex
