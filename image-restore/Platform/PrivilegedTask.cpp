/*
 * Joins path and arguments with spaces, unquoted: fit to read, not to run.
 */
#include "image-restore/Platform/PrivilegedTask.h"

namespace halvex {

std::string PrivilegedTask::description() const
{
    std::string text = launchPath_;
    for (const std::string& argument : arguments_)
        text += ' ' + argument;
    return text;
}

} // namespace halvex
