/*
 * Builds simulated Macs, drives and disk images with sample content. Partition lists, some with
 * folders of sample files, go through RawImage::write into a raw image; writeOntoDisk copies that
 * image over a disk's file and makes the sandbox look at the bytes again, and from then on the
 * volumes can be found as devices and mounted. createMac opens its own Sandbox and holds its lock
 * until it returns, while the functions that take a Sandbox work in the session their caller has
 * open. Images and their content are put together in scratch folders that vanish when their scope
 * ends.
 */
#include "platform/sandbox/SandboxBuilder.h"

#include "platform/plist/PropertyListValue.h"

#include <fstream>
#include <set>
#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarn::platform::SandboxBuilder {
namespace {

constexpr std::uint64_t efiSize = 209715200;
// 32 GiB, or 34359738368 bytes; together with the EFI partition the product image asks for
// 34569453568 bytes of partitions. The ull suffix keeps the shift from overflowing a 32-bit int.
constexpr std::uint64_t productContainerSize = 32ull << 30;

void writeFile(const fs::path& file, const std::string& content)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw SandboxError(SandboxError::Kind::failed, "cannot write " + file.string());
}

std::string bigEndian32(std::uint32_t value)
{
    // Each cast keeps the low eight bits, so 24 gives the bytes 0, 0, 0, 24. The braced list makes
    // a string of exactly four characters, zero bytes included.
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// A scratch folder next to the target, removed on every path out.
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& near)
        : path_(near.parent_path() / (".scratch-" + makeUuid()))
    {
        fs::create_directories(path_);
    }
    ~ScratchFolder()
    {
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The name of the host account that runs the process, or "user" when the password database has no
// entry for it.
std::string loginName()
{
    const passwd* entry = getpwuid(getuid());
    return entry && entry->pw_name ? entry->pw_name : "user";
}

} // namespace

// A minimal icon file whose length fields count their own eight-byte headers: the element is 4 + 4
// + 16 = 24 bytes, the whole file 8 + 24 = 32.
std::string sampleIcon()
{
    const std::string element = "ic07" + bigEndian32(24) + std::string(16, '\x5a');
    return "icns" + bigEndian32(static_cast<std::uint32_t>(8 + element.size())) + element;
}

void createMac(const fs::path& root, const SystemFacts& system)
{
    Sandbox::initialize(root, system);
    Sandbox sandbox(root);
    const nlohmann::json version = {{"ProductName", system.productName},
                                    {"ProductVersion", system.productVersion},
                                    {"ProductUserVisibleVersion", system.productVersion},
                                    {"ProductBuildVersion", system.buildVersion}};
    writeFile(sandbox.root() / "System/Library/CoreServices/SystemVersion.plist", plist::toXmlPlist(version));
    fs::create_directories(sandbox.root() / "Users" / loginName() / "Library" / "Mail");

    const std::string disk = sandbox.addDisk({"disk0", "APPLE SSD AP0512Z", 500277790720, true, false, std::nullopt});
    ScratchFolder scratch(sandbox.root() / "disks" / "boot");
    const fs::path image = scratch.path() / "boot.img";
    const std::vector<PartitionSource> partitions{
        {"EFI", efiSize, VolumeSource{"EFI", "msdos", {}, {}}, {}},
        {"Apple_APFS", 500277790720 - efiSize, std::nullopt,
         {{"Macintosh HD", "apfs", {"System"}, {}},
          {"Macintosh HD - Data", "apfs", {"Data"}, {}},
          {"Preboot", "apfs", {"Preboot"}, {}},
          {"Recovery", "apfs", {"Recovery"}, {}},
          {"VM", "apfs", {"VM"}, {}}}},
    };
    const DiskLayout layout = RawImage::write(image, partitions);
    writeOntoDisk(sandbox, disk, image);
    sandbox.description().bootDisk = disk;
    // The indexes follow the order of the list above: partition 1 is the APFS container and its
    // volume 0 is Macintosh HD. Reordering the list would make another volume the boot volume.
    sandbox.description().bootVolume = layout.partitions[1].container->volumes[0].uuid;
    sandbox.save();
    sandbox.refresh();

    // A running Mac mounts these system volumes hidden at /System/Volumes/<role>;
    // its Recovery volume stays unmounted.
    const std::set<std::string> hiddenRoles{"Data", "Preboot", "VM"};
    // Identifiers are copied out before anything is mounted, because the Device pointers lead into
    // the sandbox's own table and do not outlive a rebuild of it.
    std::vector<std::pair<std::string, std::string>> systemVolumes; // identifier, role
    for (const Device* device : sandbox.devicesOf(sandbox.device(disk))) {
        if (device->kind != Device::Kind::apfsVolume)
            continue;
        const auto& roles = device->volume->roles;
        // Macintosh HD (System) and Recovery drop out here. The Data volume passes and is mounted
        // hidden at System/Volumes/Data under the root.
        if (roles.size() == 1 && hiddenRoles.contains(roles.front()))
            systemVolumes.emplace_back(device->identifier, roles.front());
    }
    for (const auto& [identifier, role] : systemVolumes)
        sandbox.mount(sandbox.device(identifier), {sandbox.root() / "System" / "Volumes" / role, true});
}

