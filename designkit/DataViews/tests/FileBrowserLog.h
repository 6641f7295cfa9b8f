#pragma once

#include <string>
#include <vector>

namespace quarn::kit::testing {

// The log lines written since the last call, each as "LEVEL message" (the time
// left out), read from the folder the whole test program logs to.
std::vector<std::string> takeLogLines();

} // namespace quarn::kit::testing
