/*
 * Finds out in the background whether a volume is indexed, by running mdutil with -s on it and
 * searching the collected output for one phrase.
 */
#include "core/Utils/SpotlightUtils.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/ChildProcess.h"

#include <iostream>
#include <mutex>
#include <string_view>
#include <system_error>

namespace quarn {
namespace {

bool reportsIndexingEnabled(const std::filesystem::path& mdutil, const std::string& volume)
{
    ChildProcess process;
    try {
        process.launch({mdutil.string(), {"-s", volume}, std::nullopt, {}, false});
    } catch (const std::system_error& error) {
        // A failed launch gives the same false as a volume without indexing; only this printed
        // line tells them apart.
        std::cout << "⚠️ Failed to run mdutil: " << error.what() << std::endl;
        return false;
    }

    // Both streams go into one text in the order their chunks arrive, as one
    // shared pipe would give them.
    std::mutex outputMutex;
    std::string output;
    const auto append = [&](std::string_view chunk) {
        std::lock_guard lock(outputMutex);
        output.append(chunk);
    };
    process.collectUntilExit(append, append, false);

    // Output that is not valid UTF-8 counts as not enabled, even if it holds the phrase.
    return isValidUtf8(output) && output.find("Indexing enabled") != std::string::npos;
}

} // namespace

SpotlightUtils::SpotlightUtils(std::filesystem::path mdutil) : mdutil_(std::move(mdutil)) {}

std::future<bool> SpotlightUtils::isEnabled(std::string forVolume) const
{
    // The task owns its path and volume, so this object may go first; the returned future's
    // destructor waits for the task to end.
    return std::async(std::launch::async,
                      [mdutil = mdutil_, volume = std::move(forVolume)] { return reportsIndexingEnabled(mdutil, volume); });
}

} // namespace quarn
