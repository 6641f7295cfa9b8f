#pragma once

#include "core/Services/iOS-Services/IleapServiceType.h"

#include <filesystem>
#include <optional>

namespace quarn {

// The sample mobile-artifact parser for previews: knows no artifacts, runs
// nothing and never calls back.
class MockIleapService final : public IleapServiceType {
public:
    void executeParsePluginsDirectoryScript() override {}
    std::vector<Artifact> fetchArtifacts() override { return {}; }
    void executeILeapp(const std::string& inputPath, const std::string& outputPath,
                       const std::vector<Artifact>& selectedArtifacts, IleapProgressHandler progressHandler,
                       IleapCompletion completionHandler) override;
    void terminateILeapp(std::function<void()> onTermination) override;
    // Writes nothing and gives no path.
    std::optional<std::filesystem::path> writeArtifactsToFile(const std::vector<Artifact>& artifacts,
                                                              const std::string& fileName, bool isTemplate) const;
};

} // namespace quarn
