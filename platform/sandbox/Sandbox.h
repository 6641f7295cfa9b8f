#pragma once

#include "platform/MacPlatform.h"
#include "platform/sandbox/DiskImage.h"
#include "platform/sandbox/RawImage.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarn::platform {

// A request the simulated Mac turns down. refused: the request names something
// outside the sandbox (a host device, a host path); notFound: no such disk,
// volume or image; failed: the operation itself did not work.
class SandboxError : public std::runtime_error {
public:
    enum class Kind { refused, notFound, failed };
    SandboxError(Kind kind, const std::string& message)
        : std::runtime_error(message), kind_(kind)
    {
    }
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct SystemFacts {
    std::string productName = "macOS";
    std::string productVersion = "14.5";
    std::string buildVersion = "23F79";
    std::string serialNumber = "C02SIMMAC0Q1";
    std::string architecture = "arm64";
    bool hasT2 = false;
};

// A disk as its hardware describes it; its layout comes from its bytes.
struct DiskRecord {
    std::string identifier; // "disk4"
    std::string mediaName;
    std::uint64_t size = 0;
    bool internal = false;
    bool isVirtual = false;
    std::optional<std::string> usbSerial; // set for a USB disk
};

struct MountRecord {
    std::string device;     // "disk5s1"
    std::string disk;       // the physical disk whose bytes hold the volume
    std::string volumeUuid;
    std::string mountPoint;
    bool hidden = false;    // mounted out of the user's sight, as macOS mounts its system volumes
};

void to_json(nlohmann::json& json, const MountRecord& mount);
void from_json(const nlohmann::json& json, MountRecord& mount);

struct AttachedImage {
    std::string image;      // path of the disk image file
    std::string identifier; // "disk7"
    std::string mountPoint;
};

// A switch that makes one tool call misbehave: calls of tool whose arguments
// begin with arguments either fail with exitStatus ("fail") or print a property
// list that is not a dictionary ("nonDictionary"), for the next `times` calls
// (every call when times is empty).
struct CallFault {
    std::string tool;
    std::vector<std::string> arguments;
    std::string kind = "fail";
    int exitStatus = 1;
    std::optional<int> times;
};

struct Faults {
    std::vector<CallFault> calls;
    // The next this many mount requests leave APFS volumes unmounted.
    int apfsMountDelay = 0;
    // The workspace refuses to set icons.
    bool setIconRefused = false;
    // The copy tool, once it has copied, holds on this many seconds before it
    // exits, as a copy of a whole drive would still be running. It reads the
    // hold again as it waits, so lowering it lets a holding tool go.
    int copyHoldSeconds = 0;
};

// The sandbox's description, kept as sandbox.json in its folder.
struct SandboxDescription {
    SystemFacts system;
    std::string adminRights = "granted"; // "granted", "denied", "failing"
    std::vector<DiskRecord> disks;
    std::string bootDisk;
    std::string bootVolume; // UUID of the volume mounted at "/"
    std::vector<std::string> usbSerials; // further USB devices of the Mac
    std::vector<MountRecord> mounts;
    std::map<std::string, std::string> containerDisks; // container UUID -> "disk5"
    std::map<std::string, std::string> storedImages;   // disk -> image id whose volumes the store holds
    std::vector<AttachedImage> attachedImages;
    std::map<std::string, std::string> fileAttributes; // path -> Finder attribute letters
    std::map<std::string, std::string> customIcons;    // path -> icon image set by the workspace
    // path -> the file's Spotlight attributes (spotlightItemFromJSON); a file
    // missing here is not in the Spotlight index.
    std::map<std::string, nlohmann::json> spotlightItems;
    Faults faults;
};

// A Spotlight item as sandbox.json writes it: an object of attributes, each a
// text, a number or {"date": "2024-05-01T14:03:22.517Z"} (UTC, optional fraction).
// Attributes of another form are left out.
SpotlightItem spotlightItemFromJSON(const nlohmann::json& attributes);
nlohmann::json spotlightItemToJSON(const SpotlightItem& item);

// The Spotlight index of the Mac at root, as a search reads it: the items of
// the files at or below `folder` (an absolute path inside the sandbox), by
// path. It opens no session: it reads sandbox.json under a shared lock, so it
// waits while a session of Sandbox is open and changes nothing. Throws
// SandboxError when there is no simulated Mac at root or its file is unreadable.
std::map<std::filesystem::path, SpotlightItem> readSpotlightIndex(const std::filesystem::path& root,
                                                                   const std::filesystem::path& folder);

// The faults of the Mac at root as sandbox.json holds them now, read as
// readSpotlightIndex reads: under a shared lock, changing nothing.
Faults readFaults(const std::filesystem::path& root);

void to_json(nlohmann::json& json, const SandboxDescription& description);
void from_json(const nlohmann::json& json, SandboxDescription& description);

// One disk, partition, APFS container, APFS volume or attached image as the
// disk tools name it.
struct Device {
    enum class Kind { disk, partition, container, apfsVolume, image, imageVolume };
    Kind kind = Kind::disk;
    std::string identifier;         // "disk5s1"
    std::string wholeDisk;          // "disk5"
    std::string physicalDisk;       // "disk4": the disk whose bytes hold it
    std::string physicalStore;      // "disk4s2": for containers and their volumes
    std::string containerReference; // "disk5": for containers, their volumes and partitions
    std::string containerUuid;
    std::string content;            // partition type or partition scheme
    std::string mediaName;
    std::uint64_t size = 0;
    bool internal = false;
    bool isVirtual = false;
    bool removable = false;
    const VolumeLayout* volume = nullptr; // the file system it carries, if any
    std::string mountPoint;               // empty when not mounted
    bool hidden = false;                  // its mount is hidden (MountRecord::hidden)

