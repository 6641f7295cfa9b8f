#pragma once

#include "core/Services/HostSweepService/HostSweepServiceType.h"
#include "core/Services/LogTailer.h"
#include "core/Utils/Bundle.h"
#include "core/Utils/ChildProcess.h"
#include "core/Utils/SysCmdUtility.h"
#include "core/Utils/SystemInfo.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace quarn {

// What the service runs: the tool from the core's resource bundle, chosen by
// the Mac's processor, and sudo and the shell of privileged runs.
struct HostSweepEnvironment {
    Bundle bundle = Bundle::module();
    std::function<MacArchitecture()> architecture = [] { return currentMacArchitecture(); };
    SystemToolPaths tools;
};

// One progress line of the tool: "[done/total] NAME completed." or "... skipped.".
struct HostSweepProgress {
    double fraction = 0;
    std::string count; // "done/total" in plain decimal
    std::string artifactName;

    friend bool operator==(const HostSweepProgress&, const HostSweepProgress&) = default;
};

// Runs "hostsweep" from the core's resource bundle. The metadata run writes
// "plugin_metadata.json" into the support folder; a collection run follows the
// tool's "Progress.log" in the output folder and reports each artifact.
//
// The password of a privileged run reaches only sudo, on its standard input:
// the tool, started by sudo as root, takes none, so its "-p" argument is an
// empty placeholder; and every word of the shell line is single-quoted, with
// the shell exec'ing the tool so that SIGUSR1 and SIGTERM reach the tool. The
// tool's standard output and error are the application's own.
//
// Made only as a shared object: a run's threads hold it weakly, and stop
// reporting once it is gone. Progress and completions come on the main
// thread, except a missing tool, which a collection run reports at once.
class HostSweepService final : public HostSweepServiceType, public std::enable_shared_from_this<HostSweepService> {
public:
    static std::shared_ptr<HostSweepService> make(std::filesystem::path supportFolderURL,
                                                  HostSweepEnvironment environment = {});

    void executePluginMetaScript() override;
    std::vector<Artifact> fetchArtifacts() override;
    void executeHostSweep(const std::string& inputPath, const std::string& outputPath,
                          const std::vector<std::string>& selectedArtifactKeys,
                          const std::optional<std::string>& password, bool useSpotlight,
                          HostSweepProgressHandler progressHandler,
                          HostSweepCompletionHandler completionHandler) override;
    void skipCurrentArtifact() override;
    void terminate(std::function<void()> onTermination = {}) override;

    const std::string jsonFileName = "plugin_metadata.json";
    const std::filesystem::path& supportFolderURL() const { return supportFolderURL_; }
    void setSupportFolderURL(std::filesystem::path folder) { supportFolderURL_ = std::move(folder); }
    // Metadata runs started by fetchArtifacts(), three at most; never reset.
    std::int64_t metaScriptRunCount() const { return metaScriptRunCount_; }

    // "hostsweep_x86_64" on an Intel Mac, "hostsweep_arm64" otherwise.
    static std::string toolName(MacArchitecture architecture);
    // How a collection run starts the tool: directly with its arguments, or,
    // with a non-empty password, as `sudo -S sh -c "exec <tool> <arguments>"`.
    static ChildProcess::LaunchConfiguration launchConfiguration(
        const std::filesystem::path& tool, const std::string& inputPath, const std::string& outputPath,
        const std::vector<std::string>& selectedArtifactKeys, const std::optional<std::string>& password,
        bool useSpotlight, const SystemToolPaths& tools);
    // The first progress report in the line, if it holds one.
    static std::optional<HostSweepProgress> parseProgress(std::string_view line);

private:
    HostSweepService(std::filesystem::path supportFolderURL, HostSweepEnvironment environment);

    // Looked up anew for every run.
    std::string currentToolName() const { return toolName(environment_.architecture()); }
    std::optional<std::filesystem::path> toolPath(const std::string& name) const;
    void runPluginMetaScript() const;
    std::vector<Artifact> parseArtifactsFromJSON();
    // Parses a line of the progress log and hands a report to the main thread.
    static void reportProgress(const std::weak_ptr<HostSweepService>& service, const std::string& line);
    std::shared_ptr<ChildProcess> currentProcess() const;
    static std::shared_ptr<LogTailer> lockTailer(const std::weak_ptr<HostSweepService>& service,
                                                 const std::weak_ptr<LogTailer>& tailer);

    HostSweepEnvironment environment_;
    std::vector<Artifact> artifacts_;
    std::filesystem::path supportFolderURL_;
    HostSweepProgressHandler progressHandler_;
    std::int64_t metaScriptRunCount_ = 0;

    // The process and the tailer are also reached from a run's launch thread.
    mutable std::mutex mutex_;
    std::shared_ptr<ChildProcess> process_ = std::make_shared<ChildProcess>();
    std::shared_ptr<LogTailer> logTailer_; // the latest run's
};

} // namespace quarn
