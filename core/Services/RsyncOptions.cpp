/*
 * Turns a set of rsync options into the argument list for one run, and supplies the system paths
 * that a live image leaves out. For live imaging, the skip paths are given a trailing slash and
 * appended to the exclude list, which arguments() later writes out with the rest. Call
 * addLiveImagingExclusions() before arguments(), since the list is a snapshot of the fields at
 * that moment.
 */
#include "core/Services/RsyncOptions.h"

#include <string_view>

namespace quarn {

const std::vector<std::string> FileSkipListHelper::defaultSkipPaths{
    "/Volumes", "/dev", "/net", "/System/Volumes", "/private/var/tmp", "/private/tmp"};

std::vector<std::string> FileSkipListHelper::getSkipPaths()
{
    return defaultSkipPaths;
}

bool FileSkipListHelper::shouldSkipPath(const std::string& path)
{
    // Blanks and tabs only: a path that begins with a line break is not trimmed.
    const auto first = path.find_first_not_of(" \t");
    // An empty or blank path has nothing to compare and is not skipped.
    if (first == std::string::npos)
        return false;
    const auto last = path.find_last_not_of(" \t");
    // Views into path without copying. For two spaces, "/dev/disk0" and a tab, first is 2 and last
    // is 11, so the view takes 10 characters.
    const std::string_view trimmedPath = std::string_view(path).substr(first, last - first + 1);
    for (const auto& skipPath : defaultSkipPaths)
        if (trimmedPath.starts_with(skipPath))
            return true;
    return false;
}

std::vector<std::string> FileSkipListHelper::formatExcludePaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> formatted;
    formatted.reserve(paths.size());
    for (const auto& path : paths)
        formatted.push_back(path.ends_with('/') ? path : path + "/");
    return formatted;
}

RsyncOptions& RsyncOptions::addLiveImagingExclusions(bool isLiveImaging)
{
    if (isLiveImaging) {
        const auto skipPaths = FileSkipListHelper::formatExcludePaths(FileSkipListHelper::defaultSkipPaths);
        // Appends after the caller's own excludes and doesn't look for duplicates, so a second
        // call adds the same paths again.
        exclude.insert(exclude.end(), skipPaths.begin(), skipPaths.end());
    }
    return *this;
}

std::vector<std::string> RsyncOptions::arguments(const std::string& source, const std::string& destination) const
{
    std::vector<std::string> list;
    // The three helpers append to the list as they are called, so the order of the calls below is
    // the order rsync sees. An option and its value are separate entries, which need no shell
    // quoting.
    const auto flag = [&list](bool set, const char* argument) {
        if (set)
            list.emplace_back(argument);
    };
    const auto value = [&list](const std::optional<std::string>& text, const char* argument) {
        // Tests whether a value is present, not whether it has text: an empty string is still
        // passed on.
        if (text) {
            list.emplace_back(argument);
            list.push_back(*text);
        }
    };
    const auto each = [&list](const std::vector<std::string>& values, const char* argument) {
        for (const auto& text : values) {
            list.emplace_back(argument);
            list.push_back(text);
        }
    };

    flag(archive, "-aE");
    flag(verbose, "-v");
    flag(recursive, "-r");
    flag(compress, "-z");
    flag(progress, "--progress");
    flag(dryRun, "-n");
    flag(delete_, "--delete");
    flag(checksum, "-c");
    flag(preserveTimes, "-t");
    flag(preservePerms, "-p");
    flag(preserveOwner, "-o");
    flag(preserveGroup, "-g");
    flag(preserveDevices, "-D");
    flag(preserveLinks, "-l");
    flag(preserveExtendedAttributes, "--xattrs");
    flag(preserveExecutability, "--executability");
    flag(hardLinks, "-H");
    flag(numericIDs, "--numeric-ids");
    flag(partial, "--partial");
    flag(inplace, "--inplace");
    flag(wholeFile, "-W");
    // rsync takes the first rule that matches, so includes written first win over the excludes,
    // live imaging ones among them, and filter rules come last.
    each(include, "--include");
    each(exclude, "--exclude");
    each(filterRules, "--filter");
    value(filesFrom, "--files-from");
    flag(from0, "--from0");
    // A limit of 500 gives "--bwlimit", "500"; zero is passed too, and just an unset limit is left
    // out.
    value(bwlimitKBps ? std::optional(std::to_string(*bwlimitKBps)) : std::nullopt, "--bwlimit");
    value(maxSize, "--max-size");
    value(minSize, "--min-size");
    flag(deleteBefore, "--delete-before");
    flag(deleteDuring, "--delete-during");
    flag(deleteDelay, "--delete-delay");
    flag(deleteExcluded, "--delete-excluded");
    flag(safeLinks, "--safe-links");
    flag(copyLinks, "-L");
    flag(copyDirLinks, "--copy-dirlinks");
    flag(keepDirLinks, "-K");
    value(chown, "--chown");
    value(chmod, "--chmod");
    flag(backup, "-b");
    value(backupDir, "--backup-dir");
    value(suffix, "--suffix");
    value(remoteShell, "-e");
    value(tempDir, "--temp-dir");
    // Extra arguments must come before the "--" below, or rsync would read them as paths.
    list.insert(list.end(), additionalArgs.begin(), additionalArgs.end());
    // Added on every run, whatever the progress field says.
    list.emplace_back("--info=progress2");
    // Ends the options, so a source or destination that starts with a dash is still read as a
    // path. Both go in unchanged, which keeps the meaning rsync gives a trailing slash on the
    // source.
    list.emplace_back("--");
    list.push_back(source);
    list.push_back(destination);
    return list;
}

} // namespace quarn
