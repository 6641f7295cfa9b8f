#pragma once

#include "core/Models/TemplateFileModel.h"
#include "core/Services/FileManagerService.h"
#include "core/Services/iOS-Services/IleapServiceType.h"
#include "core/Utils/Bundle.h"
#include "core/Utils/ChildProcess.h"
#include "core/Utils/SystemInfo.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// Runs the companion programs of the core's resource bundle: "dictpull", which
// lists the parser's plugins as "extracted_artifacts.json" in the support
// folder, and "ileapp", which parses a device backup with the plugins of the
// profile "selected_plugins.ilprofile" into a report folder and prints
// "[done/total] plugin ..." as it goes.
//
// Programs are started with argument vectors, never through a shell. Progress
// and completion reach the main thread; a profile that cannot be written fails
// at once on the calling thread. One run at a time per service.
class IleapService final : public IleapServiceType {
public:
    // A progress line of the parser, read from one chunk of its output.
    struct Progress {
        double fraction = 0;
        std::string count;
        std::string plugin;

        friend bool operator==(const Progress&, const Progress&) = default;
    };

    IleapService(AppType appType, std::filesystem::path supportFolderURL, FileManagerService fileService,
                 const Bundle& bundle = Bundle::module(),
                 std::function<MacArchitecture()> architecture = [] { return currentMacArchitecture(); },
                 std::ostream& standardOutput = std::cout);

    void executeParsePluginsDirectoryScript() override;
    std::vector<Artifact> fetchArtifacts() override;
    void executeILeapp(const std::string& inputPath, const std::string& outputPath,
                       const std::vector<Artifact>& selectedArtifacts, IleapProgressHandler progressHandler,
                       IleapCompletion completionHandler) override;
    // Asks a running parser to stop, then calls `onTermination` at once; the
    // run's completion follows from the parser's exit.
    void terminateILeapp(std::function<void()> onTermination) override;

    // "<tool>_x86_64" on an Intel Mac, "<tool>_arm64" otherwise.
    static std::string toolName(std::string_view tool, MacArchitecture architecture);
    static std::vector<std::string> dictpullArguments(const std::filesystem::path& pluginsFolder,
                                                      const std::filesystem::path& supportFolder);
    // Passed as they are: nothing is quoted or decoded.
    static std::vector<std::string> ileappArguments(const std::string& inputPath, const std::string& outputPath,
                                                    const std::filesystem::path& profile);
    // The first "[done/total] name" in the chunk; nothing when there is none,
    // a count does not fit 64 bits or the total is below 1.
    static std::optional<Progress> progress(std::string_view chunk);

    AppType appType() const { return appType_; }
    const std::filesystem::path& supportFolderURL() const { return supportFolderURL_; }
    void setSupportFolderURL(std::filesystem::path folder) { supportFolderURL_ = std::move(folder); }

    static constexpr const char* jsonFileName = "extracted_artifacts.json";

private:
    std::filesystem::path pluginListFile() const { return supportFolderURL_ / jsonFileName; }
    std::optional<std::filesystem::path> tool(std::string_view name) const;
    std::vector<Artifact> parseExtractedArtifacts();

    std::vector<Artifact> artifacts_;
    std::shared_ptr<ChildProcess> process_ = std::make_shared<ChildProcess>();
    AppType appType_;
    std::filesystem::path supportFolderURL_;
    FileManagerService fileService_;
    Bundle bundle_;
    std::function<MacArchitecture()> architecture_;
    std::ostream* standardOutput_;
};

} // namespace quarn
