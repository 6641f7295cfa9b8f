/*
 * Reads how an update run ended, for tests to assert on: from the window's texts, and from the
 * backup folder compared with the drive. The manifest in the run folder says which items to look
 * for. Each saved file is then compared byte for byte with its copy on the sandbox's mounted
 * volume.
 */
#include "updater/app/tests/e2e/UpdateOutcome.h"

#include "updater/app/tests/e2e/ScreenActions.h"
#include "updater/core/Models/BackupManifest.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace quarn::updater::e2e {

namespace fs = std::filesystem;

QString completionTitle(std::chrono::milliseconds limit)
{
    QString title;
    // The wait's result can be ignored: a timeout leaves `title` empty. With both titles on screen
    // the later candidate, "Update Failed", wins.
    waitUntil([&] {
        for (const QString& candidate : {QStringLiteral("Update Complete"), QStringLiteral("Update Failed")})
            if (textsOnScreen().contains(candidate))
                title = candidate;
        return !title.isEmpty();
    }, limit);
    return title;
}

void expectEveryConfigurationOnTheDrive(const UpdateSandbox& sandbox, const fs::path& runFolder, const std::string& disk)
{
    const BackupManifest manifest = BackupManifest::decode(fileContent(runFolder / "manifest.json"));
    int files = 0;
    for (const BackupItem& item : manifest.items) {
        // An ASSERT returns from this function only, so the caller's test goes on after it.
        ASSERT_EQ(item.status, BackupItem::BackupItemStatus::backed_up) << item.relativePath;
        const auto volume = sandbox.mountPoint(disk, item.volumeName);
        ASSERT_TRUE(volume) << item.volumeName;
        const fs::path saved = runFolder / item.volumeName / item.relativePath;
        // Each saved file and where it belongs on the drive.
        std::vector<std::pair<fs::path, fs::path>> copies{{saved, *volume / item.relativePath}};
        // A folder's own pair gives way to one pair per regular file below it: for an item `a`,
        // the saved `a/b/c` is looked for at `a/b/c` on the volume. Empty folders add no pair.
        if (fs::is_directory(saved)) {
            copies.clear();
            for (const auto& entry : fs::recursive_directory_iterator(saved))
                if (entry.is_regular_file())
                    copies.emplace_back(entry.path(), *volume / item.relativePath / entry.path().lexically_relative(saved));
        }
        for (const auto& [savedFile, onDrive] : copies) {
            // Needed beside the comparison: fileContent gives "" for a missing file, which would
            // equal an empty saved one.
            EXPECT_TRUE(fs::is_regular_file(onDrive)) << onDrive;
            EXPECT_EQ(fileContent(onDrive), fileContent(savedFile)) << onDrive;
            ++files;
        }
    }
    // Without a minimum, a manifest with no items would pass unchecked.
    EXPECT_GE(files, 2) << "the product drive holds configurations on SONOMA and LIVE";
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += line + '\n';
    return text;
}

} // namespace quarn::updater::e2e
