/*
 * Prepares files for a disk image and runs the shell command lines that work on them. stage()
 * copies sources from below a root folder into a new folder inside the export folder, keeping
 * their relative paths, and removes that folder again if a copy fails. run() and runAside() share
 * execute(), which launches bash, through sudo when a password is given, and collects its output.
 * Only run() records its process in process_, guarded by mutex_, so that terminate() can stop it
 * from another thread. removeInside() deletes nothing that is not strictly below the export
 * folder.
 */
#include "core/Services/DiskImageExport.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Models/UUID.h"
#include "core/Utils/QLogger.h"

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace quarn {
namespace {

// Asked of the path as given, before it is normalised: folding "link/.." as text would lose the
// fact that the link may lead elsewhere.
bool hasParentReference(const fs::path& path)
{
    for (const auto& component : path)
        if (component == "..")
            return true;
    return false;
}

// The path without a trailing separator, so that its last component is its name.
fs::path withoutTrailingSeparator(fs::path path)
{
    // Normalising "/a/b/" leaves the trailing separator and so an empty file name; the parent path
    // is then "/a/b". The root itself is kept as it is.
    path = path.lexically_normal();
    if (!path.has_filename() && path.has_parent_path() && path != path.root_path())
        path = path.parent_path();
    return path;
}

// True when `path` lies strictly below `folder` (both absolute and normal).
bool liesBelow(const fs::path& path, const fs::path& folder)
{
    // Below "/a/b", "/a/b/c" gives "c". The folder itself gives ".", and a sibling "/a/x" gives
    // "../x", so both are refused. Whole components are compared, so a name such as "..x" still
    // counts as below.
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

} // namespace

DiskImageExport::DiskImageExport(FileManagerService fileManager, DiskImageToolPaths tools, std::string logPrefix,
                                 std::string errorDomain)
    : fileManager_(std::move(fileManager)), tools_(std::move(tools)), logPrefix_(std::move(logPrefix)),
      errorDomain_(std::move(errorDomain))
{
}

// Adds no prefix; a caller that wants logPrefix_ puts it in front of the message.
void DiskImageExport::log(const std::string& message) const
{
    QLogger::log(message, QLogger::LogLevel::info);
}

void DiskImageExport::logError(const std::string& message) const
{
    QLogger::log(message, QLogger::LogLevel::error);
}

// Only builds the error; the caller throws it.
FileServiceError DiskImageExport::error(int code, const std::string& description) const
{
    return FileServiceError(errorDomain_, code, description);
}

// The name must stay a single component: a slash would make it a path, and a zero byte would end
// it early in system calls.
void DiskImageExport::checkImageName(const std::string& imageName) const
{
    if (imageName.empty() || imageName == "." || imageName == ".." || imageName.find('/') != std::string::npos
        || imageName.find('\0') != std::string::npos)
        throw error(EINVAL, logPrefix_ + "Refused image name \"" + imageName + "\": it must be one file name");
}

fs::path DiskImageExport::stage(const std::vector<fs::path>& sources, const fs::path& exportDir,
                                const fs::path& root) const
{
    // Every source is checked before anything is made. Its folder is resolved
    // (links and all) and must lie below the resolved root; its own name is
    // kept, so a link is staged as the link it is.
    const fs::path resolvedRoot = fs::canonical(root);
    std::vector<std::pair<fs::path, fs::path>> copies; // source, path below the staging folder
    for (const auto& source : sources) {
        const fs::path given = withoutTrailingSeparator(fs::absolute(source));
        fs::path resolved;
        // resolved stays empty for a source with ".." or without a name of its own, such as "/",
        // and is then refused below. canonical() throws if the parent folder does not exist.
        if (!hasParentReference(source) && given.has_parent_path() && given.has_filename())
            resolved = fs::canonical(given.parent_path()) / given.filename();
        if (resolved.empty() || !liesBelow(resolved, resolvedRoot))
            throw error(EINVAL, logPrefix_ + "Refused to stage " + source.string() + ": it does not lie below "
                                    + root.string());
        // With root "/data", the source "/data/cases/7/a.db" is staged as "cases/7/a.db" below the
        // staging folder.
        copies.emplace_back(resolved, resolved.lexically_relative(resolvedRoot));
    }

    log(logPrefix_ + "Staging Files");
    // The fresh UUID gives each call its own folder, so stagings in one export folder do not mix.
    const fs::path stagingDir = exportDir / ("staging_" + UUID().uuidString());
    fileManager_.createFolder(stagingDir);
    for (const auto& [source, relative] : copies) {
        const fs::path staged = stagingDir / relative;
        try {
            fileManager_.createFolder(staged.parent_path());
            std::error_code noLink;
            // A source listed twice finds its first copy here and replaces it. is_symlink() looks
            // at the entry itself, so a link whose target is missing is noticed too.
            if (fileManager_.exists(staged) || fs::is_symlink(staged, noLink))
                fileManager_.removeItem(staged);
            fileManager_.copyItem(source, staged);
        } catch (const std::exception&) {
            logError("Error copying " + source.string() + " to " + staged.string());
            // A failed cleanup is only logged, so that the caller still gets the original copy
            // error from the rethrow.
            try {
                removeInside(stagingDir, exportDir);
            } catch (const std::exception& cleanupError) {
                logError(logPrefix_ + "Cleanup failed: " + cleanupError.what());
            }
            throw;
        }
    }
    log(logPrefix_ + "Staging Files done.");
    return stagingDir;
}

DiskImageExport::CommandResult DiskImageExport::run(const std::string& commandLine,
                                                    const std::optional<std::string>& password,
                                                    const std::function<void()>& beforeLaunch)
{
    auto process = std::make_shared<ChildProcess>();
    {
        // The lock covers only the exchange of the pointer, not the run, so terminate() can take
        // it while the command works. A later run() takes over the place, and the local pointer
        // keeps this process alive until its own run ends.
        std::lock_guard lock(mutex_);
        process_ = process;
    }
    return execute(*process, commandLine, password, beforeLaunch);
}

DiskImageExport::CommandResult DiskImageExport::runAside(const std::string& commandLine) const
{
    // A local process, so terminate() does not reach it and the one recorded by run() stays in
    // place.
    ChildProcess process;
    return execute(process, commandLine, std::nullopt, {});
}

DiskImageExport::CommandResult DiskImageExport::execute(ChildProcess& process, const std::string& commandLine,
                                                        const std::optional<std::string>& password,
                                                        const std::function<void()>& beforeLaunch) const
{
    // An empty password counts as none: the command then runs without sudo.
    const bool privileged = password && !password->empty();
    ChildProcess::LaunchConfiguration configuration;
    if (privileged) {
        configuration = sudoShellLaunch(tools_.system, tools_.system.bash, commandLine);
    } else {
        configuration.executable = tools_.system.bash;
        configuration.arguments = {"-c", commandLine};
    }
    // Its own group: terminate() reaches the pipeline, not only the shell.
    configuration.ownProcessGroup = true;

    // Called before anything is launched, so if it throws, no process is left behind.
    if (beforeLaunch)
        beforeLaunch();
    process.launch(configuration);
    // The password goes through standard input, which is then closed, and not through the command
    // line.
    if (privileged)
        process.writeStandardInputAndClose(sudoPasswordLine(*password));
    auto output = process.collectUntilExit({}, {});
    // Other members of the group can outlive the launched process, so its exit alone does not mean
    // that the work has ended.
    process.waitForProcessGroupToEnd();

    // Text on standard error is logged but is not treated as a failure; the caller judges by the
    // exit status.
    const std::string errorText = trimmed(output.standardError);
    if (!errorText.empty())
        logError(logPrefix_ + errorText);
    return {output.exitStatus, std::move(output.standardOutput)};
}

void DiskImageExport::terminate(const std::function<void()>& onTermination)
{
    {
        std::lock_guard lock(mutex_);
        // Without a running process nothing is stopped and onTermination is not called.
        if (!process_->isRunning())
            return;
        process_->terminate();
    }
    // Called after the lock is released, so the callback may itself call run(), which takes the
    // same lock.
    if (onTermination)
        onTermination();
}

void DiskImageExport::removeInside(const fs::path& item, const fs::path& exportDir) const
{
    // Both paths are made absolute and normal first, so ".." cannot pass the comparison. An item
    // outside the folder, the folder itself and a missing item are passed over without an error.
    const fs::path normal = fs::absolute(item).lexically_normal();
    if (!liesBelow(normal, fs::absolute(exportDir).lexically_normal()) || !fileManager_.exists(normal))
        return;
    fileManager_.removeItem(normal);
}

} // namespace quarn
