#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace quarn::updater::testing {

// Sees every flush to the disk that the test program makes (fsync, fdatasync
// and syncfs, which the program defines in place of the C library's), while
// it lives: the path of each flushed file or folder in order, and a flush that
// fails, as a failing drive's does, for each path `failing` picks (the path it
// has at the flush). One at a time.
class FlushRecorder {
public:
    using Failing = std::function<bool(const std::filesystem::path&)>;

    explicit FlushRecorder(Failing failing = {});
    ~FlushRecorder();
    FlushRecorder(const FlushRecorder&) = delete;
    FlushRecorder& operator=(const FlushRecorder&) = delete;

    // Every path flushed so far, in order.
    std::vector<std::filesystem::path> flushed() const;
    // Whether the file or folder now at `path` was flushed, under this name or
    // one it had before a rename, and flushed before the first flush of a path
    // `before` picks, when given.
    bool wasFlushed(const std::filesystem::path& path,
        const std::function<bool(const std::filesystem::path&)>& before = {}) const;
    // How many times the file or folder now at `path` was flushed, under any name.
    std::size_t timesFlushed(const std::filesystem::path& path) const;
};

} // namespace quarn::updater::testing
