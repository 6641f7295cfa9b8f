#pragma once

#include "core/Services/DiskImageExport.h"

namespace quarn {

// Exports a case into a compressed read-only image "<name>.dmg" (UDZO). The
// administrator password is accepted and not used. One export at a time per
// service object; terminateImaging may be called from any thread.
class DMGImageService : public DiskImageServiceType {
public:
    explicit DMGImageService(FileManagerService fileManager = FileManagerService(), DiskImageToolPaths tools = {});

    std::future<ImagingResult> executeImaging(std::vector<std::filesystem::path> sources, std::string imageName,
                                              std::filesystem::path destination, std::filesystem::path root,
                                              std::optional<std::string> sudoPassword) override;
    void terminateImaging(std::function<void()> onTermination = {}) override;

private:
    ImagingResult exportImage(const std::vector<std::filesystem::path>& sources, const std::string& imageName,
                              const std::filesystem::path& destination, const std::filesystem::path& root);
    void runCommand(const std::string& command, const std::filesystem::path& exportDir,
                    const std::filesystem::path& dmgURL, const std::filesystem::path& stagingDir);
    void cleanupOnFailure(const std::filesystem::path& exportDir, const std::filesystem::path& dmgURL,
                          const std::filesystem::path& stagingDir);
    std::string buildCommand(const std::string& dmgName, const std::filesystem::path& stagingDir,
                             const std::filesystem::path& destination) const;

    DiskImageExport export_;
};

} // namespace quarn
