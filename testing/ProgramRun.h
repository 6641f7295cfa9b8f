#pragma once

#include <map>
#include <string>
#include <vector>

namespace quarn::testing {

// A program run to its end: its exit status, or 128 + the signal that ended
// it (-1 when it could not start), and what it wrote to its standard output
// and error, in the order it wrote it.
struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs `argv` (argv[0] a path) in our environment with `environment` set, and
// waits for its end.
ProgramRun runToItsEnd(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {});

} // namespace quarn::testing
