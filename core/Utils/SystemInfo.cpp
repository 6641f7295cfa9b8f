/*
 * Gathers facts about the Mac: system version and build, serial number, processor family, T2
 * controller and free disk space. Nearly everything is asked of a platform object at the time of
 * the call; the build string comes from a property list instead. The classes keep a plain pointer
 * to that platform object, so it must outlive them.
 */
#include "core/Utils/SystemInfo.h"

#include "core/Extensions/RawValue.h"
#include "core/Utils/PlistUtil.h"
#include "core/Utils/QLogger.h"

#include <array>

namespace quarn {

MacOSInfo::MacOSInfo(const platform::MacPlatform& platform, std::filesystem::path systemVersionPlist)
    : platform_(&platform), systemVersionPlist_(std::move(systemVersionPlist))
{
}

std::optional<MacOSInfo::VersionAndBuild> MacOSInfo::getOSVersionAndBuild() const
{
    const auto version = platform_->operatingSystemVersion();
    auto build = PlistUtil::string("ProductBuildVersion", systemVersionPlist_);
    // A known version without a build is not returned by itself: the caller gets both or nothing.
    if (!build)
        return std::nullopt;
    return VersionAndBuild{std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                               std::to_string(version.patch),
                           std::move(*build)};
}

std::optional<std::string> MacOSInfo::getMacSerialNumber() const
{
    return platform_->platformSerialNumber();
}

const SystemVersion& SystemVersion::current()
{
    // The static local is initialised once, even when several threads arrive together, and the
    // version then stays fixed for the life of the process.
    static const SystemVersion version(platform::MacPlatform::current().operatingSystemVersion());
    return version;
}

bool SystemVersion::isAtLeast(std::int64_t major, std::int64_t minor, std::int64_t patch) const
{
    // The first part that differs decides. 14.0.0 against 13.6.1 is true on the major number
    // alone, and the lower minor number is never looked at; only with major and minor equal does
    // the patch count.
    if (version_.major != major)
        return version_.major > major;
    if (version_.minor != minor)
        return version_.minor > minor;
    return version_.patch >= patch;
}

std::string_view rawValue(MacArchitecture architecture)
{
    switch (architecture) {
    case MacArchitecture::intel: return "x86_64";
    case MacArchitecture::appleSilicon: return "arm64";
    // Leaves the switch for the shared return, which also answers for a value outside the
    // enumerators.
    case MacArchitecture::unknown: break;
    }
    return "unknown";
}

std::optional<MacArchitecture> macArchitecture(std::string_view text)
{
    // A new enumerator has to be added to this list as well as to rawValue, or its text will not
    // be recognised.
    return caseWithRawValue(std::array{MacArchitecture::intel, MacArchitecture::appleSilicon, MacArchitecture::unknown},
                            text);
}

std::string companionToolName(std::string_view tool, MacArchitecture architecture)
{
    return std::string(tool) + (architecture == MacArchitecture::intel ? "_x86_64" : "_arm64");
}

MacArchitecture currentMacArchitecture(const platform::MacPlatform& platform)
{
    const std::string machine = platform.machineHardwareName();
    // Cuts the name at the first NUL, so "arm64" followed by padding becomes plain "arm64".
    // Without a NUL, find gives npos and substr keeps the whole name.
    const std::string name = machine.substr(0, machine.find('\0'));
    if (name.find("x86_64") != std::string::npos)
        return MacArchitecture::intel;
    if (name.find("arm64") != std::string::npos)
        return MacArchitecture::appleSilicon;
    return MacArchitecture::unknown;
}

bool Platform::isAppleSilicon() const
{
    // The product ships an arm64 build only, so the simulated Mac is asked
    // rather than the host this library happens to be built on.
    return platform_->machineHardwareName().starts_with("arm64");
}

bool Platform::hasT2() const
{
    return platform_->hasT2Controller();
}

std::optional<std::int64_t> DiskUtil::availableDiskSpace(const std::filesystem::path& url) const
{
    try {
        const auto available = platform_->volumeCapacity(url).available;
        if (!available)
            return std::nullopt;
        return static_cast<std::int64_t>(*available);
    } catch (const std::filesystem::filesystem_error& error) {
        QLogger::log("Failed to get available capacity: " + std::string(error.what()), QLogger::LogLevel::error);
        return std::nullopt;
    }
}

bool DiskUtil::checkMinimumDiskSpaceAvailbe(const std::filesystem::path& url, std::int64_t minimumRequiredGB) const
{
    // An unknown capacity counts as too little space, so callers cannot tell the two cases apart
    // here.
    const auto available = availableDiskSpace(url);
    if (!available)
        return false;
    constexpr std::int64_t bytesPerGB = 1'073'741'824;
    // Integer division drops the started unit: 10.9 units count as 10 and fail a minimum of 11.
    // Dividing the free space, instead of multiplying the minimum, also keeps a huge minimum from
    // overflowing.
    return *available / bytesPerGB >= minimumRequiredGB;
}

} // namespace quarn
