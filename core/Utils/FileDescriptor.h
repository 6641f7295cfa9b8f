#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <utility>

namespace quarn {

// An open POSIX file descriptor, closed when the object goes away. The calls
// below retry on EINTR and throw std::filesystem::filesystem_error naming `path`.
class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor = -1) : descriptor_(descriptor) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return descriptor_; }
    bool isOpen() const { return descriptor_ >= 0; }
    int release() { return std::exchange(descriptor_, -1); }

    // Another descriptor of the same open file, closed on exec.
    FileDescriptor duplicate(const std::filesystem::path& path) const;
    // Up to `size` bytes into `buffer`; 0 only at the end of the file.
    std::size_t readSome(char* buffer, std::size_t size, const std::filesystem::path& path) const;
    // Every byte, in as many writes as it takes.
    void writeAll(std::string_view bytes, const std::filesystem::path& path) const;
    // Closes now, reporting the delayed write errors that some file systems give only here.
    void close(const std::filesystem::path& path);
    // Returns once what was written through the file (or, for a folder, its
    // entries) is on the disk, where a crash or a power cut leaves it.
    void sync(const std::filesystem::path& path) const;

private:
    int descriptor_;
};

// Opens the file with the open(2) flags (O_CLOEXEC is added) or throws with `failure` as the text.
FileDescriptor openFile(const std::filesystem::path& path, int flags, int mode = 0644,
                        const char* failure = "Failed to open");

// How a copy by copyKeepingHoles ended.
enum class CopyEnd {
    whole,         // every byte of the source, to the size it had when the copy began
    stopped,       // stopRequested asked for it: the copy holds a part of them
    sourceChanged, // the source ended before that size: the copy ends at the bytes read
};

// The error of a copy that ended as CopyEnd::sourceChanged, for a caller that
// reports it as an error: "changed while it was copied".
std::error_code sourceChangedError();

// Copies the regular file open as `source` into the empty file open as
// `destination`, keeping the source's holes: only the ranges that hold data
// are read and written, through a fixed buffer, and the copy ends where the
// source does, so a sparse file of terabytes costs the data it holds. A gap
// becomes a hole by setting the copy's length, never by a write past its end
// (FAT through FUSE refuses one that starts off a cluster boundary, and is
// left longer for it); where the disk refuses to set a length, the gap is
// written as zeros, in order. The bytes read back equal the source's; a
// source that ends before the size it had at the start (a log rotated
// meanwhile) gives a copy of the bytes read and no more, and sourceChanged.
// `stopRequested`, when given, is asked before each block: the copy stops
// then. Throws std::filesystem::filesystem_error naming the path whose read
// or write fails.
CopyEnd copyKeepingHoles(const FileDescriptor& source, const std::filesystem::path& sourcePath,
                         const FileDescriptor& destination, const std::filesystem::path& destinationPath,
                         const std::function<bool()>& stopRequested = {});

// Gives the open file or folder the permission bits `mode`, unless it has them
// already (made with them, the umask taking none). A disk that keeps no modes
// (FAT and exFAT show one fixed mode) refuses the change, with EPERM from the
// kernel's drivers and ENOSYS through FUSE: the file keeps the disk's mode,
// and that is no failure. Throws std::filesystem::filesystem_error naming
// `path` for any other error.
void setPermissionsWhereKept(const FileDescriptor& file, mode_t mode, const std::filesystem::path& path);

// FileDescriptor::sync of the file or folder at `path`, which is not followed when it is a link.
void syncToDisk(const std::filesystem::path& path);

} // namespace quarn
