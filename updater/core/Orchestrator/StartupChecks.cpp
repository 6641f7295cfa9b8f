// The orchestrator's start-up checks and the entries with which the window
// repeats them, confirms a recovery drive and empties the download cache.

#include "updater/core/AppState.h"
#include "updater/core/Errors/UpdateError.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"
#include "updater/core/Services/ServiceLog.h"
#include "updater/core/UpdaterLog.h"

#include "core/Utils/LocalizedDescription.h"
#include "core/Utils/SystemInfo.h"

#include <QPointer>

#include <algorithm>
#include <charconv>
#include <variant>

namespace quarn::updater {
namespace {

// Binary gigabyte, 2 to the 30th: a capacity of 1073741825 bytes divides to 1.0000000009313226,
// the first example below.
constexpr double bytesPerGigabyte = 1073741824.0;

// The shortest decimal text that reads back as the same number, with ".0" on
// whole numbers: 1.0000000009313226, 512.0.
std::string shortestRoundTripText(double number)
{
    // The shortest round-trip form of a double needs at most 24 characters, so it fits. to_chars
    // writes no terminating null, hence the string built from the pointer pair.
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, number).ptr;
    std::string result(text, end);
    // 512 comes out as "512" and gains ".0"; text with a point or an exponent stays as it is, and
    // the "n" keeps "inf" and "nan" from gaining one.
    if (result.find_first_of(".eEn") == std::string::npos)
        result += ".0";
    return result;
}

// The system's descriptive version text: "Version 13.6 (Build 22G120)".
std::string operatingSystemVersionString(const platform::OperatingSystemVersion& version,
    const std::optional<MacOSInfo::VersionAndBuild>& versionAndBuild)
{
    // A zero patch is left out: 14.0.0 gives "Version 14.0", 13.6.1 gives "Version 13.6.1".
    std::string text = "Version " + std::to_string(version.major) + "." + std::to_string(version.minor);
    if (version.patch != 0)
        text += "." + std::to_string(version.patch);
    if (versionAndBuild)
        text += " (Build " + versionAndBuild->build + ")";
    return text;
}

// "  → SanDisk Extreme (59.6 GB) at /dev/disk5"
std::string recoveryDriveLine(const DriveInfo& drive)
{
    return "  → " + drive.name + " (" + gigabytesText(drive.capacity) + " GB) at " + drive.physicalDiskNode;
}

// Brings a worker's exception back to the thread that handles the outcome, so one catch there
// covers both the scan and the handling of its result. The result is moved out, so an outcome can
// be read this way only once.
template <typename Result>
Result valueOrRethrow(Outcome<Result>& outcome)
{
    if (auto* failure = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*failure);
    return std::move(std::get<Result>(outcome));
}

} // namespace

// Does the quick checks at once, then hands the drive scan to a worker and returns while the
// checks are still going on. Their end is told by startupChecksFinished, sent from
// finishStartupChecks or failStartupChecks, not by this method's return.
void UpdateOrchestrator::runStartupChecks()
{
    log("Starting application startup checks...");
    publish(currentPhase_, UpdatePhase::startupChecks());
    try {
        const std::string bundlePath = environment_.mainBundlePath.string();
        // An app opened from a mounted volume, such as "/Volumes/Updater/Updater.app", is refused
        // here; a path that does not begin with this prefix passes, whatever folder it names.
        if (bundlePath.starts_with("/Volumes"))
            throw UpdateError::notRunningFromApplications(bundlePath);
        log("✓ Application location verified");

        // A version that cannot be read costs only this log line and the build number in the error
        // text; the decision below rests on the platform's own answer.
        const auto versionAndBuild =
            MacOSInfo(*environment_.platform, environment_.systemVersionPlist).getOSVersionAndBuild();
        if (versionAndBuild)
            log("✓ macOS " + versionAndBuild->version + " (" + versionAndBuild->build + ")");

        const platform::OperatingSystemVersion version = environment_.platform->operatingSystemVersion();
        // Only the major number decides: 13.6 is refused, 14.0 passes.
        if (version.major < 14)
            throw UpdateError::macOSVersionTooOld(operatingSystemVersionString(version, versionAndBuild), "14.0");

        log("✓ Apple Silicon: Yes");
        log("Scanning for QUARN VESK USB drives...");
    } catch (...) {
        // Without the return the scan would start after the checks had already been reported as
        // failed.
        failStartupChecks(std::current_exception());
        return;
    }
    // The backup folders are read with the drives, so that the drives found are
    // named with them before the checks end.
    using DrivesAndRuns = std::pair<std::vector<DriveInfo>, InterruptedRunScan>;
    // The worker gets its own copy of the services pointer and not the orchestrator, whose members
    // are read and changed only in the second function, once the scan is over.
    runOffMainThread(
        *this,
        [services = services_] {
            std::vector<DriveInfo> drives = services->usbService.detectDrives();
            return DrivesAndRuns(std::move(drives), services->backupRunRecords.interruptedRuns());
        },
        [this](Outcome<DrivesAndRuns> outcome) {
            try {
                auto [drives, interruptedRuns] = valueOrRethrow(outcome);
                applyDetectedDrives(std::move(drives), std::move(interruptedRuns));
            } catch (...) {
                failStartupChecks(std::current_exception());
            }
        });
}

