#include "designkit/DataViews/Preview/QuickLookCacheManager.h"

#include "core/Utils/MainThread.h"

#include <utility>

namespace quarn::kit {

QuickLookCacheManager::QuickLookCacheManager(FileCacheService cacheService)
    : cacheService_(std::move(cacheService)), published_(std::make_shared<Published>())
{
}

QuickLookCacheManager::~QuickLookCacheManager() = default;

void QuickLookCacheManager::cacheFile(const std::optional<std::filesystem::path>& fileURL,
                                      const std::filesystem::path& outputFolderURL)
{
    const std::uint64_t run = ++published_->newestRun;
    published_->state.modify([](QuickLookCacheState& state) {
        state.isCopyingFile = true;
        state.progress = 0;
    });
    const std::weak_ptr<Published> weak = published_;
    // The run keeps going when its handle is dropped; a newer run makes its results moot.
    cacheService_.cacheFileAsync(
        fileURL, outputFolderURL,
        [weak, run](double fraction) {
            const auto published = weak.lock();
            if (published && published->newestRun == run)
                published->state.modify([&](QuickLookCacheState& state) { state.progress = fraction; });
        },
        [weak, run](const FileCacheService::Result& result) {
            const auto* copy = std::get_if<std::filesystem::path>(&result);
            std::optional<std::filesystem::path> cached = copy ? std::optional(*copy) : std::nullopt;
            mainThread::async([weak, run, cached = std::move(cached)] {
                const auto published = weak.lock();
                if (!published || published->newestRun != run)
                    return;
                published->state.modify([&](QuickLookCacheState& state) {
                    state.isCopyingFile = false;
                    state.cachedFileURL = cached;
                });
            });
        });
}

} // namespace quarn::kit
