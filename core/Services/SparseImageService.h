#pragma once

#include "core/Services/DiskImageExport.h"

#include <cstdint>

namespace quarn {

// Exports a case into a growable sparse image "<name>.sparseimage": creates
// it, attaches it, copies the staged case into its volume and detaches it,
// each step as administrator when a password is given (on sudo's standard
// input only). The volume is the one the attach step reports, so a volume of
// the same name that was already mounted is never written to or detached.
// One export at a time per service object, which must outlive it;
// terminateImaging may be called from any thread.
class SparseImageService : public DiskImageServiceType {
public:
    explicit SparseImageService(FileManagerService fileManager = FileManagerService(), DiskImageToolPaths tools = {});

    std::future<ImagingResult> executeImaging(std::vector<std::filesystem::path> sources, std::string imageName,
                                              std::filesystem::path destination, std::filesystem::path root,
                                              std::optional<std::string> sudoPassword) override;
    void terminateImaging(std::function<void()> onTermination = {}) override;

    // The bytes the copy into the volume takes: every regular file below the
    // folder, hidden items and package contents included (the larger of its
    // length and its allocated space). A folder or file that cannot be read is
    // logged and left out, and the walk goes on with the rest.
    static std::uint64_t copiedBytes(const std::filesystem::path& folder);

    // The image's capacity for a staged case of `bytes`: one GiB more, in whole
    // GiB rounded up, as hdiutil's size text ("2g").
    static std::string sizeText(std::uint64_t bytes);

    // The mount point in the output of "hdiutil attach": the last tab-separated
    // field of the first line that has one; empty when there is none.
    static std::filesystem::path mountPointFromAttachOutput(const std::string& output);

private:
    struct Run {
        std::filesystem::path exportDir;
        std::filesystem::path stagingDir;
        std::filesystem::path sparseURL;
        std::optional<std::string> sudoPassword;
        std::filesystem::path mountPoint; // set once the image is attached, cleared once detached
    };

    ImagingResult exportImage(const std::vector<std::filesystem::path>& sources, const std::string& imageName,
                              const std::filesystem::path& destination, const std::filesystem::path& root,
                              const std::optional<std::string>& sudoPassword);
    // Runs one step; a failure cleans up and is thrown. Returns the step's standard output.
    std::string runCommand(const std::string& command, Run& run);
    void cleanupOnFailure(Run& run);
    std::string detachCommand(const std::filesystem::path& mountPoint) const;

    DiskImageExport export_;
};

} // namespace quarn
