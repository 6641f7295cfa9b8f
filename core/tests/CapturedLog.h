#pragma once

#include <string>

namespace quarn::testing {

// Every line the logger has written during this test program so far. The
// program's log goes to a temporary folder, which is removed at the end.
std::string capturedLog();

} // namespace quarn::testing