    bool isWhole() const { return kind == Kind::disk || kind == Kind::container || kind == Kind::image; }
    bool autoMounts() const;
};

// How a volume is mounted: at a free folder of Volumes/ named after the volume
// unless mountPoint (inside the sandbox) is given.
struct MountOptions {
    std::filesystem::path mountPoint;
    bool hidden = false;
};

// An open sandbox: the simulated Mac's state, locked against other processes
// for the object's lifetime. Opening brings the state in line with the disks'
// bytes: a disk written since the last look gets its new volumes.
class Sandbox {
public:
    explicit Sandbox(std::filesystem::path root);
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Makes an empty simulated Mac at root, replacing one that is there; refuses
    // a folder that holds anything else.
    static void initialize(const std::filesystem::path& root, const SystemFacts& system);

    const std::filesystem::path& root() const { return root_; }
    SandboxDescription& description() { return description_; }
    const SandboxDescription& description() const { return description_; }
    // Writes the description back and rebuilds the device table.
    void save();
    // Looks at the disks' bytes again (after writing to a disk file).
    void refresh() { reconcile(); }

    // --- Resolution; everything outside the sandbox is refused ---
    std::filesystem::path diskFile(const std::string& identifier) const;
    std::filesystem::path volumesFolder() const;
    // The Mac's local accounts (platform/sandbox/AccountList.h).
    std::filesystem::path accountListFile() const;
    // The absolute, symlink-free form of path, which must lie inside the sandbox.
    std::filesystem::path checkedPath(const std::filesystem::path& path) const;
    // A device by "/dev/diskN...", "/dev/rdiskN..." or "diskN..."; refuses other device nodes.
    const Device& device(const std::string& nameOrNode) const;
    // The mounted volume holding path: the boot volume for "/" and for what no
    // other volume holds; nullptr when the Mac has no boot volume.
    const Device* deviceAtPath(const std::filesystem::path& path) const;
    const std::vector<Device>& devices() const { return devices_; }
    // The whole disk itself, then its partitions, then containers stored on it with their volumes.
    std::vector<const Device*> devicesOf(const Device& wholeDisk) const;
    const DiskRecord* diskRecord(const std::string& identifier) const;
    const Device* bootVolume() const;

    // --- Changes ---
    // Adds a disk with a blank sparse file of its size; returns its identifier.
    std::string addDisk(DiskRecord disk);
    // Takes a disk off the Mac, as pulling its cable does: its volumes are
    // gone without an unmount, and its device names free for the next disk.
    // Refuses the boot disk.
    void removeDisk(const std::string& identifier);
    // Consumes one mount request; false while APFS volumes are held back.
    bool takeApfsMountRequest();
    // Mounts one volume; a mounted volume stays where it is.
    void mount(const Device& volume, const MountOptions& options = {});
    void unmount(const Device& volume);
    // Grows a partition or a container into the free space of its disk.
    void growIntoFreeSpace(const Device& partitionOrContainer);
    // Attaches a disk image: its files appear under Volumes/; the new image disk.
    const AttachedImage& attach(const std::filesystem::path& image);
    // Detaches the image mounted at a mount point or named by a device; writable
    // images take their folder's content back.
    void detach(const std::string& mountPointOrDevice);
    // The fault that applies to this tool call, counted as used; empty when none.
    std::optional<CallFault> takeFault(const std::string& tool, const std::vector<std::string>& arguments);

    // The total and available bytes of the volume a device carries.
    std::pair<std::uint64_t, std::uint64_t> capacityOf(const Device& volume) const;

private:
    void load();
    void reconcile();
    void rebuildDevices();
    std::string freeIdentifier(int above) const;
    std::filesystem::path storeFolder(const Device& volume) const;
    std::filesystem::path freeMountPoint(const std::string& name) const;
    const DiskLayout* layoutOf(const std::string& disk) const;

    std::filesystem::path root_;
    int lock_ = -1;
    SandboxDescription description_;
    std::map<std::string, DiskLayout> layouts_;
    std::map<std::string, VolumeLayout> imageVolumes_;
    std::vector<Device> devices_;
};

} // namespace quarn::platform
