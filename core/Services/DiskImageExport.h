#pragma once

#include "core/Services/DiskImageServiceType.h"
#include "core/Services/FileManagerService.h"
#include "core/Utils/ChildProcess.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// What the two disk-image services share: checking and staging the sources,
// running one shell command line at a time in a process group of its own, and
// stopping it. A command line is built by the caller with every value quoted.
class DiskImageExport {
public:
    // `logPrefix` begins every log line ("DMG Service --> "); `errorDomain`
    // is the domain of the errors it makes ("DMG Service").
    DiskImageExport(FileManagerService fileManager, DiskImageToolPaths tools, std::string logPrefix,
                    std::string errorDomain);

    // Refuses an image name that is not one plain file name, before anything is made.
    void checkImageName(const std::string& imageName) const;

    // Copies each source (which must lie below `root`: ".." and anything
    // outside it are refused before anything is made) to the same path below a
    // new staging folder inside `exportDir`; returns that folder. A refused
    // source or a failed copy is thrown, and the staging folder is removed first.
    std::filesystem::path stage(const std::vector<std::filesystem::path>& sources,
                                const std::filesystem::path& exportDir, const std::filesystem::path& root) const;

    struct CommandResult {
        int exitStatus = 0;
        std::string standardOutput;
    };

    // Runs the line through bash, as administrator through sudo -S when a
    // non-empty password is given (the password only on sudo's standard input),
    // and returns once the shell and everything it started have ended. Throws
    // std::system_error when it cannot be started.
    CommandResult run(const std::string& commandLine, const std::optional<std::string>& password,
                      const std::function<void()>& beforeLaunch = {});

    // Runs the line as the user in a process that terminate() does not reach.
    CommandResult runAside(const std::string& commandLine) const;

    // Stops the running command's whole process group; see DiskImageServiceType.
    void terminate(const std::function<void()>& onTermination);

    // Removes an item that lies inside `exportDir`; anything else is left alone.
    void removeInside(const std::filesystem::path& item, const std::filesystem::path& exportDir) const;

    const FileManagerService& fileManager() const { return fileManager_; }
    const DiskImageToolPaths& tools() const { return tools_; }
    void log(const std::string& message) const;
    void logError(const std::string& message) const;
    // An error of this export's domain.
    FileServiceError error(int code, const std::string& description) const;

private:
    CommandResult execute(ChildProcess& process, const std::string& commandLine,
                          const std::optional<std::string>& password, const std::function<void()>& beforeLaunch) const;

    FileManagerService fileManager_;
    DiskImageToolPaths tools_;
    std::string logPrefix_;
    std::string errorDomain_;
    std::mutex mutex_;
    std::shared_ptr<ChildProcess> process_ = std::make_shared<ChildProcess>();
};

} // namespace quarn
