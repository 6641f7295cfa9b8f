#pragma once

#include "core/Utils/FileDescriptor.h"

#include <filesystem>
#include <optional>

namespace quarn::updater {

// The lock that makes a process the one updater of a Mac: flock(2) on a file
// in the Mac's own folders. The system holds it for the open file, so it goes
// when the last process holding the descriptor ends, however it ends (a kill
// or a crash included), and it goes on while a child that inherited the
// descriptor runs. A second open of the file, in this process or another,
// does not share it.
class InstanceLock {
public:
    // Takes the lock, making the file when there is none; empty when another
    // holder has it. Throws std::filesystem::filesystem_error when the file
    // cannot be opened or locked.
    static std::optional<InstanceLock> tryTake(const std::filesystem::path& file);

    int descriptor() const { return file_.get(); }

private:
    explicit InstanceLock(FileDescriptor file) : file_(std::move(file)) {}

    FileDescriptor file_;
};

} // namespace quarn::updater