// Lays out one folder per APFS volume in a scratch folder beside the target, then hands these to
// RawImage::write as the volumes' content. The folder names need not match the volume names: Data
// fills "SONOMA - Data". The content has to be complete before that call.
DiskLayout writeProductRawImage(const fs::path& file, const std::string& version, std::uint64_t padTo)
{
    ScratchFolder content(file);
    const fs::path& base = content.path();
    for (const char* volume : {"SONOMA", "LIVE", "QUARN Tessel Data"})
        writeFile(base / volume / ".VolumeIcon.icns", sampleIcon());
    writeFile(base / "SONOMA/System/Library/CoreServices/SystemVersion.plist", "QUARN VESK " + version + "\n");
    fs::create_directories(base / "SONOMA/Applications");
    fs::create_directories(base / "Data/Users/Shared");
    writeFile(base / "Preboot/boot.efi", "preboot\n");
    writeFile(base / "Recovery/boot.efi", "recovery\n");
    writeFile(base / "LIVE/QuarnVesk Resources/version.txt", version + "\n");
    writeFile(base / "QUARN Tessel Data/README.txt", "QUARN Tessel case data lives here.\n");

    const std::vector<PartitionSource> partitions{
        {"EFI", efiSize, VolumeSource{"EFI", "msdos", {}, {}}, {}},
        {"Apple_APFS", productContainerSize, std::nullopt,
         {{"SONOMA", "apfs", {"System"}, base / "SONOMA"},
          {"SONOMA - Data", "apfs", {"Data"}, base / "Data"},
          {"Preboot", "apfs", {"Preboot"}, base / "Preboot"},
          {"Recovery", "apfs", {"Recovery"}, base / "Recovery"},
          {"LIVE", "apfs", {}, base / "LIVE"},
          {"QUARN Tessel Data", "apfs", {}, base / "QUARN Tessel Data"}}},
    };
    return RawImage::write(file, partitions, padTo);
}

void writeUpdateImage(const fs::path& dmg, const std::string& version, std::uint64_t padTo)
{
    ScratchFolder content(dmg);
    // The raw image's own scratch folder is created inside this one, beside the image, and is
    // removed before the call returns. The folder given to DiskImage::create therefore holds just
    // the raw image.
    writeProductRawImage(content.path() / "QUARN_Tessel.img", version, padTo);
    DiskImageIndex description;
    description.volumeName = "QUARN Tessel " + version;
    DiskImage::create(dmg, description, content.path());
}

