#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The places a copy taken from a live system leaves out: mount points, device
// folders and temporary folders.
struct FileSkipListHelper {
    static const std::vector<std::string> defaultSkipPaths;

    static std::vector<std::string> getSkipPaths();
    // True when the path, trimmed of blanks and tabs, begins with a skip path:
    // a plain prefix of characters, so "/Volumes2" counts too.
    static bool shouldSkipPath(const std::string& path);
    // Each path with "/" appended unless it already ends with one.
    static std::vector<std::string> formatExcludePaths(const std::vector<std::string>& paths);
};

// The settings of one rsync run. arguments() turns them into the tool's
// arguments in the order of the fields below; a flag and its value are always
// two arguments.
struct RsyncOptions {
    bool archive = false;          // "-aE"
    bool verbose = false;          // "-v"
    bool recursive = false;        // "-r"
    bool compress = false;         // "-z"
    bool progress = false;         // "--progress"
    bool dryRun = false;           // "-n"
    bool delete_ = false;          // "--delete"
    bool checksum = false;         // "-c"
    bool preserveTimes = false;    // "-t"
    bool preservePerms = false;    // "-p"
    bool preserveOwner = false;    // "-o"
    bool preserveGroup = false;    // "-g"
    bool preserveDevices = false;  // "-D"
    bool preserveLinks = false;    // "-l"
    bool preserveExtendedAttributes = false; // "--xattrs"
    bool preserveExecutability = false;      // "--executability"
    bool hardLinks = false;        // "-H"
    bool numericIDs = false;       // "--numeric-ids"
    bool partial = false;          // "--partial"
    bool inplace = false;          // "--inplace"
    bool wholeFile = false;        // "-W"
    std::vector<std::string> include;     // "--include" P, each
    std::vector<std::string> exclude;     // "--exclude" P, each
    std::vector<std::string> filterRules; // "--filter" R, each
    std::optional<std::string> filesFrom; // "--files-from"
    bool from0 = false;                   // "--from0"
    std::optional<std::int64_t> bwlimitKBps; // "--bwlimit"
    std::optional<std::string> maxSize;   // "--max-size"
    std::optional<std::string> minSize;   // "--min-size"
    bool deleteBefore = false;     // "--delete-before"
    bool deleteDuring = false;     // "--delete-during"
    bool deleteDelay = false;      // "--delete-delay"
    bool deleteExcluded = false;   // "--delete-excluded"
    bool safeLinks = false;        // "--safe-links"
    bool copyLinks = false;        // "-L"
    bool copyDirLinks = false;     // "--copy-dirlinks"
    bool keepDirLinks = false;     // "-K"
    std::optional<std::string> chown;     // "--chown"
    std::optional<std::string> chmod;     // "--chmod"
    bool backup = false;           // "-b"
    std::optional<std::string> backupDir; // "--backup-dir"
    std::optional<std::string> suffix;    // "--suffix"
    std::optional<std::string> remoteShell; // "-e"
    std::optional<std::string> rsyncPath; // kept, never passed on
    std::optional<std::string> tempDir;   // "--temp-dir"
    std::vector<std::string> additionalArgs; // each unchanged

    // Appends the skip list, each with a trailing "/", to `exclude` when
    // `isLiveImaging`; returns the options as they now are.
    RsyncOptions& addLiveImagingExclusions(bool isLiveImaging);

    // The options' arguments, then "--info=progress2", then "--" so that no
    // path is ever read as an option, then the source and the destination.
    std::vector<std::string> arguments(const std::string& source, const std::string& destination) const;
};

} // namespace quarn
