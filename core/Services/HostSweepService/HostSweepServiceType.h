#pragma once

#include "core/Models/Artifact.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// Progress of a collection run, on the main thread: the fraction done (not
// clamped), the count as "done/total" and the artifact name the tool reported.
using HostSweepProgressHandler =
    std::function<void(double fraction, const std::string& count, const std::string& artifactName)>;
// The end of a collection run: no error on success, otherwise the failure.
using HostSweepCompletionHandler = std::function<void(std::exception_ptr error)>;

// Collects Mac artifacts from a mounted volume with the companion tool
// "hostsweep": its catalogue of artifacts first, then runs of the ones chosen.
class HostSweepServiceType {
public:
    virtual ~HostSweepServiceType() = default;

    // Starts the tool's metadata run, which writes the catalogue; returns at once.
    virtual void executePluginMetaScript() = 0;
    // The catalogue's artifacts; empty until the metadata run has written it.
    virtual std::vector<Artifact> fetchArtifacts() = 0;
    // Starts collecting the artifacts of the keys from the volume at `inputPath`
    // into `outputPath`, as administrator when a non-empty password is given;
    // returns at once.
    virtual void executeHostSweep(const std::string& inputPath, const std::string& outputPath,
                                  const std::vector<std::string>& selectedArtifactKeys,
                                  const std::optional<std::string>& password, bool useSpotlight,
                                  HostSweepProgressHandler progressHandler,
                                  HostSweepCompletionHandler completionHandler) = 0;
    // Asks the running tool to skip the artifact in progress.
    virtual void skipCurrentArtifact() = 0;
    // Asks the running tool to stop and calls `onTermination` at once; the
    // run's completion follows when the tool has ended.
    virtual void terminate(std::function<void()> onTermination = {}) = 0;
};

} // namespace quarn