void writeOntoDisk(Sandbox& sandbox, const std::string& disk, const fs::path& image)
{
    std::ifstream in(image, std::ios::binary);
    // Opening for both reading and writing keeps the existing file and its length; output alone
    // would truncate it. Bytes beyond the end of the image stay as they were.
    std::fstream out(sandbox.diskFile(disk), std::ios::binary | std::ios::in | std::ios::out);
    if (!in || !out)
        throw SandboxError(SandboxError::Kind::failed, "cannot write " + image.string() + " onto " + disk);
    FileArchive::copyBytes(in, out, fs::file_size(image));
    // Closing flushes the buffered bytes, so it has to come before the refresh, which reads the
    // disk file again.
    out.close();
    sandbox.refresh();
}

// Adds a USB disk, writes the product image onto it, mounts the volumes that mount by themselves
// and then adds files through their mount points. Those late files exist on this drive but not in
// what writeProductRawImage or writeUpdateImage produce.
std::string addProductDrive(Sandbox& sandbox, const std::string& mediaName, const std::string& serial,
                            std::uint64_t size)
{
    const std::string disk = sandbox.addDisk({"", mediaName, size, false, false, serial});
    {
        ScratchFolder scratch(sandbox.root() / "disks" / disk);
        const fs::path image = scratch.path() / "product.img";
        writeProductRawImage(image, "1.0.0", 0);
        writeOntoDisk(sandbox, disk, image);
    }
    const std::string wholeDisk = sandbox.device(disk).identifier;
    std::vector<std::string> volumes;
    for (const Device* device : sandbox.devicesOf(sandbox.device(wholeDisk)))
        if (device->autoMounts())
            volumes.push_back(device->identifier);
    for (const auto& volume : volumes)
        sandbox.mount(sandbox.device(volume));

    // Searches by physical disk because APFS volumes are named after their container's disk, as
    // disk5s1 is when its bytes lie on disk4. Call it after mounting: an unmounted volume gives an
    // empty path.
    auto mountPointOf = [&](const std::string& name) {
        for (const auto& device : sandbox.devices())
            if (device.physicalDisk == disk && device.volume && device.volume->name == name)
                return fs::path(device.mountPoint);
        throw SandboxError(SandboxError::Kind::failed, "product drive without " + name);
    };
    const fs::path live = mountPointOf("LIVE");
    const fs::path sonoma = mountPointOf("SONOMA");
    writeFile(live / "QuarnVesk Resources/.Support/iOSSupport/Templates/case-template-ios.json",
              "{\"template\": \"iOS acquisition\"}\n");
    writeFile(live / "QuarnVesk Resources/.Support/macSupport/Templates/case-template-mac.json",
              "{\"template\": \"Mac acquisition\"}\n");
    writeFile(live / "QuarnVesk Resources/.Support/macSupport/FileSearch Support/file_search_support.sqlite",
              "sample file search support database\n");
    writeFile(live / "QuarnVesk Resources/Configuration/settings.json", std::string(productDriveSettings));
    // Both volumes carry a file of this name, and the text in each tells which volume it came
    // from.
    writeFile(live / "Quarn Tessel Resources/network_shares.sqlite", "sample network shares (LIVE)\n");
    writeFile(sonoma / "Applications/Quarn Tessel Resources/network_shares.sqlite", "sample network shares (SONOMA)\n");
    return disk;
}

// The kind decides the flags, and external sets neither internal nor virtual. A serial passed for
// an internal or virtual disk is dropped, and an external disk without one is not recorded as USB.
std::string addBlankDisk(Sandbox& sandbox, BlankKind kind, const std::string& mediaName,
                         const std::optional<std::string>& serial, std::uint64_t size)
{
    DiskRecord disk{"", mediaName, size, kind == BlankKind::internal, kind == BlankKind::isVirtual, std::nullopt};
    if (kind == BlankKind::external)
        disk.usbSerial = serial;
    return sandbox.addDisk(disk);
}

} // namespace quarn::platform::SandboxBuilder
