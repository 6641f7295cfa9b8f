#include "updater/core/Orchestrator/PipelineSteps.h"

#include "updater/core/Errors/UpdateError.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quarn::updater {
namespace {


using Status = BackupItem::BackupItemStatus;

// Every log call of the step bodies is a LogFunction too, for the services that take one.
LogFunction stepLog(const StepContext& context)
{
    return [&context](std::string message, QLogger::LogLevel level) { context.log(std::move(message), level); };
}

const DriveInfo& requireDrive(const StepContext& context)
{
    if (!context.detectedDrive())
        throw UpdateError::noDriveDetected();
    return *context.detectedDrive();
}

// Every saved configuration is back on the drive: "✓ Configurations restored",
// and the run folder's record of it, which ends the naming of the drive's
// earlier folders that saved the same at later starts, and of those folders'
// notices now. A run that saved nothing put nothing back and records nothing.
// Without the record the folder would only be named again, so a failure to
// make it does not fail the run.
void recordConfigurationsRestored(StepContext& context, const BackupRunRecords& runRecords, std::string_view indent)
{
    RunValues& values = context.runValues();
    context.log(std::string(indent) + "✓ Configurations restored");
    if (!values.backupManifest->savedAnything())
        return;
    try {
        runRecords.recordConfigurationsRestored(*values.backupManifest);
        values.configurationsRestored = true;
        for (InterruptedRun& run : runRecords.interruptedRuns().runs)
            values.runsStillInterrupted.push_back(std::move(run.folder));
    } catch (const std::exception& failure) {
        context.log(std::string(indent) + "⚠ The backup folder " + values.backupManifest->backupPath
                + " could not record that the configurations are back on the drive: " + failure.what(),
            QLogger::LogLevel::warning);
    }
}

// The helper ended before its copy, or never started: the drive holds what it
// held, and its run folder no longer says otherwise. A record left behind would
// only name the folder at later starts, so its failure is a warning.
void withdrawWriteBegun(StepContext& context, const BackupRunRecords& runRecords)
{
    const BackupManifest& manifest = *context.runValues().backupManifest;
    try {
        runRecords.withdrawWriteBegun(manifest);
    } catch (const std::exception& failure) {
        context.log("⚠ The backup folder " + manifest.backupPath + " still records a write that did not begin: "
                + failure.what(),
            QLogger::LogLevel::warning);
    }
}

// The drive the run wrote: its physical disk and USB serial number as detected,
// and its volumes as the write left them.
DriveIdentity writtenDrive(const StepContext& context)
{
    if (const auto& written = context.runValues().writtenDrive)
        return *written;
    DriveIdentity drive = driveIdentity(requireDrive(context));
    drive.volumeUuids.clear();
    return drive;
}

std::vector<std::string> mountPathsOf(const std::map<std::string, std::string>& mountPoints)
{
    std::vector<std::string> paths;
    for (const auto& [name, mountPoint] : mountPoints)
        paths.push_back(mountPoint);
    return paths;
}

// Puts back the items the restore step skipped because their volume was not
// mounted yet, now that the final remount may have mounted it; every item still
// off the drive, in the manifest's order.
std::vector<UnrestoredItem> restoreSkippedItems(StepContext& context, BackupService& backupService,
    const BackupRunRecords& runRecords, const std::map<std::string, std::string>& mountPoints)
{
    const RunValues& values = context.runValues();
    if (values.unrestoredItems.empty())
        return {};
    BackupManifest skipped = *values.backupManifest;
    skipped.items.clear();
    for (const auto& [item, reason] : values.unrestoredItems)
        if (reason == UnrestoredItem::Reason::volumeNotMounted)
            skipped.items.push_back(item);
    if (skipped.items.empty())
        return values.unrestoredItems;

    context.log("  Restoring " + std::to_string(skipped.items.size()) + " configuration item(s) after remount...");
    const std::vector<UnrestoredItem> stillSkipped = backupService.restore(skipped, mountPathsOf(mountPoints), writtenDrive(context));
    std::vector<UnrestoredItem> unrestored;
    for (const UnrestoredItem& earlier : values.unrestoredItems) {
        if (earlier.reason != UnrestoredItem::Reason::volumeNotMounted) {
            unrestored.push_back(earlier);
            continue;
        }
        if (const auto again = std::ranges::find(stillSkipped, earlier.item, &UnrestoredItem::item);
            again != stillSkipped.end())
            unrestored.push_back(*again);
    }
    if (unrestored.empty())
        recordConfigurationsRestored(context, runRecords, "  ");
    return unrestored;
}

std::string capacityLine(const std::string& name, const DiskService::VolumeCapacity& capacity)
{
    return "  " + name + ": " + gigabytesText(capacity.total) + "GB total, " + gigabytesText(capacity.available)
        + "GB free";
}

} // namespace

