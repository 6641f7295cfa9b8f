/*
 * Answers the platform's questions mostly from the sandbox's description: a method that needs it
 * makes its own Sandbox over root_, copies out what it returns and keeps nothing for the next
 * call. The login name, the image check and the bundle paths come from the host instead.
 * SandboxError does not leave the methods that look up a path; they turn it into the boot volume,
 * an empty result or false. Only setIcon changes the sandbox, and it saves before it reports
 * success.
 */
#include "platform/SimulatedMac.h"

#include "platform/HostPaths.h"
#include "platform/SimulatedPrivilegedTask.h"
#include "platform/sandbox/Sandbox.h"

#include <array>
#include <cstring>
#include <ctime>
#include <fstream>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarn::platform {
namespace {

// Skips index dots, then lets stoll read up to the next non-digit: for "14.2.1" and index 1 it
// parses "2.1" and gives 2. A part that is absent or no number counts as 0, so "14" reads as
// 14.0.0.
std::int64_t versionPart(const std::string& version, std::size_t index)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = version.find('.', start);
        if (start == std::string::npos)
            return 0;
        ++start;
    }
    try {
        return std::stoll(version.substr(start));
    } catch (const std::exception&) {
        return 0;
    }
}

std::optional<std::chrono::system_clock::time_point> parseIsoDate(const std::string& text)
{
    std::tm parts{};
    if (text.empty() || !strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts))
        return std::nullopt;
    // timegm takes the parts as UTC, as the "Z" demands; mktime would shift the date by the host's
    // time zone.
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

} // namespace

MacPlatform& MacPlatform::current()
{
    // The root is fixed by the first call; a later change of the environment does not move this
    // object to another sandbox.
    static SimulatedMac mac(HostPaths::sandboxRoot());
    return mac;
}

SimulatedMac::SimulatedMac(fs::path sandboxRoot)
    : root_(std::move(sandboxRoot))
{
}

OperatingSystemVersion SimulatedMac::operatingSystemVersion() const
{
    // Held as a string of its own, because the temporary Sandbox is gone at the end of this
    // statement.
    const std::string version = Sandbox(root_).description().system.productVersion;
    return {versionPart(version, 0), versionPart(version, 1), versionPart(version, 2)};
}

std::string SimulatedMac::machineHardwareName() const { return Sandbox(root_).description().system.architecture; }

std::optional<std::string> SimulatedMac::platformSerialNumber() const
{
    std::string serial = Sandbox(root_).description().system.serialNumber;
    return serial.empty() ? std::nullopt : std::optional(serial);
}

bool SimulatedMac::hasT2Controller() const { return Sandbox(root_).description().system.hasT2; }

std::string SimulatedMac::loginName() const
{
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name)
        return entry->pw_name;
    return "user";
}

// Lists the disks that have a USB serial number first, then the serial numbers described without a
// disk. The optional always holds a list, so no devices means an empty list, not a failed request.
std::optional<std::vector<UsbDevice>> SimulatedMac::usbDevices() const
{
    Sandbox sandbox(root_);
    std::vector<UsbDevice> devices;
    for (const auto& disk : sandbox.description().disks)
        if (disk.usbSerial)
            devices.push_back({disk.usbSerial});
    for (const auto& serial : sandbox.description().usbSerials)
        devices.push_back({serial});
    return devices;
}

// Builds the list from the media upwards, so the position of an entry is its distance. A container
// on a USB disk with a serial number gives two entries for scheme and store, one for the disk's
// media, one for the driver, then the number: four empty entries and the serial fifth.
std::optional<std::vector<std::optional<std::string>>>
SimulatedMac::mediaParentUsbSerialNumbers(const std::string& bsdName) const
{
    Sandbox sandbox(root_);
    const Device* media = nullptr;
    for (const auto& device : sandbox.devices())
        if (device.identifier == bsdName)
            media = &device;
    if (!media)
        return std::nullopt;
    // Parents up the service plane: a slice's whole disk, a container's store
    // and its disk, then the disk's driver and, for USB disks, the USB device.
    std::vector<std::optional<std::string>> parents;
    if (media->kind == Device::Kind::apfsVolume)
        parents.emplace_back(); // the container's media
    if (media->kind == Device::Kind::apfsVolume || media->kind == Device::Kind::container)
        parents.insert(parents.end(), 2, std::nullopt); // the container scheme and the physical store
    // A container is named here explicitly so that it gets this entry whatever isWhole() says of
    // it: its store still lies on a disk with media of its own.
    if (!media->isWhole() || media->kind == Device::Kind::container)
        parents.emplace_back(); // the whole disk's media
    parents.emplace_back();     // the disk's driver
    // Without a serial number the list ends at the driver; no empty entry stands for the USB
    // device.
    if (const DiskRecord* disk = sandbox.diskRecord(media->physicalDisk); disk && disk->usbSerial)
        parents.emplace_back(disk->usbSerial);
    return parents;
}

