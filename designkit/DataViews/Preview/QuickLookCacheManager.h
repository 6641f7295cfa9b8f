#pragma once

#include "core/Services/FileCacheService.h"
#include "designkit/Controls/Binding.h"

#include <cstdint>
#include <filesystem>
#include <memory>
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

    Binding<QuickLookCacheState>& state() { return published_->state; }

private:
    // What the service's callbacks reach, weakly: the manager may go first.
    struct Published {
        Binding<QuickLookCacheState> state;
        std::uint64_t newestRun = 0;
    };

    FileCacheService cacheService_;
    std::shared_ptr<Published> published_;
};

} // namespace quarn::kit
