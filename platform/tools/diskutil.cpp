// Stand-in for the Mac's disk tool, working on the simulated Mac's sandbox.

#include "platform/tools/ToolMain.h"

#include <iostream>
#include <string>

using nlohmann::json;
using namespace quarn::platform;

namespace {

// Answers disk queries and carries out mount, unmount and resize requests against the simulated
// Mac's sandbox, printing what the Mac's own tool would. The first argument picks a handler in
// diskutil(), and the rest go to it with the same Sandbox. Queries build JSON from the sandbox's
// devices and print it as a property list or, for info and list, as text on request. Handlers that
// change something keep identifiers rather than Device references across the change and look
// devices up again afterwards. Failures surface either as a nonzero return with a message on
// standard error or as a thrown SandboxError.
const char* const tool = "diskutil";

// Images are settled first, so the disk record is consulted for other kinds only. A device with no
// record, or whose record has no USB serial, falls through to the choice by its internal flag.
std::string busProtocol(const Sandbox& sandbox, const Device& device)
{
    if (device.kind == Device::Kind::image || device.kind == Device::Kind::imageVolume)
        return "Disk Image";
    const DiskRecord* disk = sandbox.diskRecord(device.physicalDisk);
    if (disk && disk->usbSerial)
        return "USB";
    return device.internal ? "Apple Fabric" : "PCI-Express";
}

// Builds the one record that both output forms of the info verb share. The keys in the initial
// list are present for every device, with an empty MountPoint when nothing is mounted; the ones
// added below depend on the device, so readers must test for them.
json infoOf(const Sandbox& sandbox, const Device& device)
{
    json info = {
        {"DeviceIdentifier", device.identifier},
        {"DeviceNode", "/dev/" + device.identifier},
        {"ParentWholeDisk", device.wholeDisk},
        {"WholeDisk", device.isWhole()},
        {"MediaName", device.mediaName},
        {"TotalSize", device.size},
        {"Size", device.size},
        {"Internal", device.internal},
        {"VirtualOrPhysical", device.isVirtual ? "Virtual" : "Physical"},
        {"Removable", device.removable},
        {"Ejectable", device.removable},
        {"BusProtocol", busProtocol(sandbox, device)},
        {"Content", device.content},
        {"MountPoint", device.mountPoint},
    };
    if (device.volume) {
        info["VolumeName"] = device.volume->name;
        info["FilesystemType"] = device.volume->fileSystem;
        if (!device.volume->uuid.empty())
            info["VolumeUUID"] = device.volume->uuid;
        if (!device.volume->roles.empty())
            info["APFSVolumeRoles"] = device.volume->roles;
    }
    if (!device.physicalStore.empty())
        info["APFSPhysicalStore"] = device.physicalStore;
    if (!device.containerReference.empty())
        info["APFSContainerReference"] = device.containerReference;
    // Capacity is asked for only when a volume is mounted, so an unmounted volume has neither
    // space key.
    if (!device.mountPoint.empty() && device.volume) {
        const auto [total, available] = sandbox.capacityOf(device);
        info["FreeSpace"] = available;
        info["VolumeTotalSpace"] = total;
    }
    return info;
}

// The text form, as people read it; its "Device Location" tells internal from external.
void printInfoText(const json& info)
{
    auto line = [](const std::string& label, const std::string& value) {
        std::string padded = "   " + label + ":";
        // Pads to 32 columns, or to one space past a longer label: "   Device Identifier:" is 21
        // characters and grows to 32, while a 35-character one would grow to 36. The value
        // therefore never touches the colon.
        padded.resize(std::max<std::size_t>(padded.size() + 1, 32), ' ');
        std::cout << padded << value << '\n';
    };
    // The JSON is const, so indexing a missing key is not allowed here. Only keys that infoOf()
    // sets for every device may be read without a contains() test, as VolumeName gets below.
    line("Device Identifier", info["DeviceIdentifier"]);
    line("Device Node", info["DeviceNode"]);
    line("Whole", info["WholeDisk"].get<bool>() ? "Yes" : "No");
    line("Part of Whole", info["ParentWholeDisk"]);
    line("Device / Media Name", info["MediaName"]);
    std::cout << '\n';
    if (info.contains("VolumeName"))
        line("Volume Name", info["VolumeName"]);
    line("Mounted", info["MountPoint"].get<std::string>().empty() ? "No" : "Yes");
    if (!info["MountPoint"].get<std::string>().empty())
        line("Mount Point", info["MountPoint"]);
    std::cout << '\n';
    line("Content (IOContent)", info["Content"]);
    line("Protocol", info["BusProtocol"]);
    line("Disk Size", std::to_string(info["TotalSize"].get<std::uint64_t>()) + " Bytes");
    std::cout << '\n';
    line("Device Location", info["Internal"].get<bool>() ? "Internal" : "External");
    line("Removable Media", info["Removable"].get<bool>() ? "Removable" : "Fixed");
    line("Virtual", info["VirtualOrPhysical"].get<std::string>() == "Virtual" ? "Yes" : "No");
}

// Accepts a bare identifier, a /dev/ node or a path such as a mount point. "disk4s1" and
// "/dev/disk4s1" go to the device lookup, while "/Volumes/X" is matched by path. The result refers
// into the sandbox's device table, so it must not be used after a change.
const Device& targetOf(Sandbox& sandbox, const std::string& target)
{
    // The empty test has to come first, because front() on an empty string is undefined.
    if (target.empty() || target.front() != '/' || target.rfind("/dev/", 0) == 0)
        return sandbox.device(target);
    if (const Device* device = sandbox.deviceAtPath(target))
        return *device;
    throw SandboxError(SandboxError::Kind::notFound, "Could not find disk: " + target);
}

// Describes one partition or volume inside a listEntry(). Optional keys are left out rather than
// written empty.
json listItem(const Device& device)
{
    json item = {{"DeviceIdentifier", device.identifier}, {"Size", device.size}};
    if (device.kind == Device::Kind::partition || device.kind == Device::Kind::imageVolume)
        item["Content"] = device.content;
    if (device.volume) {
        item["VolumeName"] = device.volume->name;
        if (!device.volume->uuid.empty())
            item["VolumeUUID"] = device.volume->uuid;
        if (!device.mountPoint.empty())
            item["MountPoint"] = device.mountPoint;
        // The listing carries a single role as a string, the first one, whereas infoOf() gives the
        // whole list. The emptiness test guards front().
        if (device.kind == Device::Kind::apfsVolume && !device.volume->roles.empty())
            item["APFSVolumeRole"] = device.volume->roles.front();
    }
    return item;
}

// Builds the entry for one whole disk. A container names its volumes under APFSVolumes and its
// physical store; any other whole disk puts its items under Partitions, so an entry has one of the
// two keys and never both.
json listEntry(const Sandbox& sandbox, const Device& whole)
{
    json entry = {{"DeviceIdentifier", whole.identifier}, {"Size", whole.size}, {"Content", whole.content},
                  {"OSInternal", false}};
    json items = json::array();
    // devicesOf() can also return devices that belong to a different whole disk, so the parent is
    // compared; otherwise they would appear as items of this one.
    for (const Device* device : sandbox.devicesOf(whole))
        if (device != &whole && device->wholeDisk == whole.identifier)
            items.push_back(listItem(*device));
    if (whole.kind == Device::Kind::container) {
        entry["APFSPhysicalStores"] = json::array({{{"DeviceIdentifier", whole.physicalStore}}});
        entry["APFSVolumes"] = items;
    } else {
        entry["Partitions"] = items;
    }
    return entry;
}

int list(Sandbox& sandbox, ToolArguments arguments)
{
    const bool plist = takeFlag(arguments, "-plist");
    std::vector<const Device*> wholes;
    if (arguments.empty()) {
        for (const auto& device : sandbox.devices())
            if (device.isWhole())
                wholes.push_back(&device);
    } else {
        // Naming a partition lists the disk it sits on: the lookup goes from the named device to
        // its whole disk, then gathers every whole device that devicesOf() relates to it, which
        // can be more than one.
        const Device& named = sandbox.device(arguments.front());
        const Device& whole = sandbox.device(named.wholeDisk);
        for (const Device* device : sandbox.devicesOf(whole))
            if (device->isWhole())
                wholes.push_back(device);
    }
    json all = json::array();
    json entries = json::array();
    json wholeNames = json::array();
    json volumeNames = json::array();
    for (const Device* whole : wholes) {
        entries.push_back(listEntry(sandbox, *whole));
        wholeNames.push_back(whole->identifier);
        // Devices of another whole disk are skipped, since they are counted when their own whole
        // disk comes up. Without this, an identifier could appear twice in AllDisks.
        for (const Device* device : sandbox.devicesOf(*whole)) {
            if (device->wholeDisk != whole->identifier)
                continue;
            all.push_back(device->identifier);
            if (device->volume && !device->mountPoint.empty())
                volumeNames.push_back(device->volume->name);
        }
    }
    const json result = {{"AllDisks", all},
                         {"AllDisksAndPartitions", entries},
                         {"WholeDisks", wholeNames},
                         {"VolumesFromDisks", volumeNames}};
    if (plist) {
        printPlist(result);
        return 0;
    }
    for (const auto& entry : entries) {
        std::cout << "/dev/" << entry["DeviceIdentifier"].get<std::string>() << ":\n";
        // Each entry holds just one of these keys, so its items print once. Items without a volume
        // name show "-" instead.
        for (const char* key : {"Partitions", "APFSVolumes"})
            if (entry.contains(key))
                for (const auto& item : entry[key])
                    std::cout << "   " << item.value("VolumeName", std::string("-")) << "  "
                              << item["DeviceIdentifier"].get<std::string>() << '\n';
    }
    return 0;
}

int apfsList(Sandbox& sandbox, ToolArguments arguments)
{
    // The flag is removed and its result ignored, because this verb prints a property list with or
    // without it.
    takeFlag(arguments, "-plist");
    json containers = json::array();
    for (const auto& container : sandbox.devices()) {
        if (container.kind != Device::Kind::container)
            continue;
        json volumes = json::array();
        std::uint64_t containerUsed = 0; // shared by all volumes of the container
        for (const Device* device : sandbox.devicesOf(container)) {
            if (device->kind != Device::Kind::apfsVolume)
                continue;
            const auto [total, available] = sandbox.capacityOf(*device);
            // Assigned, not added up: volumes share the container's space, so each reports the
            // same use. With a size of 500 and 120 used, CapacityFree is 380 however many volumes
            // there are. A container without volumes keeps 0 and shows as entirely free.
            containerUsed = total - available;
            // CapacityInUse counts the volume's own files, unlike the shared figure above. The
            // volume pointer is used unchecked, so every device of kind apfsVolume must have one.
            volumes.push_back({{"DeviceIdentifier", device->identifier},
                               {"Name", device->volume->name},
                               {"Roles", device->volume->roles},
                               {"APFSVolumeUUID", device->volume->uuid},
                               {"CapacityInUse", FileArchive::contentSize(device->volume->files)}});
        }
        containers.push_back({{"ContainerReference", container.identifier},
                              {"DesignatedPhysicalStore", container.physicalStore},
                              {"APFSContainerUUID", container.containerUuid},
                              {"CapacityCeiling", container.size},
                              {"CapacityFree", container.size - containerUsed},
                              {"PhysicalStores", json::array({{{"DeviceIdentifier", container.physicalStore},
                                                               {"Size", container.size}}})},
                              {"Volumes", volumes}});
    }
    printPlist({{"Containers", containers}});
    return 0;
}

// Mounts the volumes a mount request covers; APFS volumes only when the
// sandbox lets this request through. Devices are named by identifier: every
// change rebuilds the sandbox's device table.
int mountVolumes(Sandbox& sandbox, const std::vector<const Device*>& volumes, const std::string& name)
{
    // All identifiers are copied before the first mount, as the pointers passed in may not outlive
    // it.
    std::vector<std::string> identifiers;
    bool apfsPending = false;
    for (const Device* volume : volumes) {
        identifiers.push_back(volume->identifier);
        apfsPending = apfsPending || (volume->kind == Device::Kind::apfsVolume && volume->mountPoint.empty());
    }
    // The sandbox is asked once per request, not per volume, and only if some APFS volume still
    // has to be mounted. The short circuit matters: a request with nothing pending does not call
    // takeApfsMountRequest() at all.
    const bool apfsAllowed = !apfsPending || sandbox.takeApfsMountRequest();
    bool heldBack = false;
    for (const auto& identifier : identifiers) {
        const Device& volume = sandbox.device(identifier);
        if (volume.kind == Device::Kind::apfsVolume && !apfsAllowed) {
            heldBack = true;
            continue;
        }
        sandbox.mount(volume);
    }
    // A held-back volume is an error only when it was the sole one requested. With several, the
    // others are mounted, the held-back ones are passed over and the request reports success.
    if (heldBack && identifiers.size() == 1) {
        std::cerr << "Volume on " << name << " failed to mount\n";
        return 1;
    }
    std::cout << "Volume(s) on " << name << " mounted successfully\n";
    return 0;
}

// Returns pointers into the sandbox's device table, good only until the next change.
// mountVolumes() copies what it needs from them before mounting anything.
std::vector<const Device*> autoMountVolumes(const Sandbox& sandbox, const Device& whole)
{
    std::vector<const Device*> volumes;
    for (const Device* device : sandbox.devicesOf(whole))
        if (device->autoMounts())
            volumes.push_back(device);
    return volumes;
}

// Works on the whole disk even if a partition is named: "disk4s2" leads to its wholeDisk. An empty
// selection is refused here, before mountVolumes() could report success for it.
int mountDisk(Sandbox& sandbox, const std::string& target)
{
    const Device& named = sandbox.device(target);
    const std::string identifier = named.wholeDisk;
    const auto volumes = autoMountVolumes(sandbox, sandbox.device(identifier));
    if (volumes.empty()) {
        std::cerr << "Volume(s) on " << identifier << " failed to mount: no mountable file systems\n";
        return 1;
    }
    const int status = mountVolumes(sandbox, volumes, identifier);
    // Only the size of the list is read after mounting, as its pointers may be stale by now.
    return volumes.size() == 1 ? status : 0;
}

// Runs in two passes: the first collects mounted volumes and stops at the boot volume, the second
// unmounts. A disk that holds "/" is thus refused before any of its volumes has been touched.
int unmountDisk(Sandbox& sandbox, const std::string& target)
{
    const Device& named = sandbox.device(target);
    const Device& whole = sandbox.device(named.wholeDisk);
    const std::string identifier = whole.identifier;
    std::vector<std::string> mounted;
    for (const Device* device : sandbox.devicesOf(whole)) {
        if (device->mountPoint == "/") {
            std::cerr << "Unmount of " << whole.identifier << " failed: the boot volume cannot be unmounted\n";
            return 1;
        }
        if (!device->mountPoint.empty())
            mounted.push_back(device->identifier);
    }
    // Looked up afresh for each volume, because the previous unmount rebuilt the device table.
    for (const auto& volume : mounted)
        sandbox.unmount(sandbox.device(volume));
    std::cout << "Unmount of all volumes on " << identifier << " was successful\n";
    return 0;
}

int mount(Sandbox& sandbox, const std::string& target)
{
    const Device& device = sandbox.device(target);
    const std::string identifier = device.identifier;
    // A container has no single volume to mount, so it stands for all its volumes that mount by
    // themselves.
    if (device.kind == Device::Kind::container)
        return mountVolumes(sandbox, autoMountVolumes(sandbox, device), identifier);
    if (!device.volume)
        throw SandboxError(SandboxError::Kind::failed, identifier + " holds no file system to mount");
    return mountVolumes(sandbox, {&device}, identifier);
}

int unmount(Sandbox& sandbox, const std::string& target)
{
    const Device& device = targetOf(sandbox, target);
    if (!device.volume)
        throw SandboxError(SandboxError::Kind::failed, device.identifier + " is not a volume");
    // Name and identifier are copied now since the message is printed after the unmount, when the
    // device reference may no longer be valid.
    const std::string name = device.volume->name;
    const std::string identifier = device.identifier;
    sandbox.unmount(device);
    std::cout << "Volume " << name << " on " << identifier << " unmounted\n";
    return 0;
}

// Grows a device into the free space after it; no other size is accepted. The caller passes the
// word its verb uses for that: "0" for apfs resizeContainer and "R" for resizeVolume.
int resize(Sandbox& sandbox, const std::string& target, const std::string& size, const std::string& growSize)
{
    if (size != growSize)
        throw SandboxError(SandboxError::Kind::failed, "only the size " + growSize + " (all free space) is supported");
    const Device& device = sandbox.device(target);
    sandbox.growIntoFreeSpace(device);
    // A second lookup is needed to report the new size, because growing rebuilds the table behind
    // the first reference.
    const Device& grown = sandbox.device(target);
    std::cout << "Resized " << grown.identifier << " to " << grown.size << " bytes\n";
    return 0;
}

int repairDisk(Sandbox& sandbox, const std::string& target)
{
    const Device& named = sandbox.device(target);
    const Device& whole = sandbox.device(named.wholeDisk);
    // Flushed by hand, as the prompt has no newline and the tool now waits for input.
    std::cout << "Repairing the partition map might erase " << whole.identifier << "s1, proceed? (y/N) " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // Only the first character counts, so "yes" proceeds. An empty line or closed input leaves the
    // answer empty and cancels.
    if (answer.empty() || (answer.front() != 'y' && answer.front() != 'Y')) {
        std::cerr << "Repair canceled\n";
        return 1;
    }
    // The kind is tested first, so a disk file is read only for a physical disk.
    if (whole.kind != Device::Kind::disk || !RawImage::readLayout(sandbox.diskFile(whole.physicalDisk))) {
        std::cerr << "Unable to repair " << whole.identifier << ": it holds no partition map\n";
        return 1;
    }
    std::cout << "Started partition map repair on " << whole.identifier << '\n'
              << "Finished partition map repair on " << whole.identifier << '\n';
    return 0;
}

int diskutil(Sandbox& sandbox, const ToolArguments& all)
{
    if (all.empty())
        return usageError(tool, "usage: diskutil <verb> <options>");
    const std::string& verb = all.front();
    ToolArguments arguments(all.begin() + 1, all.end());
    // Counts what is left in the arguments at the time of the call, so flags and the apfs sub-verb
    // must be removed beforehand. For "apfs resizeContainer disk3 0", two remain after the erase
    // and need(2) passes.
    auto need = [&](std::size_t count) {
        if (arguments.size() < count)
            throw SandboxError(SandboxError::Kind::failed, "missing arguments for " + verb);
    };
    if (verb == "info") {
        const bool plist = takeFlag(arguments, "-plist");
        need(1);
        const json info = infoOf(sandbox, targetOf(sandbox, arguments.front()));
        if (plist)
            printPlist(info);
        else
            printInfoText(info);
        return 0;
    }
    if (verb == "list")
        return list(sandbox, arguments);
    if (verb == "apfs") {
        need(1);
        // Copied, because erasing the first argument would leave a reference pointing at the next
        // one.
        const std::string sub = arguments.front();
        arguments.erase(arguments.begin());
        if (sub == "list")
            return apfsList(sandbox, arguments);
        if (sub == "resizeContainer") {
            need(2);
            return resize(sandbox, arguments[0], arguments[1], "0");
        }
        return usageError(tool, "unknown apfs verb: " + sub);
    }
    if (verb == "mountDisk") {
        need(1);
        // The target is the last argument, so words before it, as in "unmountDisk force disk4",
        // are ignored. The mount and unmount verbs below read theirs the same way.
        return mountDisk(sandbox, arguments.back());
    }
    if (verb == "unmountDisk" || verb == "umountDisk") {
        need(1);
        return unmountDisk(sandbox, arguments.back());
    }
    if (verb == "mount") {
        need(1);
        return mount(sandbox, arguments.back());
    }
    if (verb == "unmount" || verb == "umount") {
        need(1);
        return unmount(sandbox, arguments.back());
    }
    if (verb == "resizeVolume") {
        need(2);
        return resize(sandbox, arguments[0], arguments[1], "R");
    }
    if (verb == "repairDisk") {
        need(1);
        return repairDisk(sandbox, arguments.front());
    }
    return usageError(tool, "unknown verb: " + verb);
}

} // namespace

int main(int argc, char** argv) { return runTool(tool, argc, argv, diskutil); }
