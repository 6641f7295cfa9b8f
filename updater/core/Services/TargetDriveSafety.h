#pragma once

#include "updater/core/Services/DiskTools.h"
#include "updater/core/Services/ServiceLog.h"

#include <string>

namespace quarn::updater {

class StepContext;

// Proves from the disk tool's own description that a target disk exists, is
// external, is not the disk the Mac started from and is large enough, before
// anything is written to it. Keeps no state; blocks on the disk tool, so it
// runs off the main thread (in a step body).
class TargetDriveSafety {
public:
    explicit TargetDriveSafety(DiskTools diskTools = DiskTools());

    // `targetDisk` is a device path such as "/dev/disk4". Returns when every
    // check passed; throws the first failure: the runner's SysCmdError, or
    // UpdateError (unknown with a refusal text, or insufficientDiskSpace).
    void verifyTargetDiskSafety(const std::string& targetDisk, const LogFunction& log) const;

private:
    DiskTools diskTools_;
};

// The body of the drive-validation step: checks the physical disk of the run's
// drive. Throws what the check throws.
void runValidateDriveStep(StepContext& context, const TargetDriveSafety& safety);

} // namespace quarn::updater
