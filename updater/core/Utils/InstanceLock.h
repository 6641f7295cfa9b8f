#pragma once

#include "core/Utils/FileDescriptor.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace quarn::updater {

// The lock file cannot serve: the file, and why in words a user can act on.
class InstanceLockError : public std::runtime_error {
public:
    InstanceLockError(std::filesystem::path file, std::string reason);

    const std::filesystem::path& file() const { return file_; }
    // "it is a named pipe, not a regular file"
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path file_;
    std::string reason_;
};

// The lock that makes a process the one updater of a Mac: flock(2) on a file
// in the Mac's own folders. The system holds it for the open file, so it goes
// when the last process holding the descriptor ends, however it ends (a kill
// or a crash included), and it goes on while a child that inherited the
// descriptor runs. A second open of the file, in this process or another,
// does not share it. The descriptor is close-on-exec: a child holds it only
// when handed it on purpose.
class InstanceLock {
public:
    // Takes the lock, making the file (mode 0644, whatever the umask) when
    // there is none; empty when another holder has it. The file is opened
    // without waiting and never through a link, and must be a regular file;
    // throws InstanceLockError when it cannot be opened, made or locked.
    static std::optional<InstanceLock> tryTake(const std::filesystem::path& file);

    int descriptor() const { return file_.get(); }

private:
    explicit InstanceLock(FileDescriptor file) : file_(std::move(file)) {}

    FileDescriptor file_;
};

} // namespace quarn::updater
