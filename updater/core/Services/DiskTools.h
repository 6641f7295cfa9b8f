#pragma once

#include "core/Utils/SysCmdUtility.h"
#include "updater/core/Services/PropertyList.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::updater {

// The disk the Mac started from, as the description of the root volume "/"
// names it: its parent whole disk (for an APFS boot volume the synthesized
// container) and, for APFS, the physical disk of the container's store.
struct BootDisk {
    std::optional<std::string> parentWholeDisk; // "disk3"
    std::optional<std::string> physicalDisk;     // "disk0"

    // Whether the identifier is either of the two.
    bool isBootDisk(std::string_view identifier) const;
};

// Absolute paths of the system tools the updater runs.
struct DiskToolPaths {
    std::string diskutil;
    std::string hdiutil;
    std::string setFile;
    std::string touch;
    std::string shell;

    // The host's tools (on the simulated Mac, its stand-ins).
    static DiskToolPaths host();
};

// The command runner of every program the updater starts: each leads a process
// group of its own, so a signal sent to the updater's group (a terminal's
// Ctrl+C or hang-up) reaches the updater alone, which decides what its run does.
// Each child also keeps `inheritedDescriptors` of the updater's.
SysCmdUtility updaterCommandRunner(std::vector<int> inheritedDescriptors = {});

// The system's disk tools, each run by its absolute path through the core
// command runner with one argument per list element. Every call blocks the
// calling thread until the tool has ended; a non-zero exit status is thrown as
// the runner's SysCmdError. Safe to use from any thread.
class DiskTools {
public:
    explicit DiskTools(DiskToolPaths paths = DiskToolPaths::host(), SysCmdUtility runner = updaterCommandRunner());

    // The tool's standard output, trimmed.
    std::string diskutil(const std::vector<std::string>& arguments) const;
    std::string hdiutil(const std::vector<std::string>& arguments) const;
    std::string setFile(const std::vector<std::string>& arguments) const;
    // Its failure is ignored.
    void touch(const std::string& path) const noexcept;
    // "diskutil mount <identifier>"; false when the tool refused or could not be run.
    bool mountVolume(const std::string& identifier) const noexcept;
    // "echo y | diskutil repairDisk <node>" through the shell; "y" answers the
    // tool's confirmation question. The node is quoted for the shell.
    std::string repairDisk(const std::string& diskNode) const;

    // The tool's output read as a property list (XML or binary). Throws the
    // runner's error, or PropertyListError when the output is not a property list.
    PropertyList diskutilPropertyList(const std::vector<std::string>& arguments) const;
    PropertyList hdiutilPropertyList(const std::vector<std::string>& arguments) const;

    // The dictionary the tool prints; absent when it fails in any way (the
    // runner's error, unreadable output, a top level that is not a dictionary).
    std::optional<PropertyList> diskutilDictionaryIfReadable(const std::vector<std::string>& arguments) const;

    // "diskutil info -plist /". Throws the runner's error; an unreadable
    // description gives a BootDisk with nothing known.
    BootDisk bootDisk() const;

    const DiskToolPaths& paths() const { return paths_; }

private:
    PropertyList readPropertyList(const std::string& tool, const std::vector<std::string>& arguments) const;

    DiskToolPaths paths_;
    SysCmdUtility runner_;
};

// Disk identifiers as the tools name them: "disk4" is a whole disk, "disk4s2"
// its second slice. Matching is on whole identifiers: "disk41s2" is no slice of "disk4".
namespace DiskIdentifier {

// The identifier without any "/dev/".
std::string fromNode(std::string_view diskNodeOrIdentifier);
// "disk3s2" → "disk3": a trailing "s" followed by digits removed.
std::string withoutSliceSuffix(std::string_view identifier);
// True for "disk4" itself and for "disk4s<digits>".
bool isDiskOrSliceOf(std::string_view identifier, std::string_view wholeDisk);

} // namespace DiskIdentifier

// A byte count in binary gigabytes with one decimal: 64000000000 → "59.6".
std::string gigabytesText(std::uint64_t bytes);

} // namespace quarn::updater
