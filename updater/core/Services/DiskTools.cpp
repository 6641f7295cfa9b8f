/*
 * Runs the macOS disk tools and turns what they print into text, property lists or yes/no answers.
 * The text methods pass a path from paths_ and an argument list to runner_.run, while the property
 * list methods share readPropertyList, which takes the raw bytes instead. bootDisk combines that
 * second route with the DiskIdentifier helpers, which work on strings alone and start no process.
 */
#include "updater/core/Services/DiskTools.h"

#include "core/Extensions/StringExtensions.h"
#include "platform/HostPaths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quarn::updater {

SysCmdUtility updaterCommandRunner(std::vector<int> inheritedDescriptors)
{
    return SysCmdUtility({}, SysCmdUtility::ChildGroup::own, std::move(inheritedDescriptors));
}

DiskToolPaths DiskToolPaths::host()
{
    using platform::HostPaths;
    // Filled by position, so the order must follow the fields of DiskToolPaths; as all are
    // strings, a swapped pair would still compile.
    return {HostPaths::diskutil().string(), HostPaths::hdiutil().string(), HostPaths::setFile().string(),
        HostPaths::touch().string(), HostPaths::shell().string()};
}

DiskTools::DiskTools(DiskToolPaths paths, SysCmdUtility runner)
    : paths_(std::move(paths)),
      runner_(std::move(runner))
{
}

std::string DiskTools::diskutil(const std::vector<std::string>& arguments) const
{
    return runner_.run(paths_.diskutil, arguments);
}

std::string DiskTools::hdiutil(const std::vector<std::string>& arguments) const
{
    return runner_.run(paths_.hdiutil, arguments);
}

std::string DiskTools::setFile(const std::vector<std::string>& arguments) const
{
    return runner_.run(paths_.setFile, arguments);
}

void DiskTools::touch(const std::string& path) const noexcept
{
    // The method is noexcept, so anything thrown past this point would end the process.
    try {
        runner_.run(paths_.touch, {path});
    } catch (...) {
    }
}

std::string DiskTools::repairDisk(const std::string& diskNode) const
{
    // The shell parses this as one string, hence the quoting of both path and node. A pipeline's
    // exit status is that of its last command, so the runner sees diskutil's result, not echo's.
    return runner_.run(paths_.shell, {"-c", "echo y | " + shellSingleQuoted(paths_.diskutil) + " repairDisk "
                                              + shellSingleQuoted(diskNode)});
}

bool DiskTools::mountVolume(const std::string& identifier) const noexcept
{
    try {
        diskutil({"mount", identifier});
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

PropertyList DiskTools::diskutilPropertyList(const std::vector<std::string>& arguments) const
{
    return readPropertyList(paths_.diskutil, arguments);
}

PropertyList DiskTools::hdiutilPropertyList(const std::vector<std::string>& arguments) const
{
    return readPropertyList(paths_.hdiutil, arguments);
}

std::optional<PropertyList> DiskTools::diskutilDictionaryIfReadable(const std::vector<std::string>& arguments) const
{
    try {
        PropertyList result = diskutilPropertyList(arguments);
        if (result.isDictionary())
            return result;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// The output's bytes as the tool wrote them: trimming could cut into a binary
// property list's trailer.
PropertyList DiskTools::readPropertyList(const std::string& tool, const std::vector<std::string>& arguments) const
{
    return PropertyList::read(runner_.runForData(tool, arguments));
}

bool BootDisk::isBootDisk(std::string_view identifier) const
{
    // Names are compared whole: "disk3s1" does not match "disk3". With both fields absent the
    // answer is false for every identifier, which then means unknown.
    return (parentWholeDisk && *parentWholeDisk == identifier) || (physicalDisk && *physicalDisk == identifier);
}

BootDisk DiskTools::bootDisk() const
{
    std::optional<PropertyList> info;
    try {
        info = diskutilPropertyList({"info", "-plist", "/"});
    } catch (const PropertyListError&) {
        return {};
    }
    BootDisk boot;
    boot.parentWholeDisk = info->string("ParentWholeDisk");
    // A store of "disk0s2" gives "disk0"; without the key physicalDisk stays absent.
    if (const auto store = info->string("APFSPhysicalStore"))
        boot.physicalDisk = DiskIdentifier::withoutSliceSuffix(*store);
    return boot;
}

std::string gigabytesText(std::uint64_t bytes)
{
    char text[32];
    // Divides by 2^30. Even the largest 64-bit count gives only "17179869184.0", which fits the
    // buffer.
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / 1073741824.0);
    return text;
}

namespace DiskIdentifier {
namespace {

constexpr std::string_view devicePrefix = "/dev/";

bool isDigits(std::string_view text)
{
    // Empty text is refused, so a bare trailing "s" never counts as a slice suffix. The unsigned
    // char parameter matters because isdigit is undefined for negative values.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

std::string fromNode(std::string_view diskNodeOrIdentifier)
{
    std::string identifier(diskNodeOrIdentifier);
    // Each search restarts at the front, so a prefix formed by an erase goes too:
    // "/de/dev/v/disk4" becomes "/dev/disk4", then "disk4".
    for (auto at = identifier.find(devicePrefix); at != std::string::npos; at = identifier.find(devicePrefix))
        identifier.erase(at, devicePrefix.size());
    return identifier;
}

std::string withoutSliceSuffix(std::string_view identifier)
{
    // Only the last suffix goes: "disk3s2s1" becomes "disk3s2". In "disk3" the last "s" is
    // followed by "k3", so the name is returned unchanged.
    const auto slice = identifier.rfind('s');
    if (slice != std::string_view::npos && isDigits(identifier.substr(slice + 1)))
        return std::string(identifier.substr(0, slice));
    return std::string(identifier);
}

bool isDiskOrSliceOf(std::string_view identifier, std::string_view wholeDisk)
{
    // Every string starts with an empty one, so an empty wholeDisk needs its own refusal.
    if (wholeDisk.empty() || !identifier.starts_with(wholeDisk))
        return false;
    const std::string_view rest = identifier.substr(wholeDisk.size());
    // For "disk4", "disk4s2s1" leaves "s2s1" and is refused, as "2s1" is not all digits.
    return rest.empty() || (rest.front() == 's' && isDigits(rest.substr(1)));
}

} // namespace DiskIdentifier

} // namespace quarn::updater
