#include "updater/core/Services/TargetDriveSafety.h"

#include "updater/core/Constants.h"
#include "updater/core/Errors/UpdateError.h"
#include "updater/core/Orchestrator/StepContext.h"

namespace quarn::updater {

TargetDriveSafety::TargetDriveSafety(DiskTools diskTools)
    : diskTools_(std::move(diskTools))
{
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
    for (const auto& bootDisk : {boot.parentWholeDisk, boot.physicalDisk})
        if (bootDisk && targetDisk == "/dev/" + *bootDisk)
            throw refuse("is the boot disk (/dev/" + *bootDisk + "). Refusing to write.");
    if (boot.parentWholeDisk)
        info("  ✓ Not the boot disk (boot: /dev/" + *boot.parentWholeDisk + ")");

    std::optional<PropertyList> target;
    try {
        target = diskTools_.diskutilPropertyList({"info", "-plist", targetDisk});
    } catch (const PropertyListError&) {
    }
    if (!target || !target->isDictionary())
        throw refuse("does not exist or is unreadable.");

    if (target->boolean("Internal") != false)
        throw refuse("is an internal drive. Only external USB drives are allowed.");
    info("  ✓ External drive confirmed");

    if (target->boolean("WholeDisk") == true)
        info("  ✓ Whole disk target confirmed");
    else
        info("  ⚠ Target is a partition, not a whole disk — proceeding with caution");

    const std::string name = target->string("MediaName").value_or("Unknown");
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
    if (!context.detectedDrive())
        throw UpdateError::noDriveDetected();
    safety.verifyTargetDiskSafety(context.detectedDrive()->physicalDiskNode, log);
    log("✓ Drive validation passed — safe to proceed", QLogger::LogLevel::info);
}

} // namespace quarn::updater
