#include "core/Utils/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace quarn {
namespace {

[[noreturn]] void throwFileError(const char* what, const std::filesystem::path& path, int code)
{
    throw std::filesystem::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

off_t seekTo(const FileDescriptor& file, off_t offset, int whence, const std::filesystem::path& path,
             const char* failure)
{
    const off_t reached = ::lseek(file.get(), offset, whence);
    if (reached < 0)
        throwFileError(failure, path, errno);
    return reached;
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

bool copyKeepingHoles(const FileDescriptor& source, const std::filesystem::path& sourcePath,
                      const FileDescriptor& destination, const std::filesystem::path& destinationPath,
                      const std::function<bool()>& stopRequested)
{
    struct stat status {};
    if (::fstat(source.get(), &status) != 0)
        throwFileError("Failed to read", sourcePath, errno);
    const off_t size = status.st_size;
    std::vector<char> buffer(1 << 20);
    off_t copiedTo = 0; // where the copy ends so far
    for (off_t offset = 0; offset < size;) {
        // The next range of data; ENXIO: none up to the end.
        const off_t data = ::lseek(source.get(), offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;
        if (data < 0)
            throwFileError("Failed to read", sourcePath, errno);
        const off_t hole = std::min(seekTo(source, data, SEEK_HOLE, sourcePath, "Failed to read"), size);
        seekTo(source, data, SEEK_SET, sourcePath, "Failed to read");
        seekTo(destination, data, SEEK_SET, destinationPath, "Failed to write");
        for (offset = data; offset < hole;) {
            if (stopRequested && stopRequested())
                return false;
            const auto wanted = static_cast<std::size_t>(std::min<off_t>(hole - offset, static_cast<off_t>(buffer.size())));
            const std::size_t count = source.readSome(buffer.data(), wanted, sourcePath);
            if (count == 0)
                break; // the source got shorter
            destination.writeAll(std::string_view(buffer.data(), count), destinationPath);
            offset += static_cast<off_t>(count);
            copiedTo = offset;
        }
        offset = std::max(offset, hole);
    }
    if (stopRequested && stopRequested())
        return false;
    // A hole that ends the source ends the copy as well: its last byte, a
    // zero, is written rather than the length set, as some file systems (FAT
    // through FUSE) refuse to set a file's length.
    if (copiedTo < size) {
        seekTo(destination, size - 1, SEEK_SET, destinationPath, "Failed to write");
        destination.writeAll(std::string_view("\0", 1), destinationPath);
    }
    return true;
}

} // namespace quarn
