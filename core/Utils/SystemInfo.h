#pragma once

#include "platform/HostPaths.h"
#include "platform/MacPlatform.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The operating-system version and build, and the Mac's serial number.
class MacOSInfo {
public:
    struct VersionAndBuild {
        std::string version; // "14.5.0": always major.minor.patch
        std::string build;   // "ProductBuildVersion" of the system version property list
    };

    explicit MacOSInfo(const platform::MacPlatform& platform = platform::MacPlatform::current(),
                       std::filesystem::path systemVersionPlist = platform::HostPaths::systemVersionPlist());

    // Nothing when the property list cannot be read or holds no text build.
    std::optional<VersionAndBuild> getOSVersionAndBuild() const;
    std::optional<std::string> getMacSerialNumber() const;

private:
    const platform::MacPlatform* platform_;
    std::filesystem::path systemVersionPlist_;
};

// The running system's version and an at-least test.
class SystemVersion {
public:
    explicit SystemVersion(platform::OperatingSystemVersion version) : version_(version) {}

    // Made once, on first use, from the process's platform.
    static const SystemVersion& current();

    const platform::OperatingSystemVersion& version() const { return version_; }
    bool isAtLeast(std::int64_t major, std::int64_t minor, std::int64_t patch) const;

private:
    platform::OperatingSystemVersion version_;
};

// The processor family, named as the companion tools' suffixes name it.
enum class MacArchitecture { intel, appleSilicon, unknown };

std::string_view rawValue(MacArchitecture architecture);
// Only "x86_64", "arm64" and "unknown" exactly give a value.
std::optional<MacArchitecture> macArchitecture(std::string_view rawValue);
MacArchitecture currentMacArchitecture(const platform::MacPlatform& platform = platform::MacPlatform::current());
// The build of a companion tool for the processor: "<tool>_x86_64" on an Intel
// Mac, "<tool>_arm64" otherwise (Apple silicon, or a machine not recognised).
std::string companionToolName(std::string_view tool, MacArchitecture architecture);

// Processor and security-chip facts.
class Platform {
public:
    explicit Platform(const platform::MacPlatform& platform = platform::MacPlatform::current())
        : platform_(&platform)
    {
    }
    bool isAppleSilicon() const;
    bool hasT2() const;

private:
    const platform::MacPlatform* platform_;
};

// Free space of the volume that holds a path.
class DiskUtil {
public:
    explicit DiskUtil(const platform::MacPlatform& platform = platform::MacPlatform::current())
        : platform_(&platform)
    {
    }

    // Nothing when the capacity cannot be read (logged) or is not reported.
    std::optional<std::int64_t> availableDiskSpace(const std::filesystem::path& url) const;
    // Whether whole 2^30-byte units of free space reach the minimum.
    bool checkMinimumDiskSpaceAvailbe(const std::filesystem::path& url, std::int64_t minimumRequiredGB) const;

private:
    const platform::MacPlatform* platform_;
};

} // namespace quarn
