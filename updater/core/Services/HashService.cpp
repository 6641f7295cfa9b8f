#include "updater/core/Services/HashService.h"

#include "core/Utils/Digest.h"
#include "core/Utils/FileDescriptor.h"
#include "updater/core/Errors/CancellationError.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <system_error>
#include <thread>
#include <vector>

namespace quarn::updater {
namespace {

[[noreturn]] void throwSystemError(const std::string& what)
{
    throw std::system_error(errno, std::generic_category(), what);
}

const EVP_MD* digestFor(HashService::Algorithm algorithm)
{
    switch (algorithm) {
    case HashService::Algorithm::sha256: return EVP_sha256();
    case HashService::Algorithm::md5: return EVP_md5();
    }
    return nullptr;
}

// Reads a file on a thread of its own, one block ahead of its consumer, so
// that the next block is read while the previous one is hashed. Two fixed
// buffers, whatever the file's size: the reader fills one while the consumer
// holds the other.
//
// A block changes hands through two counters, without a lock or a system call
// on the consumer's side. Waking a sleeping thread costs the waker an
// interrupt to the other core (some 20 microseconds on a virtual machine, 3 %
// of hashing a mebibyte), so a consumer with work in hand never wakes the
// reader: the reader, several times faster than the hash, naps briefly and
// looks again. Only a consumer that has run dry wakes it, and waits. With a
// single processor for both threads the naps would only interrupt the hash,
// so there the reader sleeps until the consumer runs dry.
class ReadAhead {
public:
    ReadAhead(int descriptor, std::size_t blockSize)
        : descriptor_(descriptor), blockSize_(blockSize),
          buffers_(std::make_unique_for_overwrite<unsigned char[]>(2 * blockSize)),
          reader_([this](std::stop_token stop) { readBlocks(stop); })
    {
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block of the file; empty at its end. It stays valid until the
    // next call. Throws std::system_error with the read's error.
    std::span<const unsigned char> next()
    {
        if (taken_ > 0) // the caller is done with the block it had last
            released_.store(taken_, std::memory_order_release);
        if (filled_.load(std::memory_order_acquire) <= taken_)
            waitForBlock();
        const std::uint64_t index = taken_++;
        const Block& block = blocks_[index % 2];
        if (block.error != 0)
            throw std::system_error(block.error, std::generic_category());
        return {bufferOf(index), block.size};
    }

private:
    struct Block {
        std::size_t size = 0;
        int error = 0;
    };

    // Long enough that a nap costs little, short enough that the reader is
    // back well before the consumer has hashed a block of a mebibyte.
    static constexpr std::chrono::microseconds nap{100};

    unsigned char* bufferOf(std::uint64_t index) const { return buffers_.get() + index % 2 * blockSize_; }

    static bool hasOtherProcessors()
    {
        cpu_set_t processors;
        return ::sched_getaffinity(0, sizeof processors, &processors) != 0 || CPU_COUNT(&processors) > 1;
    }

    void waitForBlock()
    {
        std::unique_lock lock(mutex_);
        consumerWaits_ = true;
        changed_.notify_all(); // cuts the reader's nap short
        changed_.wait(lock, [this] { return filled_.load(std::memory_order_acquire) > taken_; });
        consumerWaits_ = false;
    }

    // Whether the block of this index can be read into: the consumer has
    // given back the block that last used its buffer.
    bool canFill(std::uint64_t index) const { return index < released_.load(std::memory_order_acquire) + 2; }

    void readBlocks(std::stop_token stop)
    {
        for (std::uint64_t index = 0;; ++index) {
            if (!canFill(index)) {
                std::unique_lock lock(mutex_);
                while (!canFill(index)) {
                    if (readerNaps_)
                        changed_.wait_for(lock, stop, nap, [&] { return canFill(index); });
                    else
                        changed_.wait(lock, stop, [&] { return canFill(index); });
                    if (stop.stop_requested())
                        return;
                }
            }
            // The buffer is the reader's alone until the block is published.
            ssize_t count = 0;
            do
                count = ::read(descriptor_, bufferOf(index), blockSize_);
            while (count < 0 && errno == EINTR);
            Block& block = blocks_[index % 2];
            block.error = count < 0 ? errno : 0;
            block.size = count < 0 ? 0 : static_cast<std::size_t>(count);
            {
                const std::scoped_lock lock(mutex_);
                filled_.store(index + 1, std::memory_order_release);
                if (consumerWaits_)
                    changed_.notify_all();
            }
            if (count <= 0)
                return;
        }
    }

    const int descriptor_;
    const std::size_t blockSize_;
    const bool readerNaps_ = hasOtherProcessors(); // the reader starts on the processors of its creator
    const std::unique_ptr<unsigned char[]> buffers_;
    std::array<Block, 2> blocks_;
    std::atomic<std::uint64_t> filled_{0};   // blocks published by the reader
    std::atomic<std::uint64_t> released_{0}; // blocks given back by the consumer
    std::uint64_t taken_ = 0;                // the consumer's own count of blocks taken
    bool consumerWaits_ = false;             // guarded by mutex_
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::jthread reader_; // last: it stops and joins before the buffers go
};

} // namespace

void HashService::requireBuffer() const
{
    if (bufferSize < 1)
        throw std::invalid_argument("HashService needs a buffer of at least one byte");
}

std::string HashService::hash(const std::filesystem::path& fileAt, Algorithm algorithm, const Progress& progress,
    std::stop_token stopToken) const
{
    requireBuffer();
    const FileDescriptor file(::open(fileAt.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        throwSystemError("Cannot open " + fileAt.string());
    return hashFromPosition(file.get(), fileAt, algorithm, progress, std::move(stopToken));
}

std::string HashService::hash(int descriptor, const std::filesystem::path& shown, Algorithm algorithm,
    const Progress& progress, std::stop_token stopToken) const
{
    requireBuffer();
    if (::lseek(descriptor, 0, SEEK_SET) != 0)
        throwSystemError("Cannot read " + shown.string());
    return hashFromPosition(descriptor, shown, algorithm, progress, std::move(stopToken));
}

std::string HashService::hashFromPosition(int descriptor, const std::filesystem::path& fileAt, Algorithm algorithm,
    const Progress& progress, std::stop_token stopToken) const
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        throwSystemError("Cannot read the size of " + fileAt.string());
    const auto size = static_cast<double>(status.st_size);
    const bool reportsProgress = status.st_size > 0 && progress;
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);

    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), digestFor(algorithm), nullptr) != 1)
        throw std::runtime_error("Cannot start the digest");

    ReadAhead blocks(descriptor, static_cast<std::size_t>(bufferSize));
    std::uint64_t totalRead = 0;
    for (;;) {
        throwIfCancelled(stopToken);
        std::span<const unsigned char> block;
        try {
            block = blocks.next();
        } catch (const std::system_error& failure) {
            throw std::system_error(failure.code(), "Cannot read " + fileAt.string());
        }
        if (block.empty())
            break;
        if (EVP_DigestUpdate(context.get(), block.data(), block.size()) != 1)
            throw std::runtime_error("Cannot update the digest");
        totalRead += block.size();
        if (reportsProgress)
            progress(static_cast<double>(totalRead) / size);
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::runtime_error("Cannot finish the digest");
    return lowerCaseHex(std::span(digest, length));
}

} // namespace quarn::updater
