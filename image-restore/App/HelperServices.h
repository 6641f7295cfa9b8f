#pragma once

#include "image-restore/Platform/Clock.h"
#include "image-restore/Platform/PrivilegedTask.h"
#include "image-restore/Platform/TaskRunner.h"

#include <memory>
#include <string>

namespace halvex {

// Everything of the platform that the helper reaches: the clock, the tool
// runner, the privileged-task runner and where the tools are.
struct HelperServices {
    std::shared_ptr<Clock> clock;
    std::shared_ptr<TaskRunner> taskRunner;
    PrivilegedTaskFactory makePrivilegedTask;
    std::string diskutilPath = "/usr/sbin/diskutil";
    std::string shellPath = "/bin/sh";
    std::string copyToolPath;
};

} // namespace halvex
