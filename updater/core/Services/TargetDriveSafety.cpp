/*
 * Answers three separate questions about the drive an update erases: whether the image file lies
 * on it, whether it is still the drive that was detected or backed up, and whether the disk tool
 * describes it as a fit target. The first two work through identities_, the third through
 * diskTools_, and a failed check throws. The step function at the end runs only the third.
 */
#include "updater/core/Services/TargetDriveSafety.h"

#include "updater/core/Constants.h"
#include "updater/core/Errors/UpdateError.h"
#include "updater/core/Orchestrator/StepContext.h"

namespace quarn::updater {

// diskTools_ is declared before identities_, so it takes its copy before the parameter is moved
// away; swapping the two members would copy from a moved-from object.
TargetDriveSafety::TargetDriveSafety(DiskTools diskTools, const platform::MacPlatform& platform)
    : diskTools_(diskTools),
      identities_(std::move(diskTools), platform)
{
}

void TargetDriveSafety::verifyImageOffTarget(const ImageFile& image, const std::string& targetDisk) const
{
    // The volume holding the file opened, whatever path led to it: the disk
    // tool is given the path the descriptor resolves to.
    std::error_code unresolved;
    const std::filesystem::path opened
        = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(image.descriptor()), unresolved);
    // A link that cannot be read skips the lookup and counts as no volume, so both failures end in
    // the refusal below instead of letting the erase go on.
    const auto volume = unresolved ? std::nullopt : identities_.describe(opened.string());
    if (!volume)
        throw UpdateError::unknown("Could not tell which volume holds the disk image file " + image.path().string()
            + ", so the drive was not erased.");
    if (volume->identity.physicalDisk == DiskIdentifier::fromNode(targetDisk))
        throw UpdateError::unknown("The disk image file " + image.path().string() + " is on the volume "
            + volume->name + " of the drive to be updated, which the update erases; the drive was not erased. "
            "Copy the file to the Mac first and choose it there.");
}

void TargetDriveSafety::verifyTargetIsDrive(const DriveInfo& expected,
    const std::optional<BackupManifest>& backup) const
{
    const DriveIdentity identity = driveIdentity(expected);
    // Without a backup the list of volumes passed on is empty. When no drive can be identified at
    // the node, control falls through to the refusal.
    const auto now = identities_.driveAt(expected.physicalDiskNode);
    // What the backup read is what the erase must not take from another
    // drive; a volume of the user's own may have gone since the drive was found.
    if (now && identity.isSameDriveAs(*now, backup ? backup->volumesRead.uuids() : std::vector<std::string>()))
        return;
    const std::string drive = expected.name + " ("
        + (expected.usbSerial ? "USB serial number " + *expected.usbSerial : std::string("no USB serial number"))
        + "), the drive " + (backup ? "this update backed up" : "chosen for this update");
    // Gives, for example, "The drive now at /dev/disk4 is not NAME (no USB serial number), the
    // drive chosen for this update, so nothing was erased."
    std::string text = now ? "The drive now at " + expected.physicalDiskNode + " is not " + drive
                           : "The drive at " + expected.physicalDiskNode + " could not be checked to be " + drive;
    // Drives of one model may report one serial number: what tells them apart then is said.
    if (now && backup && now->usbSerial == expected.usbSerial)
        text += ": it does not hold the volumes that were backed up";
    text += ", so nothing was erased.";
    if (backup)
        text += " Its configurations are kept in the backup folder " + backup->backupPath + ".";
    throw UpdateError::unknown(text + " Connect " + expected.name + " and start the update again.");
}

void TargetDriveSafety::verifyTargetDiskSafety(const std::string& targetDisk, const LogFunction& log) const
{
    const auto info = [&log](std::string message) { log(std::move(message), QLogger::LogLevel::info); };
    const auto refuse = [&targetDisk](const std::string& reason) {
        return UpdateError::unknown("SAFETY ABORT: Target disk " + targetDisk + " " + reason);
    };
    info("Verifying target disk safety: " + targetDisk);

    // For an APFS boot volume the parent whole disk is the synthesized
    // container; the disk actually written would be the container's physical
    // store, so that one is refused too.
    const BootDisk boot = diskTools_.bootDisk();
    // The identifiers come without "/dev/", so targetDisk has to be a full device path: a boot
    // disk "disk3" refuses "/dev/disk3".
    for (const auto& bootDisk : {boot.parentWholeDisk, boot.physicalDisk})
        if (bootDisk && targetDisk == "/dev/" + *bootDisk)
            throw refuse("is the boot disk (/dev/" + *bootDisk + "). Refusing to write.");
    if (boot.parentWholeDisk)
        info("  ✓ Not the boot disk (boot: /dev/" + *boot.parentWholeDisk + ")");

    // Output that is no property list leaves target empty and becomes the refusal below; the
    // runner's own errors pass through.
    std::optional<PropertyList> target;
    try {
        target = diskTools_.diskutilPropertyList({"info", "-plist", targetDisk});
    } catch (const PropertyListError&) {
    }
    if (!target || !target->isDictionary())
        throw refuse("does not exist or is unreadable.");

    // Comparing the optional with false also refuses a disk whose description lacks the key: only
    // an explicit false counts as external.
    if (target->boolean("Internal") != false)
        throw refuse("is an internal drive. Only external USB drives are allowed.");
    info("  ✓ External drive confirmed");

    // Not a condition: a false or missing value only changes the log line.
    if (target->boolean("WholeDisk") == true)
        info("  ✓ Whole disk target confirmed");
    else
        info("  ⚠ Target is a partition, not a whole disk — proceeding with caution");

    const std::string name = target->string("MediaName").value_or("Unknown");
    // A missing size counts as 0 and so fails the minimum below; a drive of exactly the minimum
    // passes.
    const std::uint64_t size = target->unsignedInteger("TotalSize").value_or(0);
    info("  ✓ Target device: " + name + " (" + gigabytesText(size) + " GB)");

    if (size < Constants::minimumDriveSizeBytes)
        throw UpdateError::insufficientDiskSpace(Constants::minimumDriveSizeBytes, size);
    info("  ✓ Drive size meets minimum requirement (64 GB)");

    info("  ✓ Target disk " + targetDisk + " passed all safety checks");
}

void runValidateDriveStep(StepContext& context, const TargetDriveSafety& safety)
{
    const LogFunction log = [&context](std::string message, QLogger::LogLevel level) {
        context.log(std::move(message), level);
    };
    // Tested first because the node is read through this value; the success line is reached only
    // when the check did not throw.
    if (!context.detectedDrive())
        throw UpdateError::noDriveDetected();
    safety.verifyTargetDiskSafety(context.detectedDrive()->physicalDiskNode, log);
    log("✓ Drive validation passed — safe to proceed", QLogger::LogLevel::info);
}

} // namespace quarn::updater
