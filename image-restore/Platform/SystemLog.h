#pragma once

#include <string_view>

namespace halvex {

// The system-log stand-in: every diagnostic of the helper goes through here.
// Like the platform's log call it writes the message to standard error with the
// date, the process name and the process and thread ids in front. One write per
// message, so lines from several threads never interleave.
void systemLog(std::string_view message);

} // namespace halvex
