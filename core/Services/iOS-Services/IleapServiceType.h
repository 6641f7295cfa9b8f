#pragma once

#include "core/Models/Artifact.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace quarn {

// Progress of a parser run: the fraction done (not clamped), the count text
// "done/total" in plain decimal and the name of the plugin that the parser reported.
using IleapProgressHandler = std::function<void(double fraction, const std::string& count, const std::string& plugin)>;
// The end of a parser run: no error on success, otherwise the failure.
using IleapCompletion = std::function<void(std::exception_ptr error)>;

// What applications use of the mobile-artifact parser.
class IleapServiceType {
public:
    virtual ~IleapServiceType() = default;
    // Makes sure the plugin list exists, and loads it.
    virtual void executeParsePluginsDirectoryScript() = 0;
    // The artifacts of the plugin list; empty until the list exists.
    virtual std::vector<Artifact> fetchArtifacts() = 0;
    // Starts a parser run of the backup at `inputPath` with the selected plugins.
    virtual void executeILeapp(const std::string& inputPath, const std::string& outputPath,
                               const std::vector<Artifact>& selectedArtifacts, IleapProgressHandler progressHandler,
                               IleapCompletion completionHandler) = 0;
    // Asks the running parser to stop.
    virtual void terminateILeapp(std::function<void()> onTermination) = 0;
};

} // namespace quarn
