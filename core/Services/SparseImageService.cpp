/*
 * Turns a set of sources into a disk image by running hdiutil and cp as shell commands, one after
 * the other, on a background thread. The sources are staged in an export folder, and the size of
 * the staged copy sets the image's capacity; the image is then created, attached, filled and
 * detached. A Run value carries the paths, the password and the current mount point from step to
 * step, so that a step ending with a failing status can be undone from what it holds.
 */
#include "core/Services/SparseImageService.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/QLogger.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace quarn {
namespace {

constexpr std::uint64_t oneGibibyte = 1073741824;

std::string quoted(const fs::path& path)
{
    return shellSingleQuoted(path.string());
}

} // namespace

SparseImageService::SparseImageService(FileManagerService fileManager, DiskImageToolPaths tools)
    : export_(std::move(fileManager), std::move(tools), "SparseImage Service --> ", "SparseImageService")
{
}

// Walks with its own list of pending folders instead of recursion, so deep trees cost no stack.
// lstat looks at a link itself, so links add nothing and are not followed, which also rules out
// loops.
std::uint64_t SparseImageService::copiedBytes(const fs::path& folder)
{
    const auto skip = [](const fs::path& item, const std::error_code& error) {
        QLogger::log("Skipping unreadable file: " + item.string() + ", error: " + error.message(),
                     QLogger::LogLevel::warning);
    };
    std::uint64_t total = 0;
    std::vector<fs::path> folders{folder};
    while (!folders.empty()) {
        const fs::path current = std::move(folders.back());
        folders.pop_back();
        std::error_code error;
        fs::directory_iterator items(current, error);
        // A failed open or step ends this folder's loop and is logged below it; what was counted
        // so far stays in the total.
        for (const fs::directory_iterator end; !error && items != end; items.increment(error)) {
            const fs::path& item = items->path();
            struct stat status {};
            if (::lstat(item.c_str(), &status) != 0) {
                skip(item, std::error_code(errno, std::generic_category()));
                continue;
            }
            if (S_ISDIR(status.st_mode))
                folders.push_back(item);
            else if (S_ISREG(status.st_mode))
                total += std::max(static_cast<std::uint64_t>(status.st_size),
                                  static_cast<std::uint64_t>(status.st_blocks) * 512);
        }
        if (error)
            skip(current, error);
    }
    return total;
}

std::string SparseImageService::sizeText(std::uint64_t bytes)
{
    // Adding one GiB less a byte before the division rounds up. 0 bytes give "1g", 1 byte gives
    // "2g", exactly one GiB still gives "2g", and one byte more gives "3g".
    return std::to_string((bytes + oneGibibyte + oneGibibyte - 1) / oneGibibyte) + "g";
}

fs::path SparseImageService::mountPointFromAttachOutput(const std::string& output)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // A line with the tab-separated fields /dev/disk4s1, Apple_HFS and /Volumes/Case A yields
        // /Volumes/Case A, its inner blank kept. A line whose last field is empty names no mount
        // point and is passed over.
        const auto lastTab = line.rfind('\t');
        if (lastTab == std::string::npos)
            continue;
        const std::string field = trimmed(line.substr(lastTab + 1));
        if (!field.empty() && field.front() == '/')
            return field;
    }
    return {};
}

std::future<DiskImageServiceType::ImagingResult> SparseImageService::executeImaging(
    std::vector<fs::path> sources, std::string imageName, fs::path destination, fs::path root,
    std::optional<std::string> sudoPassword)
{
    // An error thrown by exportImage is kept in the future and comes out of get().
    return std::async(std::launch::async,
                      [this, sources = std::move(sources), imageName = std::move(imageName),
                       destination = std::move(destination), root = std::move(root),
                       sudoPassword = std::move(sudoPassword)] {
                          return exportImage(sources, imageName, destination, root, sudoPassword);
                      });
}

