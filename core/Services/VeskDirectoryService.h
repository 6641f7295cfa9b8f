#pragma once

#include "core/Models/CaseSnapshot.h"
#include "core/Models/Date.h"
#include "core/Services/FileManagerService.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The folders of a case made from a mobile-device backup.
struct IOSBackupPath {
    std::filesystem::path mainFolder;      // output folder + "QUARN_VESK_iOS_Backup_<time stamp>"
    std::filesystem::path csv;             // main + "Artifacts Data/CSVs"
    std::filesystem::path sqlite;          // main + "Artifacts Data/Sqlites"
    std::filesystem::path tempURL;         // main + ".temp"
    std::filesystem::path decryptedBackup; // main + ".temp/Decrypted Backup"
    std::filesystem::path ileappOutput;    // main + ".temp/iLeapp Output"
    std::filesystem::path globalTimeline;  // main + "Global Timeline"

    // The folders relative to the main folder ("/" for the main folder itself).
    CaseSnapshot::Paths toDTO() const;
    bool operator==(const IOSBackupPath&) const = default;
};

// The folders of a case made from a Mac.
struct MacOutputFolderPaths {
    std::filesystem::path mainFolder;      // output folder + "QUARN_VESK_CASE_<time stamp>"
    std::filesystem::path csv;             // main + "Artifacts Data/CSVs"
    std::filesystem::path sqlite;          // main + "Artifacts Data/Sqlites"
    std::filesystem::path tempURL;         // main + ".temp"
    std::filesystem::path hostSweepOutput; // main + ".temp/HostSweep Output"
    std::filesystem::path globalTimeline;  // main + "Global Timeline"

    CaseSnapshot::Paths toDTO() const;
    bool operator==(const MacOutputFolderPaths&) const = default;
};

// The resource folder of the Vesk drive edition, beside the application.
struct VeskResourceURL {
    std::filesystem::path mainFolder; // application folder + "QuarnVesk Resources"
    std::filesystem::path configuration;
    std::filesystem::path support;
    std::filesystem::path iOSSupport;
    std::filesystem::path macSupport;
    std::filesystem::path iOSTemplates;
    std::filesystem::path macTemplates;
    bool operator==(const VeskResourceURL&) const = default;
};

// The resource folder of Tessel: inside the Vesk resources, or beside the application.
struct TesselResourceURL {
    std::filesystem::path mainFolder; // base + "Quarn Tessel Resources"
    std::filesystem::path support;
    std::filesystem::path macSupport;
    bool operator==(const TesselResourceURL&) const = default;
};

// The resource folder of Morv, beside the application.
struct MorvResourceURL {
    std::filesystem::path mainFolder; // application folder + "Quarn Morv Resources"
    std::filesystem::path support;
    std::filesystem::path macSupport;
    bool operator==(const MorvResourceURL&) const = default;
};

// The case's folders placed under `mainFolder`; an absent optional path is the main folder itself.
IOSBackupPath toIOSBackupPaths(const CaseSnapshot::Paths& paths, const std::filesystem::path& mainFolder);
MacOutputFolderPaths toMacOutputFolderPaths(const CaseSnapshot::Paths& paths, const std::filesystem::path& mainFolder);

// Creates and finds the folders the product family keeps on disk: case folders
// and the products' resource folders beside the application. Stateless; any thread.
class VeskDirectoryService {
public:
    // `applicationFolder` is the folder holding the running application's bundle;
    // `now` times the case folders' names.
    explicit VeskDirectoryService(FileManagerService fileManager = FileManagerService(),
                                  std::optional<std::filesystem::path> applicationFolder = std::nullopt,
                                  std::function<Date()> now = {});

    // A new case folder in `outputDir` named after the current second, with its
    // folders. A name already taken (a case made in the same second) gets a
    // counter ("_2", "_3", ...), so two cases never share a folder. The first
    // folder that cannot be made throws the file system's error.
    IOSBackupPath cdIOSBackup(const std::filesystem::path& outputDir) const;
    MacOutputFolderPaths cdMacOutputFolder(const std::filesystem::path& in) const;

    // The first folder two levels below `from`; nothing (logged when `from` has
    // no subfolder) when there is none. Listing errors are thrown.
    std::optional<std::filesystem::path> decryptedIOSbackupURL(const std::filesystem::path& from) const;

    // The resource records, their missing folders created; a failure is logged
    // and the record returned all the same.
    VeskResourceURL getVeskResourcesDirectory() const;
    TesselResourceURL getTesselResourcesDirectory(const std::optional<VeskResourceURL>& veskResourceURL) const;
    MorvResourceURL getMorvResourcesDirectory() const;

    // Bytes of the files below `path`, hidden ones included; items named like
    // one of `skipping` (and everything below such a folder) are left out.
    // Unreadable items add nothing; a missing folder gives 0.
    std::future<std::int64_t> directorySize(std::string path, std::vector<std::string> skipping) const;

private:
    std::filesystem::path claimCaseFolder(const std::filesystem::path& outputDir, const std::string& prefix) const;
    void createMissing(const std::vector<std::filesystem::path>& folders) const;
    template <typename Record>
    Record withFolders(Record record, const std::vector<std::filesystem::path>& folders,
                       std::string_view failure) const;

    FileManagerService fileManager_;
    std::filesystem::path applicationFolder_;
    std::function<Date()> now_;
};

} // namespace quarn
