#pragma once

namespace halvex {

// The helper's own exit statuses. Any other status is the copy command's own,
// passed on unchanged to the parent that started the helper.
enum class ExitStatus : int {
    success = 0,
    quitWhileCopying = 251,
    privilegedTaskNotStarted = 252,
    sourceUnmountFailed = 253,
    destinationUnmountFailed = 254,
    commandLineRejected = 255,
};

constexpr int toInt(ExitStatus status) { return static_cast<int>(status); }

} // namespace halvex
