#pragma once

#include <string>
#include <vector>

namespace quarn::testing {

// The command line that runs `command` (a program found on PATH, and its
// arguments) as a helper of this test program that ends when the program
// ends, however it ends and whatever account it acts as by then: the guardian
// program stands between them, and the process this starts is the guardian,
// which passes termination signals on to the helper and ends as it ended.
// Start it from this process.
std::vector<std::string> endingWithThisProgram(const std::vector<std::string>& command);

} // namespace quarn::testing
