/*
 * Copies what a backup's manifest lists into a destination folder as one background task,
 * reporting progress and refused rows on the given stream.
 */
#include "core/Services/iOS-Services/IOSBackupExtractor.h"

#include "core/Utils/TextExtraction/RegularFile.h"

namespace quarn {

namespace fs = std::filesystem;

IOSBackupExtractor::IOSBackupExtractor(std::ostream& output)
    : output_(&output)
{
}

std::future<void> IOSBackupExtractor::extractAllFiles(fs::path from, fs::path to) const
{
    // The task uses `this`, so the extractor must outlive it; dropping the returned future blocks
    // until the copying ends.
    return std::async(std::launch::async, [this, from = std::move(from), to = std::move(to)] { extract(from, to); });
}

void IOSBackupExtractor::extract(const fs::path& from, const fs::path& to) const
{
    const BackupManifest manifest(from);
    const std::vector<BackupFile> files = manifest.files();
    *output_ << "Found " << files.size() << " files to extract...\n";

    fs::create_directories(to);
    for (const BackupFile& file : files) {
        // The catch sits inside the loop so that a refused row costs only itself; an exception of
        // another type ends the loop and reaches the caller through the future.
        try {
            const std::optional<fs::path> source = manifest.storedFile(file);
            if (!source)
                continue; // listed but not stored: nothing to copy
            // The source's permissions, and its holes: a sparse file costs the data it holds.
            copyRegularFile(*source, RegularFile::Links::refuse, replaceableDestination(to, destinationComponents(file)),
                            std::nullopt, "cannot copy file");
        } catch (const RefusedBackupFile& refused) {
            *output_ << "Refused " << file.name() << ": " << refused.what() << '\n';
        }
    }
    *output_ << "Extraction complete. Files are in " << to.string() << '\n';
}

} // namespace quarn
