/*
 * Lays out the folders of a case and of the installed resources, creates them on disk and measures
 * folders. A new case first claims a main folder of its own; the other paths are built from it and
 * returned in a record of absolute paths. For storage, toDTO cuts the main folder out of these
 * paths, and the two converters put a main folder, perhaps a different one, back in front.
 * Resource folders are created when they are asked for and found missing.
 */
#include "core/Services/VeskDirectoryService.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Utils/Bundle.h"
#include "core/Utils/QLogger.h"

#include <algorithm>
#include <chrono>

namespace quarn {
namespace fs = std::filesystem;
namespace {

// The path with every occurrence of the main folder's path taken out.
std::string relativeText(const fs::path& path, const fs::path& mainFolder)
{
    // With the main folder /out/Case, the path /out/Case/.temp becomes /.temp, and the main folder
    // itself becomes an empty text.
    std::string text = path.string();
    const std::string main = mainFolder.string();
    // An empty search text is found at every position and erasing it changes nothing, so the loop
    // below would never end.
    if (main.empty())
        return text;
    for (auto found = text.find(main); found != std::string::npos; found = text.find(main, found))
        text.erase(found, main.size());
    return text;
}

// The main folder with the stored text appended as a folder path.
fs::path underMain(const fs::path& mainFolder, std::string_view text)
{
    // In operator/ a right side that starts with a slash replaces the left one instead of being
    // appended. So /.temp is cut to .temp and gives /out/Case/.temp again.
    while (text.starts_with('/'))
        text.remove_prefix(1);
    // An empty text, which also stands for an optional field that is unset, gives the main folder.
    return text.empty() ? mainFolder : mainFolder / text;
}

// Only works out the paths; getVeskResourcesDirectory creates them. Values meet the record's
// fields by position and all are paths, so a swapped pair would still compile.
VeskResourceURL veskResourceURLs(const fs::path& applicationFolder)
{
    const fs::path main = applicationFolder / "QuarnVesk Resources";
    return {main,
            main / "Configuration",
            main / ".Support",
            main / ".Support" / "iOSSupport",
            main / ".Support" / "macSupport",
            main / ".Support" / "iOSSupport" / "Templates",
            main / ".Support" / "macSupport" / "Templates"};
}

template <typename Record>
Record productResourceURLs(const fs::path& base, std::string_view folderName)
{
    const fs::path main = base / folderName;
    return {main, main / ".Support", main / ".Support" / "macSupport"};
}

} // namespace

CaseSnapshot::Paths IOSBackupPath::toDTO() const
{
    // The order differs from the record's: the timeline comes fifth here, ahead of the backup
    // fields. The main folder is stored as "/", since cutting it out of itself would leave
    // nothing.
    return {"/",
            relativeText(csv, mainFolder),
            relativeText(sqlite, mainFolder),
            relativeText(tempURL, mainFolder),
            relativeText(globalTimeline, mainFolder),
            relativeText(decryptedBackup, mainFolder),
            relativeText(ileappOutput, mainFolder),
            std::nullopt};
}

CaseSnapshot::Paths MacOutputFolderPaths::toDTO() const
{
    return {"/",
            relativeText(csv, mainFolder),
            relativeText(sqlite, mainFolder),
            relativeText(tempURL, mainFolder),
            relativeText(globalTimeline, mainFolder),
            std::nullopt,
            std::nullopt,
            relativeText(hostSweepOutput, mainFolder)};
}

IOSBackupPath toIOSBackupPaths(const CaseSnapshot::Paths& paths, const fs::path& mainFolder)
{
    // Uses the folder passed in and not the stored "/", so a case that has moved gets paths at its
    // new place. The timeline goes last here, though it is fifth in the snapshot.
    return {mainFolder,
            underMain(mainFolder, paths.csv),
            underMain(mainFolder, paths.sqlite),
            underMain(mainFolder, paths.tempURL),
            underMain(mainFolder, paths.decryptedBackup.value_or("")),
            underMain(mainFolder, paths.ileappOutput.value_or("")),
            underMain(mainFolder, paths.globalTimeline)};
}

MacOutputFolderPaths toMacOutputFolderPaths(const CaseSnapshot::Paths& paths, const fs::path& mainFolder)
{
    return {mainFolder,
            underMain(mainFolder, paths.csv),
            underMain(mainFolder, paths.sqlite),
            underMain(mainFolder, paths.tempURL),
            underMain(mainFolder, paths.hostSweepOutput.value_or("")),
            underMain(mainFolder, paths.globalTimeline)};
}

// Bundle::main() is asked only when no application folder is given, and an empty now falls back to
// the system clock.
VeskDirectoryService::VeskDirectoryService(FileManagerService fileManager, std::optional<fs::path> applicationFolder,
                                           std::function<Date()> now)
    : fileManager_(std::move(fileManager)),
      applicationFolder_(applicationFolder ? std::move(*applicationFolder) : Bundle::main().bundlePath().parent_path()),
      now_(now ? std::move(now) : std::function<Date()>([] { return std::chrono::system_clock::now(); }))
{
}

fs::path VeskDirectoryService::claimCaseFolder(const fs::path& outputDir, const std::string& prefix) const
{
    // create_directory makes one level only, so the parent has to exist before the loop.
    fileManager_.createFolder(outputDir);
    const std::string name = prefix + formatted(now_(), DateFormat::fileTimestamp, TimeZone::current());
    // create_directory is false when the name is taken: the next counter is tried.
    for (int counter = 1;; ++counter) {
        const fs::path candidate = outputDir / (counter == 1 ? name : name + "_" + std::to_string(counter));
        // Testing and creating are one step, so two runs with the same timestamp can't both get a
        // folder: the second moves on to the name with "_2", a third to "_3". Other failures
        // throw, which ends the loop.
        if (fs::create_directory(candidate))
            return candidate;
    }
}

void VeskDirectoryService::createMissing(const std::vector<fs::path>& folders) const
{
    for (const fs::path& folder : folders)
        fileManager_.createFolder(folder);
}

IOSBackupPath VeskDirectoryService::cdIOSBackup(const fs::path& outputDir) const
{
    const fs::path main = claimCaseFolder(outputDir, "QUARN_VESK_iOS_Backup_");
    IOSBackupPath paths{main,
                        main / "Artifacts Data/CSVs",
                        main / "Artifacts Data/Sqlites",
                        main / ".temp",
                        main / ".temp" / "Decrypted Backup",
                        main / ".temp" / "iLeapp Output",
                        main / "Global Timeline"};
    // The .temp folder isn't listed, as it is the parent of two that are. Like "Artifacts Data",
    // it relies on createFolder making parents too.
    createMissing({paths.sqlite, paths.csv, paths.decryptedBackup, paths.ileappOutput, paths.globalTimeline});
    return paths;
}

MacOutputFolderPaths VeskDirectoryService::cdMacOutputFolder(const fs::path& in) const
{
    const fs::path main = claimCaseFolder(in, "QUARN_VESK_CASE_");
    MacOutputFolderPaths paths{main,
                               main / "Artifacts Data/CSVs",
                               main / "Artifacts Data/Sqlites",
                               main / ".temp",
                               main / ".temp" / "HostSweep Output",
                               main / "Global Timeline"};
    createMissing({paths.sqlite, paths.csv, paths.tempURL, paths.hostSweepOutput, paths.globalTimeline});
    return paths;
}

std::optional<fs::path> VeskDirectoryService::decryptedIOSbackupURL(const fs::path& from) const
{
    // Goes down two levels and takes the first entry of each listing, in the order
    // contentsOfDirectory gives: from/A/B is returned when A and B come first.
    const auto parents = fileManager_.contentsOfDirectory(from, std::nullopt, true);
    if (parents.empty()) {
        QLogger::log("Parent Directory for Decrypted-Backup not Found", QLogger::LogLevel::error);
        return std::nullopt;
    }
    const auto backups = fileManager_.contentsOfDirectory(parents.front(), std::nullopt, true);
    if (backups.empty())
        return std::nullopt;
    return backups.front();
}

// Returns the record even when creating fails, so having one is no proof that the folders exist.
// The first folder that fails ends the round, and those after it are not tried.
template <typename Record>
Record VeskDirectoryService::withFolders(Record record, const std::vector<fs::path>& folders,
                                         std::string_view failure) const
{
    if (std::all_of(folders.begin(), folders.end(), [this](const fs::path& folder) { return fileManager_.exists(folder); }))
        return record;
    try {
        createMissing(folders);
    } catch (const std::exception&) {
        QLogger::log(failure, QLogger::LogLevel::error);
    }
    return record;
}

VeskResourceURL VeskDirectoryService::getVeskResourcesDirectory() const
{
    const VeskResourceURL record = veskResourceURLs(applicationFolder_);
    return withFolders(record,
                       {record.mainFolder, record.configuration, record.support, record.iOSSupport, record.macSupport,
                        record.iOSTemplates, record.macTemplates},
                       "Unable to Create Vesk Resources Directory");
}

TesselResourceURL VeskDirectoryService::getTesselResourcesDirectory(
    const std::optional<VeskResourceURL>& veskResourceURL) const
{
    // With a Vesk record given, the folder lies inside the Vesk main folder, otherwise directly in
    // the application folder.
    const auto record = productResourceURLs<TesselResourceURL>(
        veskResourceURL ? veskResourceURL->mainFolder : applicationFolder_, "Quarn Tessel Resources");
    return withFolders(record, {record.mainFolder, record.support, record.macSupport},
                       "Unable to Create Tessel Resources Directory");
}

MorvResourceURL VeskDirectoryService::getMorvResourcesDirectory() const
{
    const auto record = productResourceURLs<MorvResourceURL>(applicationFolder_, "Quarn Morv Resources");
    return withFolders(record, {record.mainFolder, record.support, record.macSupport},
                       "Unable to Create Morv Resources Directory");
}

std::future<std::int64_t> VeskDirectoryService::directorySize(std::string path, std::vector<std::string> skipping) const
{
    return std::async(std::launch::async, [path = std::move(path), skipping = std::move(skipping)] {
        std::int64_t total = 0;
        std::error_code error;
        fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
        // A path that doesn't exist counts as 0 instead of failing the future.
        if (error)
            return total;
        for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
            if (error) {
                error.clear();
                continue;
            }
            const fs::directory_entry& item = *walk;
            const std::string name = item.path().filename().string();
            // Compares the last path component exactly, at every depth: "cache" leaves out x/cache
            // but not x/cache2.
            if (std::find(skipping.begin(), skipping.end(), name) != skipping.end()) {
                // Without this the walk would still enter the skipped folder and count the files
                // in it.
                if (item.is_directory(error) && !item.is_symlink(error))
                    walk.disable_recursion_pending();
                continue;
            }
            // is_regular_file follows links, so the link test is what keeps a linked file's size
            // out of the total.
            if (item.is_regular_file(error) && !item.is_symlink(error)) {
                const auto size = item.file_size(error);
                // On failure file_size returns the largest value of its type, which must not reach
                // the sum.
                if (!error)
                    total += static_cast<std::int64_t>(size);
            }
            error.clear();
        }
        return total;
    });
}

} // namespace quarn
