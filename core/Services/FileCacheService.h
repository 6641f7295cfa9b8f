#pragma once

#include "core/Services/FileManagerService.h"

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

namespace quarn {

// The running copy of one cacheFileAsync call. Dropping the handle leaves the
// copy running; cancel() stops it before its next chunk.
class FileCacheTask {
public:
    void cancel() { stop_.request_stop(); }
    // Whether the task has ended (completion called, or cancelled silently).
    bool isFinished() const;
    // Blocks until the task has ended. Never on the main thread while a copy
    // may still report progress there.
    void wait() const { finished_.wait(); }

private:
    friend class FileCacheService;
    FileCacheTask(std::stop_source stop, std::shared_future<void> finished)
        : stop_(std::move(stop)), finished_(std::move(finished))
    {
    }

    std::stop_source stop_;
    std::shared_future<void> finished_;
};

// Copies files, large ones included, into "Cache" under an output folder on a
// background thread, so a preview can show the copy. Each source has its own
// entry: a folder named by a digest of its path, size and modification time,
// holding the copy under the source's own name. An entry that exists is handed
// back without copying again; a copy lands under its name only once complete.
class FileCacheService {
public:
    // The cached copy, or the failure.
    using Result = std::variant<std::filesystem::path, std::exception_ptr>;
    using Progress = std::function<void(double fractionCopied)>;
    using Completion = std::function<void(const Result& result)>;

    explicit FileCacheService(FileManagerService fileService = FileManagerService());

    // Starts the copy and returns at once. `progress` runs on the main thread
    // (see mainThread) after each chunk, copied bytes ÷ size, and the copy waits
    // for it; `completion` runs on the task's thread, exactly once unless the
    // task is cancelled. Failures are FileServiceError "FileCacheService" 1 (no
    // file given), 2 (the source or the copy cannot be opened), or the file
    // system's error (a failed read or write never ends as a short copy).
    FileCacheTask cacheFileAsync(std::optional<std::filesystem::path> fileURL,
                                 std::filesystem::path outputFolderURL, Progress progress,
                                 Completion completion) const;

    static constexpr std::string_view cacheFolderName = "Cache";
    static constexpr std::size_t bufferSize = 512 * 1024;

private:
    FileManagerService fileService_;
};

} // namespace quarn