UpdateOrchestrator::StepBodies pipelineStepBodies(OrchestratorServices& services)
{
    OrchestratorServices* s = &services;
    return {
        .backup = [s](StepContext& context) { runBackupStep(context, s->backupService); },
        .validateDrive = [s](StepContext& context) { runValidateDriveStep(context, s->targetDriveSafety); },
        .download = [s](StepContext& context) { runDownloadStep(context, s->downloadService); },
        .verify = [s](StepContext& context) { runVerifyStep(context, s->downloadService, s->hashService); },
        .write = [s](StepContext& context) {
            runWriteStep(context, s->targetDriveSafety, s->imageRestoreService, s->backupRunRecords);
        },
        .expand = [s](StepContext& context) { runVerifyPartitionsStep(context, s->diskService); },
        .restore = [s](StepContext& context) { runRestoreStep(context, s->backupService, s->backupRunRecords); },
        .done = [s](StepContext& context) {
            runFinalizeStep(context, s->imageRestoreService, s->backupService, s->backupRunRecords, s->blessService,
                s->diskTools);
        },
    };
}

void runBackupStep(StepContext& context, BackupService& backupService)
{
    if (context.recoveryMode()) {
        context.log("⊘ Recovery mode — skipping backup (drive has no partitions)");
        context.markSkipped();
        return;
    }
    context.log("Starting backup...");
    BackupManifest manifest = backupService.backup(requireDrive(context));

    const auto backedUp = std::ranges::count(manifest.items, Status::backed_up, &BackupItem::status);
    context.log("✓ Backup: " + std::to_string(backedUp) + " items saved to: " + manifest.backupPath);

    // A configuration that is on the drive but was not saved would be lost by
    // the erase, so the run stops while the drive is still untouched.
    std::string failedItems;
    for (const BackupItem& item : manifest.items)
        if (item.status == Status::failed)
            failedItems += (failedItems.empty() ? "" : ", ") + item.volumeName + "/" + item.relativePath;
    context.runValues().backupManifest = std::move(manifest);
    if (!failedItems.empty())
        throw UpdateError::unknown("Could not back up " + failedItems + "; the drive was not erased.");
}

void runDownloadStep(StepContext& context, DownloadService& downloadService)
{
    RunValues& values = context.runValues();
    if (context.mode() == UpdateMode::offline) {
        const auto& chosen = context.offlineDMG();
        if (!chosen)
            throw UpdateError::dmgInvalid("none");
        values.image = ImageFile::open(*chosen);
        context.log("✓ Using offline DMG: " + chosen->filename().string());
        return;
    }

    const DownloadManifest manifest = downloadService.fetchManifest(context.stopToken());
    const QUrl source = manifest.downloadURL(context.mode());
    const std::filesystem::path destination = downloadService.cacheFileURL(source);
    const std::string fileName = destination.filename().string();

    if (auto cached = downloadService.cachedImage(manifest, context.mode(), context.stopToken())) {
        values.image = std::move(cached);
        context.log("✓ Using cached: " + fileName);
        return;
    }
    context.log("Downloading " + fileName + "...");
    values.image = downloadService.download(source, destination,
        [&context](double fraction) { context.reportProgress(fraction); }, context.stopToken());
    context.log("✓ Download complete");
}

