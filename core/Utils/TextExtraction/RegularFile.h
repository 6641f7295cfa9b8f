#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace quarn {

// An open regular file, read-only. Evidence may hold FIFOs and device nodes,
// which would block a reader forever or never end: opening anything but a
// regular file gives none, and the open itself never waits.
class RegularFile {
public:
    enum class Links { follow, refuse };

    static std::optional<RegularFile> open(const std::filesystem::path& path, Links links);
    // The same, and when it gives none `failure` says why: the system's error,
    // or notRegularFile() for a FIFO, a device, a socket or a folder.
    static std::optional<RegularFile> open(const std::filesystem::path& path, Links links,
                                           std::error_code& failure);
    static std::error_code notRegularFile();
    // The same for the entry `name` of the open folder `folder`, reached
    // through the folder's descriptor rather than a path.
    static std::optional<RegularFile> openIn(int folder, const std::string& name, Links links,
                                             std::error_code& failure);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    int descriptor() const { return descriptor_; }
    // Hands the descriptor over to a caller that closes it.
    int release();
    // A path that opens this same file ("/proc/self/fd/N"), for libraries that
    // take only a path.
    std::filesystem::path descriptorPath() const;

    // Up to `count` bytes from the current position; none on an error, empty at the end.
    std::optional<std::string> read(std::size_t count);
    // Up to `count` bytes from `offset`, in one positioned read.
    std::optional<std::string> readAt(std::size_t count, long long offset);

private:
    explicit RegularFile(int descriptor) : descriptor_(descriptor) {}

    int descriptor_ = -1;
};

// The whole content of the regular file at `path`, opened as RegularFile::open
// opens it and read through a fixed buffer, when it holds at most `largest`
// bytes. Throws std::filesystem::filesystem_error naming the path when it
// cannot be opened (RegularFile::notRegularFile() for a FIFO, a device, a
// socket or a folder) or read, and with std::errc::file_too_large once it has
// read one byte past `largest`: a file that keeps growing, or a large sparse
// one, costs no more than that to refuse.
std::string readRegularFile(const std::filesystem::path& path, RegularFile::Links links, std::size_t largest);

// An entry of an open folder, or a path when `folder` is AT_FDCWD, and the
// path that names it in messages.
struct FolderEntry {
    int folder;
    std::string name;
    std::filesystem::path shown;
};

// Copies the regular file `source`, opened as RegularFile::openIn opens it
// (a file that another program holds a lease on is waited for, never a pipe),
// to a new file `destination`, made without following a link there, with the
// permission bits `mode` (the source's when none are given) where the disk
// keeps them (setPermissionsWhereKept). The copy keeps the source's holes
// (copyKeepingHoles), so a sparse file costs the data it holds, and its bytes
// equal the source's. With `flush`, it is on the disk before it returns.
// `made`, when given, is set once the new file exists. Throws
// std::filesystem::filesystem_error naming the path that fails, with `failure`
// as the text when a file cannot be opened or made, or when the source ends
// before the size it had as the copy began (sourceChangedError()).
void copyRegularFileAt(const FolderEntry& source, RegularFile::Links links, const FolderEntry& destination,
                       std::optional<mode_t> mode, const char* failure, bool flush = false, bool* made = nullptr);

// copyRegularFileAt between paths.
void copyRegularFile(const std::filesystem::path& source, RegularFile::Links links,
                     const std::filesystem::path& destination, std::optional<mode_t> mode, const char* failure);

} // namespace quarn
