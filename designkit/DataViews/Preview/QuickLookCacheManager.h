#pragma once

#include "core/Services/FileCacheService.h"
#include "designkit/Controls/Binding.h"
#include "designkit/DataViews/Preview/NewestCacheRun.h"

#include <filesystem>
#include <optional>

namespace quarn::kit {

// What the preview cache publishes about its newest run.
struct QuickLookCacheState {
    // The copy made by the newest run that finished; absent after it failed.
    std::optional<std::filesystem::path> cachedFileURL;
    bool isCopyingFile = false;
    double progress = 0;

    friend bool operator==(const QuickLookCacheState&, const QuickLookCacheState&) = default;
};

// Copies the file to preview into the cache and publishes the newest run's
// state. Runs overlap; only the newest request's progress and result are
// published, so a slow earlier copy can never replace the file asked for last.
// Used on the main thread.
class QuickLookCacheManager {
public:
    explicit QuickLookCacheManager(FileCacheService cacheService = FileCacheService());
    ~QuickLookCacheManager();
    QuickLookCacheManager(const QuickLookCacheManager&) = delete;
    QuickLookCacheManager& operator=(const QuickLookCacheManager&) = delete;

    // Starts a run for `fileURL` (an absent one fails at once).
    void cacheFile(const std::optional<std::filesystem::path>& fileURL,
                   const std::filesystem::path& outputFolderURL);

    Binding<QuickLookCacheState>& state() { return state_; }

private:
    Binding<QuickLookCacheState> state_;
    NewestCacheRun runs_; // last: its results stop reaching the state before the state goes
};

} // namespace quarn::kit
