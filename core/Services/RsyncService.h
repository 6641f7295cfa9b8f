#pragma once

#include "core/Services/RsyncOptions.h"
#include "core/Utils/Bundle.h"
#include "core/Utils/SysCmdUtility.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The outcome of a run that ended with status 0 (every other status is thrown).
struct RsyncResult {
    std::int32_t exitCode = 0;
    std::string standardOutput; // trimmed
    std::string standardError;  // trimmed
};

// Runs the companion tool rsync of the core's bundle to copy files and folder
// trees, optionally as administrator through sudo (the password only ever on
// sudo's standard input). Output reaches `onNewLine` chunk by chunk as it
// arrives, on the pipe-reading threads, the two streams concurrently.
//
// The service keeps no state besides where it finds its tools; calls are
// independent. sync and version block their caller; copyFile runs on a thread
// of its own.
class RsyncService {
public:
    using ProcessCreatedHandler = SysCmdUtility::ProcessCreatedHandler;
    using OutputHandler = SysCmdUtility::OutputHandler;

    // Without a bundle the tool is looked up in the core's own bundle when a
    // call needs it, so making the service touches nothing.
    explicit RsyncService(std::optional<Bundle> bundle = std::nullopt, SystemToolPaths toolPaths = {});
    RsyncService(const RsyncService&) = delete;
    RsyncService& operator=(const RsyncService&) = delete;

    // "rsync --version"; a tool still running after the limit is stopped and fails.
    RsyncResult version(double timeoutSeconds) const;

    // Copies source to destination under the options. Throws
    // BinaryLocator::LocatorError when the tool is missing, std::system_error
    // when it cannot be started, SysCmdError::commandFailed on a status other than 0.
    RsyncResult sync(const std::string& source, const std::string& destination, const RsyncOptions& options,
                     const std::optional<std::string>& adminPassword = std::nullopt,
                     const ProcessCreatedHandler& onProcessCreated = {}, const OutputHandler& onNewLine = {}) const;

    // An archive copy keeping times, permissions, owners, devices, extended
    // attributes and numeric ids, run off the caller's thread. Its callbacks do
    // nothing once the service is gone.
    std::future<void> copyFile(std::string from, std::string to, std::optional<std::string> password = std::nullopt,
                               ProcessCreatedHandler onProcessCreated = {}) const;

private:
    struct Tools {
        std::optional<Bundle> bundle;
        SystemToolPaths paths;

        std::filesystem::path rsync() const;
    };

    static RsyncResult sync(const Tools& tools, const std::string& source, const std::string& destination,
                            const RsyncOptions& options, const std::optional<std::string>& adminPassword,
                            const ProcessCreatedHandler& onProcessCreated, const OutputHandler& onNewLine);
    static RsyncResult run(const Tools& tools, const std::filesystem::path& url, const std::vector<std::string>& args,
                           const std::optional<std::string>& adminPassword,
                           const ProcessCreatedHandler& onProcessCreated, const OutputHandler& onNewLine,
                           std::optional<double> timeoutSeconds = std::nullopt);

    Tools tools_;
    // Alive as long as the service; copyFile's callbacks hold it weakly.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quarn
