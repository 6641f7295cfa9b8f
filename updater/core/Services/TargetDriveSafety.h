#pragma once

#include "updater/core/Models/BackupManifest.h"
#include "updater/core/Models/DriveInfo.h"
#include "updater/core/Services/DiskTools.h"
#include "updater/core/Services/ImageFile.h"
#include "updater/core/Services/ServiceLog.h"
#include "updater/core/Services/VolumeIdentity.h"

#include <optional>
#include <string>

namespace quarn::updater {

class StepContext;

// Proves from the disk tool's own description that a target disk exists, is
// external, is not the disk the Mac started from and is large enough, before
// anything is written to it. Keeps no state; blocks on the disk tool, so it
// runs off the main thread (in a step body).
class TargetDriveSafety {
public:
    explicit TargetDriveSafety(DiskTools diskTools = DiskTools(),
        const platform::MacPlatform& platform = platform::MacPlatform::current());

    // `targetDisk` is a device path such as "/dev/disk4". Returns when every
    // check passed; throws the first failure: the runner's SysCmdError, or
    // UpdateError (unknown with a refusal text, or insufficientDiskSpace).
    void verifyTargetDiskSafety(const std::string& targetDisk, const LogFunction& log) const;

    // Refuses, with UpdateError::unknown, an image file on a volume of the
    // physical disk `targetDisk`, which the write would erase under it, and
    // one whose volume cannot be told.
    void verifyImageOffTarget(const ImageFile& image, const std::string& targetDisk) const;

    // Refuses, with UpdateError::unknown naming `expected` (and the backup
    // folder that keeps its configurations, when there is one), another drive
    // at `expected`'s physical disk, and one that cannot be told. A drive
    // backed up is told by the volumes its backup read from and its serial
    // number, its other volumes free to change; one without a backup as
    // detected (DriveIdentity::isSameDriveAs).
    void verifyTargetIsDrive(const DriveInfo& expected, const std::optional<BackupManifest>& backup) const;

    // The drive at the physical disk now, as verifyTargetIsDrive tells it.
    std::optional<DriveIdentity> driveAt(const std::string& physicalDiskNode) const
    {
        return identities_.driveAt(physicalDiskNode);
    }

private:
    DiskTools diskTools_;
    VolumeIdentities identities_;
};

// The body of the drive-validation step: checks the physical disk of the run's
// drive. Throws what the check throws.
void runValidateDriveStep(StepContext& context, const TargetDriveSafety& safety);

} // namespace quarn::updater