std::optional<std::vector<MountedVolume>> SimulatedMac::mountedVolumes(VolumeEnumerationOptions options) const
{
    Sandbox sandbox(root_);
    std::vector<MountedVolume> volumes;
    for (const auto& device : sandbox.devices()) {
        if (device.mountPoint.empty() || !device.volume)
            continue;
        if (device.hidden && options == VolumeEnumerationOptions::skipHiddenVolumes)
            continue;
        MountedVolume volume;
        volume.mountPoint = device.mountPoint;
        volume.name = device.volume->name;
        // An empty text would look like a reported UUID, so the value is left unset instead.
        if (!device.volume->uuid.empty())
            volume.uuid = device.volume->uuid;
        volume.typeName = device.volume->fileSystem;
        volume.isRemovable = device.removable;
        volume.isLocal = true;
        volume.isInternal = device.internal;
        volume.isEncrypted = false;
        if (device.kind != Device::Kind::imageVolume) {
            if (const auto* disk = sandbox.diskRecord(device.physicalDisk); disk) {
                // The date belongs to the disk's image, not to the single volume, so volumes on
                // one physical disk share it. It stays empty when the layout cannot be read or its
                // date does not parse.
                const auto layout = RawImage::readLayout(sandbox.diskFile(disk->identifier));
                volume.creationDate = layout ? parseIsoDate(layout->created) : std::nullopt;
            }
        }
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

std::optional<std::string> SimulatedMac::volumeUuid(const fs::path& path) const
{
    Sandbox sandbox(root_);
    try {
        // A path that resolves without a device, or to a volume with no UUID, gives an empty
        // result; the boot volume answers only for paths that raise SandboxError.
        const Device* device = sandbox.deviceAtPath(path);
        if (device && device->volume && !device->volume->uuid.empty())
            return device->volume->uuid;
    } catch (const SandboxError&) {
        // A host path outside the sandbox lies on the boot volume.
        if (const Device* boot = sandbox.bootVolume(); boot)
            return boot->volume->uuid;
    }
    return std::nullopt;
}

VolumeCapacity SimulatedMac::volumeCapacity(const fs::path& path) const
{
    std::error_code error;
    // Tested before any fallback, since a missing path would otherwise get the boot volume's
    // figures. When the path is merely absent, exists() leaves the error clear, so the exception
    // gets its own code.
    if (!fs::exists(path, error))
        throw fs::filesystem_error("cannot read the volume capacity", path,
                                   error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
    Sandbox sandbox(root_);
    const Device* device = nullptr;
    try {
        device = sandbox.deviceAtPath(path);
    } catch (const SandboxError&) {
        device = nullptr;
    }
    if (!device)
        device = sandbox.bootVolume();
    // With no boot volume either, the host's file system supplies the figures.
    if (!device) {
        struct statvfs figures{};
        if (statvfs(path.c_str(), &figures) != 0)
            return {};
        // Block counts are in units of f_frsize and are widened before multiplying: 1000 blocks of
        // 4096 bytes give 4096000. f_bavail leaves out blocks reserved for the superuser.
        return {std::uint64_t{figures.f_blocks} * figures.f_frsize, std::uint64_t{figures.f_bavail} * figures.f_frsize};
    }
    const auto [total, available] = sandbox.capacityOf(*device);
    return {total, available};
}

// Judges by structure and decodes no pixels: a PNG passes on its signature alone, an icon family
// must have elements that add up to its length. A file shorter than eight bytes fails at the first
// read.
bool SimulatedMac::isReadableImage(const fs::path& file) const
{
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 8> head{};
    if (!in.read(reinterpret_cast<char*>(head.data()), head.size()))
        return false;
    static constexpr std::array<unsigned char, 8> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (head == png)
        return true;
    // An icon family: "icns", its big-endian length, then elements that fill it exactly.
    if (std::memcmp(head.data(), "icns", 4) != 0)
        return false;
    // The top byte is widened first because shifting it by 24 as an int could overflow; bytes 00
    // 00 01 00 give 256.
    const std::uint64_t length = (std::uint64_t{head[4]} << 24) | (head[5] << 16) | (head[6] << 8) | head[7];
    std::error_code error;
    if (length != fs::file_size(file, error) || error || length <= 8)
        return false;
    std::uint64_t at = 8;
    // Steps from element header to element header. With a length of 40, elements of 16 and 16 move
    // from 8 to 24 to 40 and pass; a second one of 20 ends at 44 and fails below.
    while (at + 8 <= length) {
        std::array<unsigned char, 8> element{};
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(element.data()), element.size()))
            return false;
        const std::uint64_t size
            = (std::uint64_t{element[4]} << 24) | (element[5] << 16) | (element[6] << 8) | element[7];
        // An element's size includes its own eight-byte header. A size of 0 would also keep the
        // loop at the same place forever.
        if (size < 8)
            return false;
        at += size;
    }
    return at == length;
}

bool SimulatedMac::setIcon(const fs::path& imageFile, const fs::path& target)
{
    Sandbox sandbox(root_);
    if (sandbox.description().faults.setIconRefused || !isReadableImage(imageFile))
        return false;
    try {
        const fs::path checked = sandbox.checkedPath(target);
        if (!fs::exists(checked))
            return false;
        // The icon is only recorded in the description; the target itself is not touched. A second
        // icon for the same checked path replaces the first.
        sandbox.description().customIcons[checked.string()] = fs::weakly_canonical(imageFile).string();
        sandbox.save();
        return true;
    } catch (const SandboxError&) {
        return false;
    }
}

std::optional<SpotlightItem> SimulatedMac::spotlightItem(const fs::path& path) const
{
    Sandbox sandbox(root_);
    try {
        const auto& items = sandbox.description().spotlightItems;
        // Items are keyed by the checked path, so the lookup must use that form and not the path
        // as the caller wrote it.
        const auto found = items.find(sandbox.checkedPath(path).string());
        if (found == items.end())
            return std::nullopt;
        return spotlightItemFromJSON(found->second);
    } catch (const SandboxError&) {
        return std::nullopt; // the simulated Mac indexes nothing outside itself
    }
}

fs::path SimulatedMac::mainBundlePath() const
{
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    const fs::path folder = executable.parent_path();
    // All three levels must match: /opt/Tool.app/Contents/MacOS/tool gives /opt/Tool.app, while
    // /usr/bin/tool gives /usr/bin.
    if (folder.filename() == "MacOS" && folder.parent_path().filename() == "Contents"
        && folder.parent_path().parent_path().extension() == ".app")
        return folder.parent_path().parent_path();
    return folder;
}

std::optional<fs::path> SimulatedMac::pathForResource(const std::string& name, const std::string& type,
                                                      const std::string& subdirectory) const
{
    const fs::path bundle = mainBundlePath();
    // Outside a bundle, resources are looked for beside the executable.
    fs::path resources = bundle.extension() == ".app" ? bundle / "Contents" / "Resources" : bundle;
    if (!subdirectory.empty())
        resources /= subdirectory;
    const fs::path candidate = resources / (type.empty() ? name : name + "." + type);
    std::error_code error;
    return fs::exists(candidate, error) ? std::optional(candidate) : std::nullopt;
}

std::unique_ptr<PrivilegedTask> SimulatedMac::makePrivilegedTask() const
{
    const std::string answer = Sandbox(root_).description().adminRights;
    // Any answer other than the two below, an empty one included, grants the rights. The answer is
    // read when the task is made, not when it is launched.
    AdminRightsAnswer rights = AdminRightsAnswer::granted;
    if (answer == "denied")
        rights = AdminRightsAnswer::denied;
    else if (answer == "failing")
        rights = AdminRightsAnswer::failing;
    return std::make_unique<SimulatedPrivilegedTask>(rights);
}

} // namespace quarn::platform
