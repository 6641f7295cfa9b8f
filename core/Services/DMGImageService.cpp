/*
 * Packs case files into one compressed disk image by staging them in a folder and letting hdiutil
 * build the image from it. The work runs on its own thread in a fixed order: check the name, make
 * the export directory, stage, build the shell command, run it, remove the staging folder. The
 * DiskImageExport member carries out and logs the shared steps, and terminating goes through that
 * same object. A nonzero exit status leads to a cleanup and an error, a zero one to the pair of
 * export directory and image path.
 */
#include "core/Services/DMGImageService.h"

#include "core/Extensions/StringExtensions.h"

#include <iostream>

namespace fs = std::filesystem;

namespace quarn {

DMGImageService::DMGImageService(FileManagerService fileManager, DiskImageToolPaths tools)
    : export_(std::move(fileManager), std::move(tools), "DMG Service --> ", "DMG Service")
{
}

std::future<DiskImageServiceType::ImagingResult> DMGImageService::executeImaging(
    std::vector<fs::path> sources, std::string imageName, fs::path destination, fs::path root,
    std::optional<std::string>)
{
    // The task keeps a bare this, so the service object must live until the future is ready.
    return std::async(std::launch::async, [this, sources = std::move(sources), imageName = std::move(imageName),
                                           destination = std::move(destination), root = std::move(root)] {
        return exportImage(sources, imageName, destination, root);
    });
}

DiskImageServiceType::ImagingResult DMGImageService::exportImage(const std::vector<fs::path>& sources,
                                                                 const std::string& imageName,
                                                                 const fs::path& destination, const fs::path& root)
{
    // The name is checked before a directory is made, because it becomes both the volume name and
    // the file name of the image.
    export_.checkImageName(imageName);
    const fs::path exportDir = createExportDirectoryURL(destination);
    const fs::path stagingDir = export_.stage(sources, exportDir, root);
    const fs::path dmgURL = exportDir / (imageName + ".dmg");

    export_.log("DMG Service --> Building DMG command");
    const std::string command = buildCommand(imageName, stagingDir, dmgURL);
    export_.log("DMG Service --> Running Command");
    runCommand(command, exportDir, dmgURL, stagingDir);

    export_.log("DMG Service --> Removing Staging Dir");
    // The image is finished at this point, so a staging folder that cannot be removed is logged
    // and the export still succeeds.
    try {
        export_.removeInside(stagingDir, exportDir);
    } catch (const std::exception& error) {
        export_.logError(std::string("Error removing staging directory: ") + error.what());
    }
    export_.log("DMG Service --> Returning DMG URL");
    return {exportDir, dmgURL};
}

std::string DMGImageService::buildCommand(const std::string& dmgName, const fs::path& stagingDir,
                                          const fs::path& destination) const
{
    // The command is one string for a shell, so each path and name is quoted as a single word: the
    // name Case 7 gives -volname 'Case 7'. The -ov flag lets hdiutil replace an image already at
    // the destination.
    return shellSingleQuoted(export_.tools().hdiutil.string()) + " create -volname " + shellSingleQuoted(dmgName)
        + " -srcfolder " + shellSingleQuoted(stagingDir.string()) + " -ov -format UDZO "
        + shellSingleQuoted(destination.string());
}

void DMGImageService::runCommand(const std::string& command, const fs::path& exportDir, const fs::path& dmgURL,
                                 const fs::path& stagingDir)
{
    DiskImageExport::CommandResult result;
    try {
        result = export_.run(command, std::nullopt, [this] { export_.log("DMG Service --> Launcing Process"); });
    } catch (const std::system_error& error) {
        export_.log(std::string("\n Error: ") + error.what());
        throw;
    }
    const std::string status = std::to_string(result.exitStatus);
    if (result.exitStatus == 0) {
        export_.log("DMG Service --> Successfully finished with code: " + status);
        return;
    }
    // The cleanup runs before the throw, so it has been tried by the time the caller sees the
    // error.
    cleanupOnFailure(exportDir, dmgURL, stagingDir);
    std::cout << "DMG Service --> Process failed (exit code: " << status << ")" << std::endl;
    throw export_.error(result.exitStatus, "DMG Service --> Process exited with code " + status);
}

// Errors in here are logged and swallowed, so the exit status that runCommand throws next stays
// the error the caller gets.
void DMGImageService::cleanupOnFailure(const fs::path& exportDir, const fs::path& dmgURL, const fs::path& stagingDir)
{
    try {
        if (export_.fileManager().exists(stagingDir)) {
            export_.removeInside(stagingDir, exportDir);
            export_.log("DMG Service --> Removed staging directory after failure");
        }
        export_.removeInside(dmgURL, exportDir);
    } catch (const std::exception& error) {
        export_.logError(std::string("DMG Service --> Cleanup failed: ") + error.what());
    }
}

void DMGImageService::terminateImaging(std::function<void()> onTermination)
{
    export_.terminate(onTermination);
}

} // namespace quarn