DiskImageServiceType::ImagingResult SparseImageService::exportImage(const std::vector<fs::path>& sources,
                                                                    const std::string& imageName,
                                                                    const fs::path& destination, const fs::path& root,
                                                                    const std::optional<std::string>& sudoPassword)
{
    // Comes before anything is written to disk, as the name becomes both a file name and the
    // volume name.
    export_.checkImageName(imageName);
    Run run;
    run.exportDir = createExportDirectoryURL(destination);
    run.stagingDir = export_.stage(sources, run.exportDir, root);
    run.sparseURL = run.exportDir / (imageName + ".sparseimage");
    run.sudoPassword = sudoPassword;
    const std::string hdiutil = quoted(export_.tools().hdiutil);

    // Measured on the staged copy, since that is what cp puts into the volume.
    const std::string size = sizeText(copiedBytes(run.stagingDir));
    export_.log("SparseImage Service --> Building create command");
    const std::string create = hdiutil + " create -size " + shellSingleQuoted(size) + " -type SPARSE -volname "
        + shellSingleQuoted(imageName) + " " + quoted(run.sparseURL);
    export_.log("SparseImage Service --> Running Create command");
    runCommand(create, run);
    export_.log("SparseImage Service --> Create Successful");

    export_.log("SparseImage Service --> Building Mount command");
    const std::string attach = hdiutil + " attach " + quoted(run.sparseURL);
    export_.log("SparseImage Service --> Running Mount command");
    const fs::path mountPoint = mountPointFromAttachOutput(runCommand(attach, run));
    // The copy runs as administrator: it goes only into a volume of the
    // volumes folder that this attach reported.
    const fs::path volumesFolder = fs::weakly_canonical(export_.tools().volumesFolder);
    // Both sides are resolved first, so links in either path don't spoil the comparison. The
    // volume must lie directly in the folder: with /Volumes, /Volumes/Case passes and /Volumes/a/b
    // does not.
    if (mountPoint.empty() || fs::weakly_canonical(mountPoint).parent_path() != volumesFolder) {
        // Whatever it did attach is ours to detach.
        run.mountPoint = mountPoint;
        // The attach command itself ended with 0, so runCommand has cleaned up nothing yet.
        cleanupOnFailure(run);
        throw export_.error(ENOENT, "SparseImageService --> The attached volume was not found in "
                                        + volumesFolder.string());
    }
    run.mountPoint = mountPoint;
    export_.log("SparseImage Service --> Mount Successful");

    export_.log("SparseImage Service --> Building Copy-To-Volume command");
    // "/." copies the folder's contents whole, hidden items at its top included.
    const std::string copy = "cp -R " + quoted(run.stagingDir) + "/. " + quoted(run.mountPoint);
    export_.log("SparseImage Service --> Running Copy-To-Volume command");
    runCommand(copy, run);
    export_.log("SparseImage Service --> Copy-To-Volume Successful");

    export_.log("SparseImage Service --> Building Unmount command");
    const std::string detach = detachCommand(run.mountPoint);
    export_.log("SparseImage Service --> Running Unmount command");
    runCommand(detach, run);
    // Cleared only after a detach that worked. When it fails, the cleanup in runCommand still
    // finds the mount point and tries once more.
    run.mountPoint.clear();
    export_.log("SparseImage Service --> Unmount Successful");

    export_.log("SparseImage Service --> Removing Staging Dir");
    // The image is complete and detached by now, so a staging folder that can't be removed is
    // logged and doesn't fail the export.
    try {
        export_.removeInside(run.stagingDir, run.exportDir);
    } catch (const std::exception& error) {
        export_.logError(std::string("SparseImage Service --> Error removing staging directory: ") + error.what());
    }
    export_.log("SparseImage Service --> Returning Sparse URL");
    return {run.exportDir, run.sparseURL};
}

std::string SparseImageService::detachCommand(const fs::path& mountPoint) const
{
    return quoted(export_.tools().hdiutil) + " detach " + quoted(mountPoint) + " -force";
}

std::string SparseImageService::runCommand(const std::string& command, Run& run)
{
    DiskImageExport::CommandResult result;
    try {
        result = export_.run(command, run.sudoPassword);
    } catch (const std::system_error& error) {
        export_.logError(std::string("SparseImageService --> Launch error: ") + error.what());
        throw;
    }
    const std::string status = std::to_string(result.exitStatus);
    if (result.exitStatus == 0) {
        export_.log("SparseImageService --> Success with exit code " + status);
        return std::move(result.standardOutput);
    }
    cleanupOnFailure(run);
    throw export_.error(result.exitStatus, "SparseImageService --> Process failed with code " + status);
}

// Detaches before deleting, because the image file backs the attached volume. Exceptions end in
// the log, so the caller sees the error of the failed step and not one from here; the first
// exception also ends the remaining steps.
void SparseImageService::cleanupOnFailure(Run& run)
{
    export_.log("SparseImage Service --> Starting Cleanup After Failure");
    try {
        if (!run.mountPoint.empty() && export_.fileManager().exists(run.mountPoint)) {
            // As the user, never with the password; its status is not looked at.
            export_.runAside(detachCommand(run.mountPoint));
            export_.log("SparseImage Service --> Unmounted " + run.mountPoint.string());
            run.mountPoint.clear();
        }
        if (export_.fileManager().exists(run.stagingDir)) {
            export_.removeInside(run.stagingDir, run.exportDir);
            export_.log("SparseImage Service --> Removed staging directory after failure");
        }
        if (export_.fileManager().exists(run.sparseURL)) {
            export_.removeInside(run.sparseURL, run.exportDir);
            export_.log("SparseImage Service --> Removed sparse image after failure");
        }
    } catch (const std::exception& error) {
        export_.logError(std::string("SparseImage Service --> Cleanup failed: ") + error.what());
    }
    export_.log("SparseImage Service --> Finished Cleanup After Failure");
}

void SparseImageService::terminateImaging(std::function<void()> onTermination)
{
    // Can run while an export is under way on its own thread, so it goes through export_ and
    // touches no Run.
    export_.terminate(onTermination);
}

} // namespace quarn
