#pragma once

#include "core/Services/FileCacheService.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quarn::kit {

// Starts preview-cache copies of which only the newest counts: a run's
// progress and result reach the caller on the main thread only while no newer
// run was started or the runs were superseded, and while this object lives.
// A dropped run's copy goes on in the service and stays in the cache.
// Used on the main thread.
class NewestCacheRun {
public:
    using Progress = std::function<void(double fractionCopied)>;
    // The finished copy; absent when the run failed.
    using Apply = std::function<void(std::optional<std::filesystem::path> copy)>;

    explicit NewestCacheRun(FileCacheService cacheService);
    NewestCacheRun(const NewestCacheRun&) = delete;
    NewestCacheRun& operator=(const NewestCacheRun&) = delete;

    // Copies `fileURL` (an absent one fails at once) under `outputFolderURL`.
    // An empty `progress` is not asked for.
    void start(const std::optional<std::filesystem::path>& fileURL, const std::filesystem::path& outputFolderURL,
               Progress progress, Apply apply);

    // Drops the progress and results of every run in flight.
    void supersede() { ++runs_->newest; }

private:
    // What the service's callbacks reach, weakly: the owner may go first.
    struct Runs {
        std::uint64_t newest = 0;
    };

    FileCacheService cacheService_;
    std::shared_ptr<Runs> runs_;
};

} // namespace quarn::kit
