#include "designkit/DataViews/Preview/NewestCacheRun.h"

#include "core/Qt/QtMainThreadExecutor.h"
#include "core/Utils/MainThread.h"

#include <utility>

namespace quarn::kit {

NewestCacheRun::NewestCacheRun(FileCacheService cacheService)
    : cacheService_(std::move(cacheService)), runs_(std::make_shared<Runs>())
{
    // A finished copy is applied on the core's main thread; without one set by
    // the host it would be applied on the copying thread.
    QtMainThreadExecutor::installUnlessSet();
}

void NewestCacheRun::start(const std::optional<std::filesystem::path>& fileURL,
                           const std::filesystem::path& outputFolderURL, Progress progress, Apply apply)
{
    const std::uint64_t run = ++runs_->newest;
    const std::weak_ptr<Runs> weak = runs_;
    // Seen only on the main thread, where the owner lives and the service reports progress.
    const auto isNewest = [weak, run] {
        const auto runs = weak.lock();
        return runs && runs->newest == run;
    };
    FileCacheService::Progress reportProgress;
    if (progress) {
        reportProgress = [isNewest, progress = std::move(progress)](double fraction) {
            if (isNewest())
                progress(fraction);
        };
    }
    // The handle is dropped: a superseded run is left to finish, not cancelled.
    cacheService_.cacheFileAsync(
        fileURL, outputFolderURL, std::move(reportProgress),
        [isNewest, apply = std::move(apply)](const FileCacheService::Result& result) {
            const auto* copy = std::get_if<std::filesystem::path>(&result);
            mainThread::async([isNewest, apply, copy = copy ? std::optional(*copy) : std::nullopt] {
                if (isNewest())
                    apply(copy);
            });
        });
}

} // namespace quarn::kit
