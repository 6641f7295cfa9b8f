#pragma once

#include "core/Utils/TextExtraction/RegularFile.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace quarn::updater {

// The disk image a run uses was replaced or changed on its way from its check
// to the disk tools.
class ImageChangedError : public std::runtime_error {
public:
    explicit ImageChangedError(const std::filesystem::path& image);
};

// A disk image opened once for a run and used through that opening from its
// digest to its write: the digest is read through the descriptor, and the disk
// tools, which take a path, are given the path only while it still names the
// same file, unchanged since it was opened.
class ImageFile {
public:
    // The regular file `file`, which `path` names. Throws
    // std::filesystem::filesystem_error when its state cannot be read.
    ImageFile(RegularFile file, std::filesystem::path path);

    // The image at `path`, following a link as the disk tools do, opened
    // without waiting (a named pipe opens at once). Throws
    // UpdateError::dmgInvalid with the path when it is not a regular file
    // that can be read.
    static ImageFile open(const std::filesystem::path& path);

    int descriptor() const { return file_.descriptor(); }
    const std::filesystem::path& path() const { return path_; }

    // Throws ImageChangedError unless the path still leads to this file and
    // neither has changed since it was opened: the same device and inode, the
    // same size, modification time and status change time (which a rename, a
    // link or a mode change moves on too, so open it after making it final).
    void checkUnchanged() const;

private:
    RegularFile file_;
    std::filesystem::path path_;
    struct stat opened_ {};
};

} // namespace quarn::updater
