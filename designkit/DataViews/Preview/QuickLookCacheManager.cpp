/*
 * Publishes the course of a cache copy through one shared state. A request marks the state as
 * copying, then hands its run two callbacks that write the progress and the outcome back.
 */
#include "designkit/DataViews/Preview/QuickLookCacheManager.h"

#include <utility>

namespace quarn::kit {

QuickLookCacheManager::QuickLookCacheManager(FileCacheService cacheService) : runs_(std::move(cacheService)) {}

QuickLookCacheManager::~QuickLookCacheManager() = default;

void QuickLookCacheManager::cacheFile(const std::optional<std::filesystem::path>& fileURL,
                                      const std::filesystem::path& outputFolderURL)
{
    // Reset before the run starts, so an outcome that comes at once is not overwritten. The
    // previous cachedFileURL stays until the run ends.
    state_.modify([](QuickLookCacheState& state) {
        state.isCopyingFile = true;
        state.progress = 0;
    });
    runs_.start(
        fileURL, outputFolderURL,
        [this](double fraction) { state_.modify([&](QuickLookCacheState& state) { state.progress = fraction; }); },
        [this](std::optional<std::filesystem::path> copy) {
            state_.modify([&](QuickLookCacheState& state) {
                state.isCopyingFile = false;
                state.cachedFileURL = std::move(copy);
            });
        });
}

} // namespace quarn::kit