void runVerifyStep(StepContext& context, DownloadService& downloadService, const HashService& hashService)
{
    const auto& image = context.runValues().image;
    if (context.mode() == UpdateMode::offline || !image) {
        context.log("⊘ Skipping hash verification (offline)");
        context.markSkipped();
        return;
    }
    const std::string expected = downloadService.fetchManifest(context.stopToken()).entry(context.mode()).sha256Hash;
    // Through the image's own opening: the write step hands the disk tools
    // this file, checked to be unchanged, whatever its path names by now.
    const std::string actual = hashService.hash(image->descriptor(), image->path(), HashService::Algorithm::sha256,
        [&context](double fraction) { context.reportProgress(fraction); }, context.stopToken());

    const auto lowercased = [](std::string text) {
        std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    if (lowercased(actual) != lowercased(expected))
        throw UpdateError::hashMismatch(expected, actual);
    context.log("✓ Hash verified: " + actual.substr(0, 16) + "...");
}

void runWriteStep(StepContext& context, const TargetDriveSafety& safety, ImageRestoreService& imageRestoreService,
    const BackupRunRecords& runRecords)
{
    const auto& image = context.runValues().image;
    if (!image)
        throw UpdateError::dmgInvalid("DMG path not set");
    const DriveInfo& drive = requireDrive(context);
    const std::string targetDisk = drive.physicalDiskNode;

    safety.verifyImageOffTarget(*image, targetDisk);
    safety.verifyTargetDiskSafety(targetDisk, stepLog(context));
    context.log("⚠️ STARTING WRITE — TARGET DRIVE WILL BE ERASED");
    context.log("Target: " + targetDisk + " (physical device)");

    RunValues& values = context.runValues();
    const ImageRestoreService::TargetEvents target{
        // As late as can be: a drive swapped in during the download has taken
        // the device names of the one backed up.
        .helperStarting =
            [&] {
                safety.verifyTargetIsDrive(drive, values.backupManifest);
                if (values.backupManifest)
                    runRecords.recordWriteBegun(*values.backupManifest);
            },
        .targetChanged = [&values] { values.driveChanged = true; },
    };
    try {
        values.restoreResult = imageRestoreService.restore(*image, targetDisk,
            [&context](const RestoreProgress& report) { context.reportRestoreProgress(report); }, context.stopToken(),
            target);
    } catch (...) {
        if (values.backupManifest && !values.driveChanged)
            withdrawWriteBegun(context, runRecords);
        throw;
    }
    // Without a serial number the written drive is told by its new volumes.
    values.writtenDrive = safety.driveAt(targetDisk);
    if (values.writtenDrive)
        values.writtenDrive->usbSerial = drive.usbSerial;
    context.log("✓ Disk image written successfully");
}

void runVerifyPartitionsStep(StepContext& context, DiskService& diskService)
{
    const auto& restoreResult = context.runValues().restoreResult;
    if (!restoreResult)
        return;
    for (const auto& [name, mountPoint] : restoreResult->mountPoints)
        context.log(capacityLine(name, diskService.volumeCapacity(mountPoint)));
    context.log("✓ Partitions verified");
}

void runRestoreStep(StepContext& context, BackupService& backupService, const BackupRunRecords& runRecords)
{
    RunValues& values = context.runValues();
    if (!values.restoreResult)
        throw UpdateError::unknown("Restore result not set");
    if (context.recoveryMode()) {
        context.log("⊘ Recovery mode — no backup to restore");
        return;
    }
    if (!values.backupManifest)
        return;
    values.unrestoredItems =
        backupService.restore(*values.backupManifest, mountPathsOf(values.restoreResult->mountPoints),
            writtenDrive(context));
    if (values.unrestoredItems.empty())
        recordConfigurationsRestored(context, runRecords, "");
    else
        context.log("⚠ " + std::to_string(values.unrestoredItems.size()) + " configuration item(s) not restored");
}

void runFinalizeStep(StepContext& context, ImageRestoreService& imageRestoreService, BackupService& backupService,
    const BackupRunRecords& runRecords, BlessService& blessService, const DiskTools& diskTools)
{
    if (!context.detectedDrive()) {
        context.log("✓ Update complete!");
        return;
    }
    const std::string targetDisk = context.detectedDrive()->physicalDiskNode;
    for (const char* verb : {"unmountDisk", "mountDisk"}) {
        try {
            diskTools.diskutil({verb, targetDisk});
        } catch (const std::exception&) {
            // A volume in use may refuse; the re-mount below still looks for every volume.
        }
    }
    context.log("  Volumes remounted via " + targetDisk);

    const auto& restoreResult = context.runValues().restoreResult;
    const std::string systemVolume(systemVolumeName);
    const bool systemVolumeWasMissing = !restoreResult || !restoreResult->mountPoints.contains(systemVolume);
    context.log("  Re-discovering volumes after remount...");

    const auto mountPoints = imageRestoreService.remountAPFSVolumes(targetDisk, context.stopToken());
    if (systemVolumeWasMissing) {
        if (const auto sonoma = mountPoints.find(systemVolume); sonoma != mountPoints.end())
            context.log("  ✓ SONOMA now available at " + sonoma->second);
        else
            context.log("  ⚠ SONOMA still not available after remount");
    }
    std::vector<UnrestoredItem> unrestored = restoreSkippedItems(context, backupService, runRecords, mountPoints);
    for (const auto& [name, mountPoint] : mountPoints)
        blessService.applyVolumeIcon(name, mountPoint);
    context.log("  ✓ Volume icons applied");
    for (const auto& [name, mountPoint] : mountPoints)
        diskTools.touch(mountPoint);
    // A configuration left only in the backup is the user's data off the
    // drive: the run must not end as a success.
    if (!unrestored.empty())
        throw UpdateError::restoreFailed(std::make_exception_ptr(UnrestoredConfigurationsError(std::move(unrestored))));
    context.log("✓ Update complete!");
}

} // namespace quarn::updater
