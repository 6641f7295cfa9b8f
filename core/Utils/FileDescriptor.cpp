#include "core/Utils/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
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

// The most a copy reads or writes at once.
constexpr off_t kCopyBlock = 1 << 20;

off_t sizeOf(const FileDescriptor& file, const std::filesystem::path& path)
{
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throwFileError("Failed to read", path, errno);
    return status.st_size;
}

class SourceChangedCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "copy"; }
    std::string message(int) const override { return "changed while it was copied"; }
};

// Writes the pieces of a copy at their offsets, each at or past the end of
// those before it. The gap before a piece becomes a hole by setting the
// copy's length to where the piece starts, so that no write starts past the
// file's end: FAT through FUSE refuses such a write unless it starts on a
// cluster boundary, and the refusal leaves the file longer all the same. A
// disk that refuses to set a length (FAT through FUSE again) gets every gap
// written as zeros, in order.
class HoleKeepingWriter {
public:
    HoleKeepingWriter(const FileDescriptor& file, const std::filesystem::path& path,
                      const std::function<bool()>& stopRequested)
        : file_(file), path_(path), stopRequested_(stopRequested)
    {
    }

    // Writes `bytes` at `offset`; false when stopRequested stopped it while a
    // gap was written.
    bool write(off_t offset, std::string_view bytes)
    {
        if (!extendTo(offset))
            return false;
        writeWhole(offset, bytes);
        end_ = offset + static_cast<off_t>(bytes.size());
        return true;
    }

    // Makes the copy `length` long, a hole or zeros past what was written;
    // false when stopRequested stopped it.
    bool extendTo(off_t length)
    {
        if (length <= end_)
            return true;
        if (!gapsAsZeros_ && ::ftruncate(file_.get(), length) == 0) {
            end_ = length;
            return true;
        }
        gapsAsZeros_ = true; // a failure of the disk itself comes again below
        return writeZerosUpTo(length);
    }

private:
    void writeWhole(off_t offset, std::string_view bytes) const
    {
        seekTo(file_, offset, SEEK_SET, path_, "Failed to write");
        file_.writeAll(bytes, path_);
    }

    bool writeZerosUpTo(off_t offset)
    {
        const auto block = static_cast<std::size_t>(std::min(offset - end_, kCopyBlock));
        if (zeros_.size() < block)
            zeros_.resize(block);
        while (end_ < offset) {
            if (stopRequested_ && stopRequested_())
                return false;
            const auto count = static_cast<std::size_t>(std::min<off_t>(offset - end_, static_cast<off_t>(zeros_.size())));
            writeWhole(end_, std::string_view(zeros_.data(), count));
            end_ += static_cast<off_t>(count);
        }
        return true;
    }

    const FileDescriptor& file_;
    const std::filesystem::path& path_;
    const std::function<bool()>& stopRequested_;
    off_t end_ = 0;
    bool gapsAsZeros_ = false;
    std::vector<char> zeros_;
};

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

std::error_code sourceChangedError()
{
    static const SourceChangedCategory category;
    return {1, category};
}

CopyEnd copyKeepingHoles(const FileDescriptor& source, const std::filesystem::path& sourcePath,
                         const FileDescriptor& destination, const std::filesystem::path& destinationPath,
                         const std::function<bool()>& stopRequested)
{
    const off_t size = sizeOf(source, sourcePath);
    // A small file needs no larger buffer than itself.
    std::vector<char> buffer(static_cast<std::size_t>(std::clamp<off_t>(size, 1, kCopyBlock)));
    HoleKeepingWriter copy(destination, destinationPath, stopRequested);
    for (off_t offset = 0; offset < size;) {
        // The next range of data; ENXIO: none from here to the source's end,
        // which may have come sooner than the size (told below).
        const off_t data = ::lseek(source.get(), offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;
        if (data < 0)
            throwFileError("Failed to read", sourcePath, errno);
        off_t hole = ::lseek(source.get(), data, SEEK_HOLE);
        if (hole < 0 && errno == ENXIO) // the source got shorter meanwhile
            return CopyEnd::sourceChanged;
        if (hole < 0)
            throwFileError("Failed to read", sourcePath, errno);
        hole = std::min(hole, size);
        seekTo(source, data, SEEK_SET, sourcePath, "Failed to read");
        for (offset = data; offset < hole;) {
            if (stopRequested && stopRequested())
                return CopyEnd::stopped;
            const auto wanted = static_cast<std::size_t>(std::min<off_t>(hole - offset, static_cast<off_t>(buffer.size())));
            const std::size_t count = source.readSome(buffer.data(), wanted, sourcePath);
            if (count == 0) // an end before the size: the copy ends at the bytes read
                return CopyEnd::sourceChanged;
            if (!copy.write(offset, std::string_view(buffer.data(), count)))
                return CopyEnd::stopped;
            offset += static_cast<off_t>(count);
        }
    }
    if (stopRequested && stopRequested())
        return CopyEnd::stopped;
    // A source that is shorter now holds less than was read, or ends before
    // the hole that seemed to end it: the copy gets no byte past what it read.
    if (sizeOf(source, sourcePath) < size)
        return CopyEnd::sourceChanged;
    // A hole that ends the source ends the copy as well.
    if (!copy.extendTo(size))
        return CopyEnd::stopped;
    return CopyEnd::whole;
}

void setPermissionsWhereKept(const FileDescriptor& file, mode_t mode, const std::filesystem::path& path)
{
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throwFileError("Failed to set the permissions", path, errno);
    if ((status.st_mode & 07777) == (mode & 07777))
        return;
    if (::fchmod(file.get(), mode & 07777) != 0 && errno != EPERM && errno != ENOSYS)
        throwFileError("Failed to set the permissions", path, errno);
}

} // namespace quarn