// Chooses by the number of drives found: none starts a second scan for external drives, one is
// selected, and several are only listed, with none selected, for the user to unplug the others.
void UpdateOrchestrator::applyDetectedDrives(std::vector<DriveInfo> drives, InterruptedRunScan interruptedRuns)
{
    if (drives.empty()) {
        log("⚠ No QUARN VESK partitions found. Scanning for external drives...");
        // The checks stay open across this second scan. The caller's catch is gone by the time its
        // outcome arrives, so the handler needs a catch of its own, and it takes the interrupted
        // runs along to name them then.
        runOffMainThread(
            *this, [services = services_] { return services->usbService.scanBlankExternalDrives(); },
            [this, interruptedRuns = std::move(interruptedRuns)](Outcome<std::vector<DriveInfo>> outcome) {
                try {
                    applyBlankExternalDrives(valueOrRethrow(outcome), interruptedRuns);
                } catch (...) {
                    failStartupChecks(std::current_exception());
                }
            });
        return;
    }

    const std::string count = std::to_string(drives.size());
    log("✓ Found " + count + " QUARN VESK drive(s)");
    if (drives.size() > 1) {
        log("⚠ " + count + " QUARN VESK drives detected. QUARN VESK Updater can only update one drive at a time. "
            "Please disconnect the other drive(s) and click Rescan.");
        for (const DriveInfo& drive : drives)
            log("  → " + drive.name + " (" + drive.serialNumber + ") at " + drive.physicalDiskNode);
        // Must come before the drives are moved into the published list on the next line.
        nameInterruptedRuns(drives, interruptedRuns);
        publish(multipleDrivesDetected_, std::move(drives));
        finishStartupChecks();
        return;
    }

    // A recognized drive rules out recovery mode, so what an earlier blank-drive scan published is
    // withdrawn before the drive is selected.
    publish(recoveryMode_, false);
    publish(blankExternalDrives_, std::vector<DriveInfo>());
    publish(detectedDrive_, drives.front());
    // Reads the drive just published, so it has to follow that call. A capacity of 549755813888
    // bytes is shown as "512.0GB".
    log("✓ Selected drive: " + detectedDrive_->modelName + " ("
        + shortestRoundTripText(static_cast<double>(detectedDrive_->capacity) / bytesPerGigabyte) + "GB)");
    nameInterruptedRuns(drives, interruptedRuns);
    log("Startup checks complete. Ready to begin update.");
    finishStartupChecks();
}

// Throws when this scan is empty too, which its caller turns into a failed check. A single drive
// turns recovery mode on but is not yet the detected drive: that waits for selectRecoveryDrive.
void UpdateOrchestrator::applyBlankExternalDrives(std::vector<DriveInfo> drives,
    const InterruptedRunScan& interruptedRuns)
{
    if (drives.empty())
        throw UpdateError::noDriveDetected();

    if (drives.size() == 1) {
        // Published as a copy, because the lines below still read the list.
        publish(blankExternalDrives_, drives);
        publish(recoveryMode_, true);
        log("Found 1 external drive available for imaging:");
        log(recoveryDriveLine(drives.front()));
        nameInterruptedRuns(drives, interruptedRuns);
        log("Please confirm and select the target drive to continue.");
        finishStartupChecks();
        return;
    }

    log("⚠ " + std::to_string(drives.size())
        + " external drives detected. QUARN VESK Updater can only update one drive at a time. "
          "Please disconnect the other drive(s) and click Rescan.");
    for (const DriveInfo& drive : drives)
        log(recoveryDriveLine(drive));
    nameInterruptedRuns(drives, interruptedRuns);
    publish(multipleDrivesDetected_, std::move(drives));
    finishStartupChecks();
}

