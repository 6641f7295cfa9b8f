// hostsweep: collects Mac artifacts from a mounted volume.
//
//   hostsweep meta <folder>
//       writes the catalogue of collectable artifacts to <folder>/plugin_metadata.json
//   hostsweep process -o <output> [-c] [-l DEBUG|INFO|WARNING|ERROR] [-p ""]
//                     [--search_method manual|spotlight] MOUNTED <volume> <key>...
//       copies the files of each artifact key to <output>/<key>/<path on the volume>
//       and appends one line per artifact to <output>/Progress.log:
//       "[i/n] KEY completed. ..." or "[i/n] KEY skipped."
//
// -c keeps the files' access and modification times. -p is only a placeholder:
// the tool takes no password (rights come from sudo) and refuses one. SIGUSR1
// skips the artifact in progress. Exit status 0 when everything was collected,
// 1 when a file could not be copied or the output cannot be written, 2 on a
// usage error (an unknown key included).
#include "companions/hostsweep/ArtifactCatalogue.h"
#include "companions/hostsweep/Collection.h"
#include "core/Utils/AtomicFileWriter.h"
#include "platform/HostPaths.h"
#include "platform/sandbox/Sandbox.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace quarn::hostsweep;

namespace {

std::atomic<bool> skipRequested = false;
static_assert(std::atomic<bool>::is_always_lock_free, "the skip flag is set from a signal handler");

extern "C" void requestSkip(int)
{
    skipRequested = true;
}

// Installed before anything else: SIGUSR1 would otherwise end the process.
// SA_RESTART lets a search or copy that the signal interrupts carry on.
void installSkipHandler()
{
    struct sigaction action {};
    action.sa_handler = requestSkip;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, nullptr);
}

const std::vector<std::string> logLevels{"DEBUG", "INFO", "WARNING", "ERROR"};

int usage(const std::string& problem)
{
    std::cerr << "hostsweep: " << problem
              << "\nusage: hostsweep meta <folder>\n"
                 "       hostsweep process -o <output> [-c] [-l DEBUG|INFO|WARNING|ERROR] [-p \"\"]\n"
                 "                         [--search_method manual|spotlight] MOUNTED <volume> <key>...\n";
    return 2;
}

int writeMetadata(const fs::path& folder)
{
    try {
        fs::create_directories(folder);
        quarn::writeFileAtomically(folder / "plugin_metadata.json", pluginMetadata().dump(2) + '\n');
    } catch (const std::exception& error) {
        std::cerr << "hostsweep: " << error.what() << '\n';
        return 1;
    }
    return 0;
}

// The Spotlight index of the simulated Mac that the platform layer names.
std::vector<std::pair<fs::path, std::string>> searchSpotlight(const fs::path& folder)
{
    std::vector<std::pair<fs::path, std::string>> items;
    for (const auto& [path, item] : quarn::platform::readSpotlightIndex(quarn::platform::HostPaths::sandboxRoot(), folder)) {
        const auto name = item.find("kMDItemFSName");
        if (name != item.end())
            if (const auto* text = std::get_if<std::string>(&name->second))
                items.emplace_back(path, *text);
    }
    return items;
}

int process(const std::vector<std::string>& arguments)
{
    CollectionRequest request;
    std::string level = "INFO";
    std::size_t index = 0;
    bool haveOutput = false;
    for (; index < arguments.size() && arguments[index] != "MOUNTED"; ++index) {
        const std::string& option = arguments[index];
        const bool hasValue = index + 1 < arguments.size();
        if (option == "-c") {
            request.keepTimes = true;
        } else if (option == "-o" && hasValue) {
            request.output = arguments[++index];
            haveOutput = !request.output.empty();
        } else if (option == "-l" && hasValue) {
            level = arguments[++index];
            if (std::find(logLevels.begin(), logLevels.end(), level) == logLevels.end())
                return usage("unknown log level " + level);
        } else if (option == "-p" && hasValue) {
            const std::string& value = arguments[++index];
            if (!value.empty() && value != "''")
                return usage("-p takes no password: run the tool with administrator rights instead");
        } else if (option == "--search_method" && hasValue) {
            const std::string& method = arguments[++index];
            if (method == "spotlight")
                request.searchMethod = SearchMethod::spotlight;
            else if (method == "manual")
                request.searchMethod = SearchMethod::manual;
            else
                return usage("unknown search method " + method);
        } else {
            return usage("unknown argument " + option);
        }
    }
    if (!haveOutput)
        return usage("-o is required");
    if (index + 2 > arguments.size())
        return usage("MOUNTED <volume> is required");
    std::error_code error;
    request.volume = fs::canonical(arguments[index + 1], error);
    if (error || !fs::is_directory(request.volume))
        return usage("no mounted volume at " + arguments[index + 1]);

    std::set<std::string> taken;
    for (std::size_t key = index + 2; key < arguments.size(); ++key) {
        const auto kinds = kindsForKey(arguments[key]);
        if (!kinds)
            return usage("unknown artifact key " + arguments[key]);
        for (const ArtifactKind& kind : *kinds)
            if (taken.insert(kind.key).second)
                request.kinds.push_back(kind);
    }
    if (request.kinds.empty())
        return usage("no artifact key given");

    const auto threshold = std::find(logLevels.begin(), logLevels.end(), level) - logLevels.begin();
    const auto log = [threshold](Severity severity, const std::string& message) {
        if (severity == Severity::error)
            std::cerr << "hostsweep [ERROR] " << message << std::endl;
        else if (threshold == 0)
            std::cerr << "hostsweep [DEBUG] " << message << std::endl;
    };
    try {
        const CollectionResult result = collect(request, searchSpotlight, skipRequested, log);
        if (threshold <= 1)
            std::cerr << "hostsweep [INFO] " << result.collected << " collected, " << result.skipped << " skipped, "
                      << result.failedFiles << " file(s) not copied\n";
        return result.failedFiles == 0 ? 0 : 1;
    } catch (const std::exception& failure) {
        std::cerr << "hostsweep [ERROR] " << failure.what() << '\n';
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    installSkipHandler();
    const std::vector<std::string> arguments(argv + std::min(argc, 2), argv + argc);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "meta")
        return arguments.size() == 1 && !arguments[0].empty() ? writeMetadata(arguments[0])
                                                               : usage("meta takes one folder");
    if (command == "process")
        return process(arguments);
    return usage(command.empty() ? "no command given" : "unknown command " + command);
}
