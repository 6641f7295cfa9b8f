#include "updater/core/Services/HashService.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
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

    std::vector<unsigned char> buffer(static_cast<std::size_t>(bufferSize));
    std::uint64_t totalRead = 0;
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throwSystemError("Cannot read " + fileAt.string());
        }
        if (count == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(count)) != 1)
            throw std::runtime_error("Cannot update the digest");
        totalRead += static_cast<std::uint64_t>(count);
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
