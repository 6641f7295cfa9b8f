/*
 * Ties a path to the file it named when opened, so that a later user of the path can tell whether
 * it still leads there. The constructor records the descriptor's status as the baseline, and
 * checkUnchanged compares fresh readings with it. The baseline is not refreshed, so each check
 * measures against the time of opening.
 */
#include "updater/core/Services/ImageFile.h"

#include "updater/core/Errors/UpdateError.h"

#include <cerrno>
#include <system_error>

namespace quarn::updater {
namespace {

bool sameTime(const timespec& one, const timespec& other)
{
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

// The status change time too: a program can put back a file's size and
// modification time after rewriting it, but not that time.
bool sameFileUnchanged(const struct stat& one, const struct stat& other)
{
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino && one.st_size == other.st_size
        && sameTime(one.st_mtim, other.st_mtim) && sameTime(one.st_ctim, other.st_ctim);
}

} // namespace

ImageChangedError::ImageChangedError(const std::filesystem::path& image)
    : std::runtime_error("The disk image " + image.string() + " was replaced or changed while the update used it")
{
}

ImageFile::ImageFile(RegularFile file, std::filesystem::path path) : file_(std::move(file)), path_(std::move(path))
{
    // The error names path_, as the parameter has been moved from by now.
    if (::fstat(file_.descriptor(), &opened_) != 0)
        throw std::filesystem::filesystem_error("Cannot read", path_, std::error_code(errno, std::generic_category()));
}

ImageFile ImageFile::open(const std::filesystem::path& path)
{
    std::optional<RegularFile> file = RegularFile::open(path, RegularFile::Links::follow);
    if (!file)
        throw UpdateError::dmgInvalid(path.string());
    return {std::move(*file), path};
}

void ImageFile::checkUnchanged() const
{
    // The descriptor shows a rewrite of the opened file, the path a replacement by another one. A
    // path that no longer exists fails ::stat and counts as changed.
    struct stat now {};
    struct stat named {};
    if (::fstat(file_.descriptor(), &now) != 0 || ::stat(path_.c_str(), &named) != 0
        || !sameFileUnchanged(opened_, now) || !sameFileUnchanged(opened_, named))
        throw ImageChangedError(path_);
}

} // namespace quarn::updater
