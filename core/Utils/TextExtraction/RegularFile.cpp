/*
 * Opens, reads and copies files while making sure that each one is a regular file. The check is
 * made with fstat on the descriptor already held, not on the path, so the file that was checked is
 * the file that is read even if the name is changed in between. RegularFile owns its descriptor
 * until release() hands it to a FileDescriptor, as readRegularFile and copyRegularFileAt do.
 * Opening never waits, except that a copy whose source is under a lease goes on to openLeased,
 * which does.
 */
#include "core/Utils/TextExtraction/RegularFile.h"

#include "core/Utils/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace quarn {

namespace {

// message() ignores the value, since the category has one meaning.
class NotRegularFileCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "regular file"; }
    std::string message(int) const override { return "not a regular file"; }
};

} // namespace

std::error_code RegularFile::notRegularFile()
{
    // An error_code points to its category and compares categories by address, so there must be a
    // single instance that outlives the codes. The value is 1 because an error_code of 0 tests as
    // no error.
    static const NotRegularFileCategory category;
    return {1, category};
}

std::optional<RegularFile> RegularFile::open(const std::filesystem::path& path, Links links)
{
    std::error_code ignored;
    return open(path, links, ignored);
}

std::optional<RegularFile> RegularFile::open(const std::filesystem::path& path, Links links,
                                             std::error_code& failure)
{
    return openIn(AT_FDCWD, path.string(), links, failure);
}

std::optional<RegularFile> RegularFile::openIn(int folder, const std::string& name, Links links,
                                               std::error_code& failure)
{
    // O_NONBLOCK makes the open of a FIFO without a writer return at once, and makes a leased file
    // fail with EWOULDBLOCK, which copyRegularFileAt looks for. O_NOFOLLOW refuses a link only as
    // the last part of the name; links in the folders before it are still followed.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0);
    const int descriptor = ::openat(folder, name.c_str(), flags);
    if (descriptor < 0) {
        failure = {errno, std::system_category()};
        return std::nullopt;
    }
    // Owns the descriptor from here on, so the early returns below close it. They read errno
    // first, before that close can change it.
    RegularFile file(descriptor);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        failure = {errno, std::system_category()};
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        failure = notRegularFile();
        return std::nullopt;
    }
    failure.clear();
    return file;
}

