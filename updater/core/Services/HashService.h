#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

namespace quarn::updater {

// Digest of a file of any size, streamed through two fixed buffers, so memory
// use stays at two buffers whatever the file's size: a reading thread fills one
// while the caller hashes the other, so the hash runs at the processor's speed
// rather than at the sum of read and hash times. `hash` blocks its caller for
// the whole read: call it off the main thread (the pipeline's step bodies run
// on a worker and forward the progress to the main thread).
struct HashService {
    enum class Algorithm { sha256, md5 };

    // Called after each block with the fraction of the file read so far; only
    // for files of at least one byte.
    using Progress = std::function<void(double fraction)>;

    // The size of each of the two buffers.
    std::int64_t bufferSize = 1048576;

    // The digest as lower-case hexadecimal text. Fails with std::system_error
    // when the file cannot be opened, measured or read, and with
    // CancellationError, before the next block, once `stopToken` is asked to stop.
    std::string hash(const std::filesystem::path& fileAt, Algorithm algorithm, const Progress& progress = {},
        std::stop_token stopToken = {}) const;
    // The same for the file open as `descriptor`, read from its start whatever
    // its position, and named `shown` in errors: the digest is that of the
    // file opened, whatever its path names by now.
    std::string hash(int descriptor, const std::filesystem::path& shown, Algorithm algorithm,
        const Progress& progress = {}, std::stop_token stopToken = {}) const;

private:
    void requireBuffer() const;
    std::string hashFromPosition(int descriptor, const std::filesystem::path& fileAt, Algorithm algorithm,
        const Progress& progress, std::stop_token stopToken) const;
};

} // namespace quarn::updater
