#pragma once

#include <map>
#include <string>

namespace quarn::updater {

// One progress report of an image restore: the stage ("verify", "attach",
// "write", "detach", "repair", "resize", "mount", "done"), a text for the user
// and the fraction of the whole restore done, 0.05 to 1.0.
struct RestoreProgress {
    std::string stage;
    std::string text;
    double fraction = 0;

    friend bool operator==(const RestoreProgress&, const RestoreProgress&) = default;
};

// What a restore leaves: the written disk's mount points by volume name, and the disk.
struct RestoreResult {
    std::map<std::string, std::string> mountPoints;
    std::string targetDisk;

    friend bool operator==(const RestoreResult&, const RestoreResult&) = default;
};

} // namespace quarn::updater
