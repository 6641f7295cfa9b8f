#pragma once

#include "platform/PrivilegedTask.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarn::platform {

// The running system's version as the process information gives it.
struct OperatingSystemVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    friend bool operator==(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

// One mounted volume with the resource values the file manager reports for it.
// A value the system does not report stays empty.
struct MountedVolume {
    std::filesystem::path mountPoint;
    std::optional<std::string> name;
    std::optional<std::string> uuid;
    std::optional<std::string> typeName;
    std::optional<std::int64_t> subtype;
    std::optional<bool> isRemovable;
    std::optional<bool> isLocal;
    std::optional<bool> isInternal;
    std::optional<bool> isEncrypted;
    std::optional<std::chrono::system_clock::time_point> creationDate;
};

// Which mounted volumes a listing leaves out, as the file manager's volume
// enumeration options name them.
enum class VolumeEnumerationOptions {
    none,
    // Leaves out the volumes the system mounts hidden from the user ("nobrowse"),
    // such as the Preboot, VM and Data volumes of the start-up disk.
    skipHiddenVolumes,
};

// Total and available bytes of the volume that holds a path; either may be unknown.
struct VolumeCapacity {
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> available;
};

// A USB device of the I/O registry ("IOUSBDevice") with its "USB Serial Number".
struct UsbDevice {
    std::optional<std::string> serialNumber;
};

// One attribute value of a Spotlight metadata item: a text, a number or a date.
using SpotlightValue = std::variant<std::string, std::int64_t, std::uint64_t, double, std::chrono::system_clock::time_point>;
// A Spotlight metadata item: its attributes by name ("kMDItemDateAdded", "kMDItemFSSize", ...).
using SpotlightItem = std::map<std::string, SpotlightValue>;

// Everything the programs ask of the Mac itself, besides its command-line tools
// (whose paths come from HostPaths). One implementation: SimulatedMac.
class MacPlatform {
public:
    virtual ~MacPlatform() = default;

    // The process-wide platform: the simulated Mac in the sandbox HostPaths names.
    static MacPlatform& current();

    // --- System facts ---
    virtual OperatingSystemVersion operatingSystemVersion() const = 0;
    // The machine field of uname as the Mac reports it ("arm64", "x86_64").
    virtual std::string machineHardwareName() const = 0;
    // "IOPlatformSerialNumber" of the platform expert; empty when there is none.
    virtual std::optional<std::string> platformSerialNumber() const = 0;
    // Whether the registry lists an "AppleT2Controller".
    virtual bool hasT2Controller() const = 0;
    // Login name of the current user.
    virtual std::string loginName() const = 0;

    // --- I/O registry ---
    // Every "IOUSBDevice" in enumeration order; empty when the registry request fails.
    virtual std::optional<std::vector<UsbDevice>> usbDevices() const = 0;
    // For the "IOMedia" whose "BSD Name" is bsdName (e.g. "disk4"): the
    // "USB Serial Number" property of each parent in the "IOService" plane,
    // nearest first (empty entries where a parent has none). Empty when no such media exists.
    virtual std::optional<std::vector<std::optional<std::string>>>
    mediaParentUsbSerialNumbers(const std::string& bsdName) const = 0;

    // --- Volumes ---
    // The mounted volumes, hidden ones included unless the options skip them;
    // empty optional when no list can be had.
    virtual std::optional<std::vector<MountedVolume>> mountedVolumes(VolumeEnumerationOptions options) const = 0;
    // The UUID of the volume that holds path.
    virtual std::optional<std::string> volumeUuid(const std::filesystem::path& path) const = 0;
    // Capacity of the volume that holds path; throws std::filesystem::filesystem_error
    // when the path does not exist.
    virtual VolumeCapacity volumeCapacity(const std::filesystem::path& path) const = 0;

    // --- Workspace ---
    // Whether the file can be loaded as an image (an icon family or a PNG).
    virtual bool isReadableImage(const std::filesystem::path& file) const = 0;
    // Sets the image file as the custom icon of target; false when refused.
    virtual bool setIcon(const std::filesystem::path& imageFile, const std::filesystem::path& target) = 0;

    // --- Spotlight ---
    // The metadata item of the file at path, as the Spotlight index holds it;
    // none when the index knows no such file.
    virtual std::optional<SpotlightItem> spotlightItem(const std::filesystem::path& path) const = 0;

    // --- Bundles ---
    // The ".app" folder around the running executable (its folder when not in a bundle).
    virtual std::filesystem::path mainBundlePath() const = 0;
    // "<bundle>/Contents/Resources[/subdirectory]/name[.type]" when it exists.
    virtual std::optional<std::filesystem::path> pathForResource(const std::string& name, const std::string& type,
                                                                 const std::string& subdirectory = {}) const = 0;

    // --- Administrator rights ---
    // A task that runs a program with administrator rights once they are granted.
    virtual std::unique_ptr<PrivilegedTask> makePrivilegedTask() const = 0;
};

} // namespace quarn::platform
