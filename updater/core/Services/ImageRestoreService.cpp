#include "updater/core/Services/ImageRestoreService.h"

#include "image-restore/Restore/ExitStatus.h"
#include "updater/core/Errors/ImageRestoreError.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view helperName = "HALVEX Image-Restore";
// What the helper writes to its standard error once its copy has ended well.
constexpr std::string_view successfulCopyLine = "Termination status: 0";

// The helper's own statuses for an end before its copy began: the command line
// rejected, an unmount failed, or administrator rights not obtained.
bool helperEndedBeforeCopy(std::int32_t status)
{
    using halvex::ExitStatus;
    for (const ExitStatus early : {ExitStatus::privilegedTaskNotStarted, ExitStatus::sourceUnmountFailed,
             ExitStatus::destinationUnmountFailed, ExitStatus::commandLineRejected})
        if (status == halvex::toInt(early))
            return true;
    return false;
}

// The text is exactly one floating-point number.
std::optional<double> number(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Unicode's space separators (general category Zs) and the tab, in UTF-8.
constexpr std::array<std::string_view, 18> spaceSeparatorsAndTab{
    "\t",      " ",        "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
    "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};

// `text` without space separators and tabs at either end; line breaks stay.
std::string_view trimmedOfSpaceSeparators(std::string_view text)
{
    const auto separatorAt = [&text](bool atStart) -> std::size_t {
        for (const std::string_view separator : spaceSeparatorsAndTab)
            if (atStart ? text.starts_with(separator) : text.ends_with(separator))
                return separator.size();
        return 0;
    };
    while (const std::size_t size = separatorAt(true))
        text.remove_prefix(size);
    while (const std::size_t size = separatorAt(false))
        text.remove_suffix(size);
    return text;
}

// The figure before the chunk's first "%": the last space-separated piece of
// what precedes it, trimmed.
std::optional<double> figureBeforePercentSign(std::string_view chunk)
{
    std::string_view text = trimmedOfSpaceSeparators(chunk.substr(0, chunk.find('%')));
    if (const auto space = text.rfind(' '); space != std::string_view::npos)
        text = text.substr(space + 1);
    return number(text);
}

// Every "Percentage: N" message of the chunk, in order.
std::vector<double> percentageMessages(std::string_view chunk)
{
    constexpr std::string_view marker = "Percentage: ";
    std::vector<double> figures;
    for (auto at = chunk.find(marker); at != std::string_view::npos; at = chunk.find(marker, at + 1)) {
        const std::string_view rest = chunk.substr(at + marker.size());
        if (const auto figure = number(rest.substr(0, rest.find_first_of(" \t\r\n"))))
            figures.push_back(*figure);
    }
    return figures;
}

} // namespace

std::optional<fs::path> RestoreHelperLocation::helperBundle() const
{
    const fs::path bundle = mainBundlePath / "Contents" / "Resources" / (std::string(helperName) + ".app");
    std::error_code error;
    if (fs::is_directory(bundle, error))
        return bundle;
    return std::nullopt;
}

fs::path RestoreHelperLocation::executable(const fs::path& helperBundle)
{
    return helperBundle / "Contents" / "MacOS" / helperName;
}

ImageRestoreService::ImageRestoreService(RestoreHelperLocation helper, FileManagerService fileManagerSvc,
    DiskTools diskTools, CancellableWait wait, LogFunction log)
    : helper_(std::move(helper)),
      fileManagerSvc_(fileManagerSvc),
      diskTools_(diskTools),
      imageAttach_(diskTools, fileManagerSvc),
      queries_(diskTools),
      wait_(std::move(wait)),
      log_(std::move(log)),
      remount_(log_, diskTools, wait_)
{
}

RestoreResult ImageRestoreService::restore(const ImageFile& dmg, const std::string& targetDisk,
    const Progress& progress, std::stop_token stopToken, const TargetEvents& target)
{
    std::scoped_lock lock(callMutex_);
    return restoreLocked(dmg, targetDisk, progress, std::move(stopToken), target);
}

RestoreResult ImageRestoreService::restoreLocked(const ImageFile& dmg, const std::string& targetDisk,
    const Progress& progress, std::stop_token stopToken, const TargetEvents& target)
{
    const auto report = [&progress](std::string stage, std::string text, double fraction) {
        if (progress)
            progress({std::move(stage), std::move(text), fraction});
    };

    // The tools take a path: each use is framed by checks that it leads to
    // the file the run opened (and verified), as it was then.
    const std::string path = dmg.path().string();
    report("verify", "Preparing source media...", 0.05);
    dmg.checkUnchanged();
    diskTools_.hdiutil({"verify", path});
    log("DMG verified: " + path);

    report("attach", "Mounting source media...", 0.10);
    dmg.checkUnchanged();
    const std::string imageMountPoint = imageAttach_.attachImage(path);
    log("DMG attached at: " + imageMountPoint);
    try {
        dmg.checkUnchanged();
        const std::string rawImage = imageAttach_.findRawImage(imageMountPoint);
        log("Found disk image: " + rawImage);

        report("write", "Writing image to target drive...", 0.2);
        runRestoreHelper(rawImage, targetDisk, progress, target);
        log("Image write complete");
    } catch (...) {
        // An image left attached would keep its file busy and show up as a
        // stray disk; the run's own failure is what the user needs to see.
        try {
            diskTools_.hdiutil({"detach", imageMountPoint, "-force"});
        } catch (const std::exception&) {
        }
        throw;
    }

    report("detach", "Unmounting source image...", 0.65);
    diskTools_.hdiutil({"detach", imageMountPoint, "-force"});

    report("repair", "Repairing disk...", 0.7);
    diskTools_.repairDisk(targetDisk);
    log("Disk repaired: " + targetDisk);

    report("resize", "Expanding data partition...", 0.8);
    growDataPartition(targetDisk);

    report("mount", "Mounting volumes...", 0.85);
    auto mountPoints = mountVolumes(targetDisk, std::move(stopToken));

    report("done", "Restore complete", 1.0);
    return {std::move(mountPoints), targetDisk};
}

void ImageRestoreService::growDataPartition(const std::string& targetDisk)
{
    const DataPartition partition = queries_.findDataPartition(targetDisk);
    if (partition.isAPFS) {
        log("Expanding APFS container: " + partition.identifier);
        diskTools_.diskutil({"apfs", "resizeContainer", partition.identifier, "0"});
    } else {
        log("Expanding HFS+ volume: " + partition.identifier);
        diskTools_.diskutil({"resizeVolume", partition.identifier, "R"});
    }
    log("Data partition expanded: " + partition.identifier);
}

std::map<std::string, std::string> ImageRestoreService::mountVolumes(const std::string& targetDisk,
    std::stop_token stopToken)
{
    diskTools_.diskutil({"mountDisk", targetDisk});
    auto mountPoints = queries_.mountPoints(targetDisk);
    const bool isAPFS = queries_.isAPFSDisk(targetDisk);
    const std::string systemVolume(systemVolumeName);

    if (isAPFS && !mountPoints.contains(systemVolume)) {
        for (int attempt = 1; attempt <= maximumMountAttempts; ++attempt) {
            log("Waiting for APFS volumes to mount (attempt " + std::to_string(attempt) + "/"
                + std::to_string(maximumMountAttempts) + ")...");
            wait_(mountAttemptDelay, stopToken);
            remount_.mountAPFSVolumes(targetDisk);
            mountPoints = queries_.mountPoints(targetDisk);
            if (mountPoints.contains(systemVolume))
                break;
        }
        if (!mountPoints.contains(systemVolume))
            log("⚠ APFS container not yet synthesized — will retry after final remount");
    }
    log("Volumes mounted: " + mountPointsDescription(mountPoints));
    return mountPoints;
}

std::map<std::string, std::string> ImageRestoreService::remountAPFSVolumes(const std::string& disk,
    std::stop_token stopToken)
{
    std::scoped_lock lock(callMutex_);
    return remount_.remountAPFSVolumes(disk, std::move(stopToken));
}

void ImageRestoreService::runRestoreHelper(const std::string& source, const std::string& target,
    const Progress& progress, const TargetEvents& events)
{
    const auto changed = [&events] {
        if (events.targetChanged)
            events.targetChanged();
    };
    const auto helperBundle = helper_.helperBundle();
    if (!helperBundle)
        throw ImageRestoreError::restoreToolNotFound();
    const std::string executable = RestoreHelperLocation::executable(*helperBundle).string();
    const std::string link = helper_.sourceLink.string();

    log("Using HALVEX Image-Restore: " + executable);
    log("Source: " + source);
    log("Target: " + target);

    removeSourceLink();
    fs::create_symlink(source, helper_.sourceLink);
    log("Created symlink: " + link + " → " + source);

    HelperProgressReader reader(progress);
    HelperTerminationReader termination;
    try {
        if (events.helperStarting)
            events.helperStarting();
        std::vector<int> inherited;
        if (helper_.instanceLockDescriptor >= 0)
            inherited.push_back(helper_.instanceLockDescriptor);
        updaterCommandRunner(std::move(inherited)).run(executable, {"--source", link, "--destination", target},
            std::nullopt, std::nullopt, {},
            [&reader](const std::string& chunk) { reader.handleHelperOutput(chunk); },
            [&termination](const std::string& chunk) { termination.handleStandardError(chunk); });
    } catch (const SysCmdError& error) {
        removeSourceLink();
        // Only a helper that ran has a status; whatever ended it, and however
        // far its copy got, the target may be erased unless it says otherwise.
        if (error.errorCase() == SysCmdError::Case::commandFailed) {
            if (helperEndedBeforeCopy(error.exitCode()))
                remountUnwrittenTarget(target);
            else
                changed();
        }
        throw;
    } catch (...) {
        // The write could not be recorded, or the helper could not be started.
        removeSourceLink();
        throw;
    }
    removeSourceLink();
    if (!termination.copyEndedWithSuccess()) {
        remountUnwrittenTarget(target);
        throw ImageRestoreError::restoreFailed(0, std::string(helperName) + " ended without copying the image");
    }
    log("Image-Restore completed");
    changed();
}

// The helper unmounts the whole target before it asks for rights; left so, the
// intact drive would look blank to the next start-up check. The helper's error
// is what the run reports, so a failed remount is only logged.
void ImageRestoreService::remountUnwrittenTarget(const std::string& target) const
{
    try {
        diskTools_.diskutil({"mountDisk", target});
        log("Nothing was written; volumes remounted via " + target);
    } catch (const std::exception& error) {
        log_("⚠ Nothing was written, but " + target + " could not be remounted: " + error.what(),
            QLogger::LogLevel::warning);
    }
}

void ImageRestoreService::log(std::string message) const
{
    log_(std::move(message), QLogger::LogLevel::info);
}

void ImageRestoreService::removeSourceLink() const
{
    std::error_code ignored;
    fs::remove(helper_.sourceLink, ignored);
}

HelperProgressReader::HelperProgressReader(ImageRestoreService::Progress progress)
    : progress_(std::move(progress))
{
}

void HelperProgressReader::handleHelperOutput(const std::string& chunk)
{
    if (chunk.find('%') != std::string::npos) {
        if (const auto figure = figureBeforePercentSign(chunk))
            accept(*figure);
        return;
    }
    for (const double figure : percentageMessages(chunk))
        accept(figure);
}

void HelperProgressReader::accept(double percentage)
{
    // The whole part is shown as a 64-bit integer; a figure beyond that is no
    // percentage any copy reports.
    constexpr double integerLimit = 9.2e18;
    if (!std::isfinite(percentage) || std::fabs(percentage) >= integerLimit)
        return;
    const double fraction = percentage / 100 * 0.4 + 0.2;
    // Compared, stored and reported under one lock, so the reports of the two
    // output threads keep the order of their fractions.
    std::scoped_lock lock(mutex_);
    if (!(lastReportedFraction_ < fraction))
        return;
    lastReportedFraction_ = fraction;
    if (progress_)
        progress_({"write", "Writing: " + std::to_string(static_cast<std::int64_t>(percentage)) + "%", fraction});
}

void HelperTerminationReader::handleStandardError(std::string_view chunk)
{
    for (auto lineBreak = chunk.find('\n'); lineBreak != std::string_view::npos; lineBreak = chunk.find('\n')) {
        keepLineEnd(chunk.substr(0, lineBreak));
        if (lineEnd_.ends_with(successfulCopyLine))
            copyEndedWithSuccess_ = true;
        lineEnd_.clear();
        chunk.remove_prefix(lineBreak + 1);
    }
    keepLineEnd(chunk);
}

bool HelperTerminationReader::copyEndedWithSuccess() const
{
    return copyEndedWithSuccess_ || lineEnd_.ends_with(successfulCopyLine);
}

void HelperTerminationReader::keepLineEnd(std::string_view text)
{
    lineEnd_ += text;
    if (lineEnd_.size() > successfulCopyLine.size())
        lineEnd_.erase(0, lineEnd_.size() - successfulCopyLine.size());
}

std::string mountPointsDescription(const std::map<std::string, std::string>& mountPoints)
{
    if (mountPoints.empty())
        return "[:]";
    std::string text = "[";
    for (const auto& [name, mountPoint] : mountPoints) {
        if (text.size() > 1)
            text += ", ";
        text += "\"" + name + "\": \"" + mountPoint + "\"";
    }
    return text + "]";
}

} // namespace quarn::updater
