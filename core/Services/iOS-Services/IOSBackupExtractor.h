#pragma once

#include "core/Services/iOS-Services/BackupManifest.h"

#include <filesystem>
#include <future>
#include <iostream>

namespace quarn {

// Turns an unencrypted (or decrypted) device backup into an ordinary folder
// tree: every file that "Manifest.db" lists with flags 1 is copied from
// <backup>/<first two characters of fileID>/<fileID> to <destination>/<domain>/<relativePath>.
//
// The manifest comes from a seized device, so its rows are not trusted: a row
// whose columns are not all text, whose fileID is not a plain hexadecimal name,
// whose stored file is not a regular file inside the backup, or whose domain or
// relative path is absolute, holds ".." or passes through a link, is refused
// (reported and skipped). Every copy lands under the destination, and only a
// regular file is ever replaced.
class IOSBackupExtractor {
public:
    // Messages go to `output`, standard output by default.
    explicit IOSBackupExtractor(std::ostream& output = std::cout);

    // Runs on its own thread; the future holds the first error that stopped it.
    std::future<void> extractAllFiles(std::filesystem::path from, std::filesystem::path to) const;

private:
    void extract(const std::filesystem::path& from, const std::filesystem::path& to) const;

    std::ostream* output_;
};

} // namespace quarn
