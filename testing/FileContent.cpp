/*
 * Writes, reads, measures and compares files and folders. Reading a missing file gives an empty,
 * zero or false result instead of an exception, so a caller that must tell a missing file from an
 * empty one checks that separately. Comparing two files skips the holes they share, whereas the
 * snapshot of a folder reads each regular file whole through contentOf.
 */
#include "testing/FileContent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

namespace quarn::testing {

std::string contentOf(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    // Drops the file type: 0100644 becomes 0644. A file whose bits are all clear gives 0 as well,
    // like a missing one.
    return status.st_mode & 07777;
}

std::filesystem::path putFile(const std::filesystem::path& file, std::string_view content)
{
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so its buffer is written out before
    // the path is returned.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(content.data(),
                                                                    static_cast<std::streamsize>(content.size()));
    return file;
}

std::uintmax_t bytesOnDisk(const std::filesystem::path& path)
{
    const auto blocksOf = [](const std::filesystem::path& file) -> std::uintmax_t {
        struct stat status {};
        if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return 0;
        // st_blocks counts units of 512 bytes whatever the file system's block size: 8 of them
        // make 4096 bytes.
        return static_cast<std::uintmax_t>(status.st_blocks) * 512;
    };
    std::uintmax_t bytes = blocksOf(path);
    std::error_code ignored;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ignored)))
        return bytes;
    for (std::filesystem::recursive_directory_iterator entry(path, ignored), end; entry != end;
         entry.increment(ignored))
        bytes += blocksOf(entry->path());
    return bytes;
}

namespace {

// Where the next data at or after `offset` starts, or `size` when none does;
// `offset` itself where the file system cannot tell.
off_t nextData(int file, off_t offset, off_t size)
{
    const off_t data = ::lseek(file, offset, SEEK_DATA);
    // ENXIO means that only a hole follows up to the end; after another error, returning offset
    // makes the caller read on from there.
    if (data < 0)
        return errno == ENXIO ? size : offset;
    return std::min(data, size);
}

} // namespace

bool sameBytes(const std::filesystem::path& first, const std::filesystem::path& second)
{
    const int one = ::open(first.c_str(), O_RDONLY | O_CLOEXEC);
    const int other = ::open(second.c_str(), O_RDONLY | O_CLOEXEC);
    bool same = one >= 0 && other >= 0;
    struct stat oneStatus {};
    struct stat otherStatus {};
    same = same && ::fstat(one, &oneStatus) == 0 && ::fstat(other, &otherStatus) == 0
        && oneStatus.st_size == otherStatus.st_size;
    const off_t size = oneStatus.st_size;
    std::vector<char> oneBlock(1 << 20);
    std::vector<char> otherBlock(oneBlock.size());
    // Past the data of both, both read as zeros: only from where one of them
    // holds data on is anything read.
    for (off_t offset = 0; same && offset < size;) {
        // With data from 4 MiB on in one file and from 6 MiB on in the other, an offset of 0 jumps
        // to 4 MiB, as the bytes before it are zeros in both.
        offset = std::min(nextData(one, offset, size), nextData(other, offset, size));
        if (offset >= size)
            break;
        const auto wanted = static_cast<std::size_t>(std::min<off_t>(size - offset, static_cast<off_t>(oneBlock.size())));
        const ssize_t oneCount = ::pread(one, oneBlock.data(), wanted, offset);
        const ssize_t otherCount = ::pread(other, otherBlock.data(), wanted, offset);
        // A failed or empty read counts as a difference; the count is tested first because
        // std::equal needs a range that does not run backwards.
        same = oneCount > 0 && oneCount == otherCount
            && std::equal(oneBlock.begin(), oneBlock.begin() + oneCount, otherBlock.begin());
        offset += oneCount;
    }
    if (one >= 0)
        ::close(one);
    if (other >= 0)
        ::close(other);
    return same;
}

std::map<std::string, std::string> folderContents(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        const auto name = entry.path().lexically_relative(folder).string(); // a link keeps its own name
        if (fs::is_regular_file(status)) {
            const std::string bytes = contentOf(entry.path());
            // std::hash promises equal values only within one run of a program, so these texts are
            // for comparing, not for storing.
            contents[name] = std::to_string(bytes.size()) + " bytes, hash " +
                             std::to_string(std::hash<std::string>{}(bytes));
        }
        else
            contents[name] = "<kind " + std::to_string(static_cast<int>(status.type())) + ">";
    }
    return contents;
}

} // namespace quarn::testing
