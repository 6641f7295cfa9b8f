#include "updater/core/Services/HashService.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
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

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() { ::close(descriptor_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return descriptor_; }

private:
    int descriptor_;
};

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

std::string lowerCaseHex(const unsigned char* bytes, unsigned length)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// Reads a file on a thread of its own, one block ahead of its consumer, so
// that the next block is read while the previous one is hashed. Two fixed
// buffers, whatever the file's size: the reader fills one while the consumer
// holds the other.
class ReadAhead {
public:
    ReadAhead(int descriptor, std::size_t blockSize)
        : descriptor_(descriptor),
          blocks_{Block{std::vector<unsigned char>(blockSize)}, Block{std::vector<unsigned char>(blockSize)}},
          reader_([this](std::stop_token stop) { readBlocks(stop); })
    {
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next block of the file; empty at its end. It stays valid until the
    // next call. Throws std::system_error with the read's error.
    std::span<const unsigned char> next()
    {
        std::unique_lock lock(mutex_);
        if (holding_) {
            blocks_[taken_].filled = false;
            taken_ ^= 1;
            changed_.notify_all();
        }
        changed_.wait(lock, [this] { return blocks_[taken_].filled; });
        holding_ = true;
        const Block& block = blocks_[taken_];
        if (block.error != 0)
            throw std::system_error(block.error, std::generic_category());
        return {block.bytes.data(), block.size};
    }

private:
    struct Block {
        std::vector<unsigned char> bytes;
        std::size_t size = 0;
        int error = 0;
        bool filled = false; // by the reader, not yet given back by the consumer
    };

    void readBlocks(std::stop_token stop)
    {
        for (std::size_t index = 0;; index ^= 1) {
            {
                std::unique_lock lock(mutex_);
                if (!changed_.wait(lock, stop, [&] { return !blocks_[index].filled; }))
                    return;
            }
            // The block is the reader's alone until it is marked filled.
            Block& block = blocks_[index];
            ssize_t count = 0;
            do
                count = ::read(descriptor_, block.bytes.data(), block.bytes.size());
            while (count < 0 && errno == EINTR);
            const int error = count < 0 ? errno : 0;
            const std::scoped_lock lock(mutex_);
            block.error = error;
            block.size = count < 0 ? 0 : static_cast<std::size_t>(count);
            block.filled = true;
            changed_.notify_all();
            if (count <= 0)
                return;
        }
    }

    const int descriptor_;
    std::array<Block, 2> blocks_;
    std::size_t taken_ = 0; // the block the consumer holds or waits for
    bool holding_ = false;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::jthread reader_; // last: it stops and joins before the blocks go
};

} // namespace

std::string HashService::hash(const std::filesystem::path& fileAt, Algorithm algorithm, const Progress& progress) const
{
    if (bufferSize < 1)
        throw std::invalid_argument("HashService needs a buffer of at least one byte");

    const int descriptor = ::open(fileAt.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        throwSystemError("Cannot open " + fileAt.string());
    const FileDescriptor file(descriptor);

    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throwSystemError("Cannot read the size of " + fileAt.string());
    const auto size = static_cast<double>(status.st_size);
    const bool reportsProgress = status.st_size > 0 && progress;
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), digestFor(algorithm), nullptr) != 1)
        throw std::runtime_error("Cannot start the digest");

    ReadAhead blocks(file.get(), static_cast<std::size_t>(bufferSize));
    std::uint64_t totalRead = 0;
    for (;;) {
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
    return lowerCaseHex(digest, length);
}

} // namespace quarn::updater