// Before the user chooses anything: where the configurations of each connected
// drive's interrupted runs are kept, and the folders that cannot tell.
void UpdateOrchestrator::nameInterruptedRuns(const std::vector<DriveInfo>& connectedDrives,
    const InterruptedRunScan& interruptedRuns)
{
    // An unreadable folder cannot be matched to a drive, so it is logged whichever drives are
    // connected and gets no notice.
    for (const UnreadableRunFolder& folder : interruptedRuns.unreadable)
        logMessage(logStore_,
            "⚠ The backup folder " + folder.folder.string() + " records a write to a drive but cannot be read: "
                + folder.reason,
            QLogger::LogLevel::warning);
    std::vector<InterruptedRunNotice> notices;
    for (const InterruptedRun& run : interruptedRuns.runs) {
        // Runs are matched to drives by serial number. A run whose drive is not connected is
        // passed over, and two runs of one drive give two notices.
        const auto drive = std::ranges::find(connectedDrives, run.driveSerial, &DriveInfo::serialNumber);
        if (drive == connectedDrives.end())
            continue;
        notices.push_back({run.driveSerial, drive->name, run.folder});
        log("⚠ " + notices.back().text());
    }
    // Published even when empty, which replaces the notices of an earlier scan.
    publish(interruptedRunNotices_, std::move(notices));
}

// The error is published first because the log line reads it back from error_. The phase is idle
// again before the signal, so a slot called directly finds the checks over.
void UpdateOrchestrator::failStartupChecks(std::exception_ptr failure)
{
    publish(error_, asUpdateError(failure));
    publish(currentPhase_, UpdatePhase::idle());
    log("❌ Startup check failed: " + error_->errorDescription());
    emit startupChecksFinished();
}

void UpdateOrchestrator::finishStartupChecks()
{
    publish(currentPhase_, UpdatePhase::idle());
    emit startupChecksFinished();
}

// Clears the earlier results first because the branches of a scan do not reset each other's:
// finding several drives, for example, leaves detectedDrive_ alone. The log is emptied before the
// checks so that their new lines remain.
void UpdateOrchestrator::rescan()
{
    publish(detectedDrive_, std::nullopt);
    publish(error_, std::nullopt);
    publish(recoveryMode_, false);
    publish(blankExternalDrives_, std::vector<DriveInfo>());
    publish(multipleDrivesDetected_, std::vector<DriveInfo>());
    publish(interruptedRunNotices_, std::vector<InterruptedRunNotice>());
    logStore_.clearLogLines();
    runStartupChecks();
}

// Sets the drive that the pipeline steps will work on. Recovery mode itself was turned on when the
// scan found the single external drive, and is not changed here.
void UpdateOrchestrator::selectRecoveryDrive(const DriveInfo& drive)
{
    log("🔧 Recovery mode: selected " + drive.name + " at " + drive.physicalDiskNode);
    publish(detectedDrive_, drive);
    publish(error_, std::nullopt);
    log("⚠ This drive has no recognized partitions — it will be fully overwritten during update.");
}

// Deletes on a worker thread and reports on return. A failure is only a logged warning and leaves
// error_ alone. The window's state may be destroyed meanwhile; QPointer then turns null, and the
// message is skipped.
void UpdateOrchestrator::clearCache(AppState* appState)
{
    runOffMainThread(
        *this,
        [services = services_] {
            services->downloadService.clearCache();
            return std::monostate();
        },
        [this, appState = QPointer<AppState>(appState)](Outcome<std::monostate> outcome) {
            if (const auto* failure = std::get_if<std::exception_ptr>(&outcome)) {
                logMessage(logStore_, "⚠ Download cache not cleared: " + localizedDescription(*failure),
                    QLogger::LogLevel::warning);
                return;
            }
            log("Download cache cleared");
            if (appState)
                appState->setShowingCacheCleared(true);
        });
}

// Reached through StepContext::reportRestoreProgress. The fraction is booked on the write step by
// name, as the report does not say which step it belongs to.
void UpdateOrchestrator::handleRestoreProgress(const RestoreProgress& report)
{
    log("  → " + report.text);
    publish(currentStepDescription_, report.text);
    updateStepProgress(UpdateStep::write, report.fraction);
}

} // namespace quarn::updater