RegularFile::RegularFile(RegularFile&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

// Leaves -1 behind, so the destructor closes nothing afterwards.
int RegularFile::release()
{
    return std::exchange(descriptor_, -1);
}

// Works only in this process and while the descriptor stays open.
std::filesystem::path RegularFile::descriptorPath() const
{
    return "/proc/self/fd/" + std::to_string(descriptor_);
}

// Makes one successful read at most, so a result shorter than `count` does not prove that the end
// is reached; only an empty one for a nonzero `count` does. A call interrupted by a signal is
// repeated.
std::optional<std::string> RegularFile::read(std::size_t count)
{
    std::string bytes(count, '\0');
    ssize_t got = 0;
    do
        got = ::read(descriptor_, bytes.data(), count);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

// pread leaves the current position alone, so calls may be mixed with read().
std::optional<std::string> RegularFile::readAt(std::size_t count, long long offset)
{
    std::string bytes(count, '\0');
    ssize_t got = 0;
    do
        got = ::pread(descriptor_, bytes.data(), count, offset);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

namespace {

// The regular file `source`, which another program holds a lease on, opened
// once the lease is given up. Looked at first without being opened for
// reading, so that what waits is never a pipe put in its place.
FileDescriptor openLeased(const FolderEntry& source, RegularFile::Links links, std::error_code& failure)
{
    // O_PATH only locates the file: it neither blocks on a pipe nor disturbs the lease. With
    // O_NOFOLLOW it yields a symbolic link itself instead of failing, and the S_ISREG test below
    // then turns the link away.
    const FileDescriptor found(::openat(source.folder, source.name.c_str(),
                                        O_PATH | O_CLOEXEC | (links == RegularFile::Links::refuse ? O_NOFOLLOW : 0)));
    struct stat status {};
    if (!found.isOpen() || ::fstat(found.get(), &status) != 0) {
        failure = {errno, std::system_category()};
        return FileDescriptor();
    }
    if (!S_ISREG(status.st_mode)) {
        failure = RegularFile::notRegularFile();
        return FileDescriptor();
    }
    // Waits until the holder gives the lease up, or the system breaks it.
    const std::string reopened = "/proc/self/fd/" + std::to_string(found.get());
    // Goes through the descriptor rather than the name, so it opens the very file checked above.
    // O_NONBLOCK is left out on purpose here, as it would fail again instead of waiting.
    FileDescriptor file(::open(reopened.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen())
        failure = {errno, std::system_category()};
    return file;
}

} // namespace

std::string readRegularFile(const std::filesystem::path& path, RegularFile::Links links, std::size_t largest)
{
    std::error_code failure;
    std::optional<RegularFile> opened = RegularFile::open(path, links, failure);
    if (!opened)
        throw std::filesystem::filesystem_error("Failed to read", path, failure);
    const FileDescriptor file(opened->release());
    std::string bytes;
    std::array<char, 64 * 1024> buffer;
    // One byte past the bound tells a file that is larger, or that grows
    // while it is read, from one that ends there.
    while (bytes.size() <= largest) {
        // For a bound of 100000 the first request is 65536 bytes and the next, after a full read,
        // 100001 - 65536 = 34465, so the text never grows past `largest` + 1.
        const std::size_t wanted = std::min(buffer.size(), largest + 1 - bytes.size());
        const std::size_t count = file.readSome(buffer.data(), wanted, path);
        if (count == 0)
            return bytes;
        bytes.append(buffer.data(), count);
    }
    throw std::filesystem::filesystem_error("Failed to read", path, std::make_error_code(std::errc::file_too_large));
}

void copyRegularFileAt(const FolderEntry& source, RegularFile::Links links, const FolderEntry& destination,
                       std::optional<mode_t> mode, const char* failure, bool flush, bool* made)
{
    std::error_code openFailure;
    std::optional<RegularFile> opened = RegularFile::openIn(source.folder, source.name, links, openFailure);
    FileDescriptor input(opened ? opened->release() : -1);
    // The non-blocking open reports a lease this way. Any other failure keeps its error code for
    // the exception below.
    if (!opened && openFailure == std::errc::operation_would_block)
        input = openLeased(source, links, openFailure);
    if (!input.isOpen())
        throw std::filesystem::filesystem_error(failure, source.shown, openFailure);
    struct stat status {};
    // The source's mode is needed only when the caller gives none; otherwise `status` stays zero
    // and value_or passes it over.
    if (!mode && ::fstat(input.get(), &status) != 0)
        throw std::filesystem::filesystem_error(failure, source.shown, std::error_code(errno, std::generic_category()));
    // Drops the file type bits: a source mode of 0104755 becomes 04755, and the file is first
    // created with 0755.
    const mode_t permissions = mode.value_or(status.st_mode) & 07777;
    // Made with the permission bits, the special ones (set-user-ID and the
    // like) aside until it holds the whole copy.
    FileDescriptor output(::openat(destination.folder, destination.name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions & 0777));
    // O_EXCL makes an existing destination an error, so nothing already there is overwritten.
    if (!output.isOpen())
        throw std::filesystem::filesystem_error(failure, destination.shown, std::error_code(errno, std::generic_category()));
    // Set before any data is copied, so that a caller who catches a later exception knows that the
    // new file was created.
    if (made)
        *made = true;
    if (copyKeepingHoles(input, source.shown, output, destination.shown) == CopyEnd::sourceChanged)
        throw std::filesystem::filesystem_error(failure, source.shown, sourceChangedError());
    // The umask may have narrowed them; a disk that keeps no modes keeps its own.
    setPermissionsWhereKept(output, permissions, destination.shown);
    // Comes after both the data and the permissions are in place, so that the flush follows the
    // last change.
    if (flush)
        output.sync(destination.shown);
    output.close(destination.shown);
}

void copyRegularFile(const std::filesystem::path& source, RegularFile::Links links,
                     const std::filesystem::path& destination, std::optional<mode_t> mode, const char* failure)
{
    copyRegularFileAt({AT_FDCWD, source.string(), source}, links, {AT_FDCWD, destination.string(), destination}, mode,
                      failure);
}

} // namespace quarn
