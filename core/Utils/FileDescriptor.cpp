#include "core/Utils/FileDescriptor.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quarn {
namespace {

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int code)
{
    throw std::filesystem::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

} // namespace

FileDescriptor::~FileDescriptor()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = other.release();
    }
    return *this;
}

FileDescriptor FileDescriptor::duplicate(const std::filesystem::path& path) const
{
    FileDescriptor copy(::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0));
    if (!copy.isOpen())
        throwFileError("Failed to open", path, errno);
    return copy;
}

std::size_t FileDescriptor::readSome(char* buffer, std::size_t size, const std::filesystem::path& path) const
{
    while (true) {
        const ssize_t count = ::read(descriptor_, buffer, size);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throwFileError("Failed to read", path, errno);
    }
}

void FileDescriptor::writeAll(std::string_view bytes, const std::filesystem::path& path) const
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwFileError("Failed to write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void FileDescriptor::close(const std::filesystem::path& path)
{
    if (::close(release()) != 0)
        throwFileError("Failed to write", path, errno);
}

void FileDescriptor::sync(const std::filesystem::path& path) const
{
    while (::fsync(descriptor_) != 0) {
        if (errno != EINTR)
            throwFileError("Failed to write", path, errno);
    }
}

FileDescriptor openFile(const std::filesystem::path& path, int flags, int mode, const char* failure)
{
    FileDescriptor file(::open(path.c_str(), flags | O_CLOEXEC, mode));
    if (!file.isOpen())
        throwFileError(failure, path, errno);
    return file;
}

void syncToDisk(const std::filesystem::path& path)
{
    // O_NONBLOCK: a FIFO put in the way opens without waiting for a writer.
    openFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0, "Failed to write").sync(path);
}

} // namespace quarn
