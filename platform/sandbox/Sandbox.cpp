#include "platform/sandbox/Sandbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nlohmann::json;

namespace quarn::platform {

// ---------------------------------------------------------------- JSON form

void to_json(json& j, const SystemFacts& s)
{
    j = {{"productName", s.productName},   {"productVersion", s.productVersion},
         {"buildVersion", s.buildVersion}, {"serialNumber", s.serialNumber},
         {"architecture", s.architecture}, {"hasT2", s.hasT2}};
}

void from_json(const json& j, SystemFacts& s)
{
    const SystemFacts defaults;
    s.productName = j.value("productName", defaults.productName);
    s.productVersion = j.value("productVersion", defaults.productVersion);
    s.buildVersion = j.value("buildVersion", defaults.buildVersion);
    s.serialNumber = j.value("serialNumber", defaults.serialNumber);
    s.architecture = j.value("architecture", defaults.architecture);
    s.hasT2 = j.value("hasT2", defaults.hasT2);
}

void to_json(json& j, const DiskRecord& d)
{
    j = {{"identifier", d.identifier}, {"mediaName", d.mediaName}, {"size", d.size},
         {"internal", d.internal},     {"virtual", d.isVirtual}};
    if (d.usbSerial)
        j["usbSerial"] = *d.usbSerial;
}

void from_json(const json& j, DiskRecord& d)
{
    d.identifier = j.at("identifier").get<std::string>();
    d.mediaName = j.value("mediaName", std::string());
    d.size = j.at("size").get<std::uint64_t>();
    d.internal = j.value("internal", false);
    d.isVirtual = j.value("virtual", false);
    if (j.contains("usbSerial") && j.at("usbSerial").is_string())
        d.usbSerial = j.at("usbSerial").get<std::string>();
}

void to_json(json& j, const MountRecord& m)
{
    j = {{"device", m.device},         {"disk", m.disk},     {"volumeUuid", m.volumeUuid},
         {"mountPoint", m.mountPoint}, {"hidden", m.hidden}};
}

// Descriptions written before mounts could be hidden have no "hidden" key.
void from_json(const json& j, MountRecord& m)
{
    m.device = j.at("device").get<std::string>();
    m.disk = j.at("disk").get<std::string>();
    m.volumeUuid = j.at("volumeUuid").get<std::string>();
    m.mountPoint = j.at("mountPoint").get<std::string>();
    m.hidden = j.value("hidden", false);
}

NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(AttachedImage, image, identifier, mountPoint)

void to_json(json& j, const CallFault& f)
{
    j = {{"tool", f.tool}, {"arguments", f.arguments}, {"kind", f.kind}, {"exitStatus", f.exitStatus}};
    if (f.times)
        j["times"] = *f.times;
}

void from_json(const json& j, CallFault& f)
{
    f.tool = j.at("tool").get<std::string>();
    f.arguments = j.value("arguments", std::vector<std::string>{});
    f.kind = j.value("kind", std::string("fail"));
    f.exitStatus = j.value("exitStatus", 1);
    if (j.contains("times"))
        f.times = j.at("times").get<int>();
}

void to_json(json& j, const Faults& f)
{
    j = {{"calls", f.calls}, {"apfsMountDelay", f.apfsMountDelay}, {"setIconRefused", f.setIconRefused},
         {"copyHoldSeconds", f.copyHoldSeconds}};
}

void from_json(const json& j, Faults& f)
{
    f.calls = j.value("calls", std::vector<CallFault>{});
    f.apfsMountDelay = j.value("apfsMountDelay", 0);
    f.setIconRefused = j.value("setIconRefused", false);
    f.copyHoldSeconds = j.value("copyHoldSeconds", 0);
}

namespace {

using Clock = std::chrono::system_clock;

// "2024-05-01T14:03:22.517Z": UTC, whole seconds and an optional fraction of up to nine digits.
std::optional<Clock::time_point> parseSpotlightDate(const std::string& text)
{
    std::tm parts{};
    const char* rest = text.empty() ? nullptr : strptime(text.c_str(), "%Y-%m-%dT%H:%M:%S", &parts);
    if (!rest)
        return std::nullopt;
    std::chrono::nanoseconds fraction{0};
    if (*rest == '.') {
        ++rest;
        long long scale = 100'000'000;
        int digits = 0;
        for (; *rest >= '0' && *rest <= '9'; ++rest, ++digits, scale /= 10) {
            if (digits == 9)
                return std::nullopt;
            fraction += std::chrono::nanoseconds((*rest - '0') * scale);
        }
        if (digits == 0)
            return std::nullopt;
    }
    if (std::string_view(rest) != "Z")
        return std::nullopt;
    return std::chrono::time_point_cast<Clock::duration>(Clock::from_time_t(timegm(&parts)) + fraction);
}

std::string spotlightDateText(Clock::time_point date)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(date - seconds).count();
    const std::time_t time = Clock::to_time_t(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::string result = text;
    if (nanoseconds != 0) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%09lld", static_cast<long long>(nanoseconds));
        std::string digits = fraction;
        digits.erase(digits.find_last_not_of('0') + 1);
        result += digits;
    }
    return result + "Z";
}

} // namespace

SpotlightItem spotlightItemFromJSON(const json& attributes)
{
    SpotlightItem item;
    if (!attributes.is_object())
        return item;
    for (const auto& [name, value] : attributes.items()) {
        if (value.is_string())
            item[name] = value.get<std::string>();
        else if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            item[name] = value.get<std::uint64_t>();
        else if (value.is_number_integer())
            item[name] = value.get<std::int64_t>();
        else if (value.is_number_float())
            item[name] = value.get<double>();
        else if (value.is_object() && value.size() == 1 && value.contains("date") && value["date"].is_string()) {
            if (const auto date = parseSpotlightDate(value["date"].get<std::string>()))
                item[name] = *date;
        }
    }
    return item;
}

json spotlightItemToJSON(const SpotlightItem& item)
{
    json attributes = json::object();
    for (const auto& [name, value] : item) {
        json& attribute = attributes[name];
        std::visit(
            [&](const auto& typed) {
                using Value = std::decay_t<decltype(typed)>;
                if constexpr (std::is_same_v<Value, Clock::time_point>)
                    attribute = {{"date", spotlightDateText(typed)}};
                else
                    attribute = typed;
            },
            value);
    }
    return attributes;
}

void to_json(json& j, const SandboxDescription& d)
{
    j = {{"system", d.system},
         {"adminRights", d.adminRights},
         {"disks", d.disks},
         {"bootDisk", d.bootDisk},
         {"bootVolume", d.bootVolume},
         {"usbSerials", d.usbSerials},
         {"mounts", d.mounts},
         {"containerDisks", d.containerDisks},
         {"storedImages", d.storedImages},
         {"attachedImages", d.attachedImages},
         {"fileAttributes", d.fileAttributes},
         {"customIcons", d.customIcons},
         {"spotlightItems", d.spotlightItems},
         {"faults", d.faults}};
}

void from_json(const json& j, SandboxDescription& d)
{
    d.system = j.value("system", SystemFacts{});
    d.adminRights = j.value("adminRights", std::string("granted"));
    d.disks = j.value("disks", std::vector<DiskRecord>{});
    d.bootDisk = j.value("bootDisk", std::string());
    d.bootVolume = j.value("bootVolume", std::string());
    d.usbSerials = j.value("usbSerials", std::vector<std::string>{});
    d.mounts = j.value("mounts", std::vector<MountRecord>{});
    d.containerDisks = j.value("containerDisks", std::map<std::string, std::string>{});
    d.storedImages = j.value("storedImages", std::map<std::string, std::string>{});
    d.attachedImages = j.value("attachedImages", std::vector<AttachedImage>{});
    d.fileAttributes = j.value("fileAttributes", std::map<std::string, std::string>{});
    d.customIcons = j.value("customIcons", std::map<std::string, std::string>{});
    d.spotlightItems = j.value("spotlightItems", std::map<std::string, json>{});
    d.faults = j.value("faults", Faults{});
}

// ---------------------------------------------------------------- helpers

namespace {

int diskNumber(const std::string& identifier)
{
    // "disk12s3" -> 12
    if (identifier.rfind("disk", 0) != 0)
        return -1;
    std::size_t end = 4;
    while (end < identifier.size() && std::isdigit(static_cast<unsigned char>(identifier[end])))
        ++end;
    return end == 4 ? -1 : std::stoi(identifier.substr(4, end - 4));
}

bool isInside(const fs::path& path, const fs::path& folder)
{
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue; // trailing separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

std::uint64_t folderSize(const fs::path& folder)
{
    std::uint64_t total = 0;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->is_regular_file(error))
            total += it->file_size(error);
    }
    return total;
}

} // namespace

bool Device::autoMounts() const
{
    if (!volume || volume->fileSystem == "msdos")
        return false;
    const auto& roles = volume->roles;
    return roles.empty() || std::find(roles.begin(), roles.end(), "System") != roles.end()
        || std::find(roles.begin(), roles.end(), "Data") != roles.end();
}

// ---------------------------------------------------------------- reading without a session

namespace {

// sandbox.json as it stands, read under a shared lock: sessions lock .lock
// exclusively, so this waits while one is open and changes nothing. Without
// the lock file no session has ever run, and there is nothing to wait for.
json readDescriptionFile(const fs::path& root)
{
    const fs::path file = root / "sandbox.json";
    if (!fs::is_regular_file(file))
        throw SandboxError(SandboxError::Kind::notFound, "no simulated Mac at " + root.string());
    struct SharedLock {
        int descriptor;
        ~SharedLock()
        {
            if (descriptor >= 0)
                ::close(descriptor); // releases the lock
        }
    } lock{::open((root / ".lock").c_str(), O_RDONLY | O_CLOEXEC)};
    if (lock.descriptor >= 0 && flock(lock.descriptor, LOCK_SH) != 0)
        throw SandboxError(SandboxError::Kind::failed, "cannot lock the simulated Mac at " + root.string());
    try {
        std::ifstream in(file);
        return json::parse(in);
    } catch (const json::exception& error) {
        throw SandboxError(SandboxError::Kind::failed, "unreadable sandbox.json: " + std::string(error.what()));
    }
}

// Gives each folder at or below `path` that the account owns, links not
// followed, its owner's rights, so that what it holds can be removed.
void openUpOwnFolders(const fs::path& path)
{
    std::error_code error;
    if (fs::symlink_status(path, error).type() != fs::file_type::directory)
        return;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, error);
    for (const auto& entry : fs::directory_iterator(path, error))
        openUpOwnFolders(entry.path());
}

// Removes the files of a volume, or a folder of them, whatever their modes,
// as an erase of the disk takes them: a read-only folder that the account
// running the disk tools copied there goes too.
void eraseVolumeFiles(const fs::path& path)
{
    std::error_code error;
    fs::remove_all(path, error);
    if (!error)
        return;
    openUpOwnFolders(path);
    fs::remove_all(path);
}

} // namespace

std::map<fs::path, SpotlightItem> readSpotlightIndex(const fs::path& root, const fs::path& folder)
{
    const json items = readDescriptionFile(root).value("spotlightItems", json::object());
    if (!items.is_object())
        throw SandboxError(SandboxError::Kind::failed, "unreadable sandbox.json: spotlightItems is not an object");

    const fs::path below = folder.lexically_normal();
    std::map<fs::path, SpotlightItem> found;
    for (const auto& [path, attributes] : items.items()) {
        const fs::path relative = fs::path(path).lexically_relative(below);
        if (!relative.empty() && *relative.begin() != "..")
            found.emplace(path, spotlightItemFromJSON(attributes));
    }
    return found;
}

Faults readFaults(const fs::path& root)
{
    try {
        return readDescriptionFile(root).value("faults", Faults{});
    } catch (const json::exception& error) {
        throw SandboxError(SandboxError::Kind::failed, "unreadable sandbox.json: " + std::string(error.what()));
    }
}

// ---------------------------------------------------------------- opening

Sandbox::Sandbox(fs::path root)
    : root_(fs::weakly_canonical(fs::absolute(root)))
{
    if (!fs::is_regular_file(root_ / "sandbox.json"))
        throw SandboxError(SandboxError::Kind::notFound,
                           "no simulated Mac at " + root_.string() + " (create one with: macsim create)");
    lock_ = ::open((root_ / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_ < 0 || flock(lock_, LOCK_EX) != 0)
        throw SandboxError(SandboxError::Kind::failed, "cannot lock the simulated Mac at " + root_.string());
    load();
    reconcile();
}

Sandbox::~Sandbox()
{
    if (lock_ >= 0)
        ::close(lock_); // releases the lock
}

void Sandbox::initialize(const fs::path& root, const SystemFacts& system)
{
    // Replacing a sandbox clears its folders; any other folder with content is left alone.
    std::error_code error;
    if (fs::exists(root) && !fs::is_empty(root, error) && !fs::exists(root / "sandbox.json"))
        throw SandboxError(SandboxError::Kind::refused,
                           root.string() + " holds other files and no simulated Mac; refused");
    fs::create_directories(root);
    const fs::path canonical = fs::canonical(root);
    for (const char* folder : {"disks", "store", "Volumes", "System/Volumes", "images", "server"})
        eraseVolumeFiles(canonical / folder);
    for (const char* folder : {"disks", "store", "Volumes", "images", "System/Library/CoreServices"})
        fs::create_directories(canonical / folder);
    SandboxDescription description;
    description.system = system;
    std::ofstream(canonical / "sandbox.json") << json(description).dump(2) << '\n';
}

void Sandbox::load()
{
    std::ifstream in(root_ / "sandbox.json");
    try {
        description_ = json::parse(in).get<SandboxDescription>();
    } catch (const json::exception& error) {
        throw SandboxError(SandboxError::Kind::failed, "unreadable sandbox.json: " + std::string(error.what()));
    }
}

void Sandbox::save()
{
    const fs::path file = root_ / "sandbox.json";
    const fs::path temporary = root_ / "sandbox.json.new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << json(description_).dump(2) << '\n';
        if (!out)
            throw SandboxError(SandboxError::Kind::failed, "cannot write " + temporary.string());
    }
    fs::rename(temporary, file);
    rebuildDevices();
}

// A disk whose bytes carry another image than the store holds was written:
// its old volumes go, the new ones are unpacked from its bytes.
void Sandbox::reconcile()
{
    bool changed = false;
    layouts_.clear();
    std::set<std::string> liveContainers;
    for (const auto& disk : description_.disks) {
        auto layout = RawImage::readLayout(diskFile(disk.identifier));
        const std::string imageId = layout ? layout->imageId : std::string();
        if (layout) {
            for (const auto& partition : layout->partitions)
                if (partition.container)
                    liveContainers.insert(partition.container->uuid);
            layouts_.emplace(disk.identifier, *layout);
        }
        if (description_.storedImages[disk.identifier] == imageId)
            continue;
        changed = true;
        auto& mounts = description_.mounts;
        for (const auto& mount : mounts)
            if (mount.disk == disk.identifier && mount.mountPoint != "/")
                eraseVolumeFiles(mount.mountPoint);
        std::erase_if(mounts, [&](const MountRecord& m) { return m.disk == disk.identifier; });
        const fs::path store = root_ / "store" / disk.identifier;
        eraseVolumeFiles(store);
        if (layout) {
            auto unpack = [&](const VolumeLayout& volume) {
                FileArchive::extract(diskFile(disk.identifier), volume.files, store / volume.uuid);
            };
            for (const auto& partition : layout->partitions) {
                if (partition.volume)
                    unpack(*partition.volume);
                if (partition.container)
                    for (const auto& volume : partition.container->volumes)
                        unpack(volume);
            }
        }
        description_.storedImages[disk.identifier] = imageId;
    }
    const auto before = description_.containerDisks.size();
    std::erase_if(description_.containerDisks, [&](const auto& entry) { return !liveContainers.contains(entry.first); });
    changed = changed || before != description_.containerDisks.size();
    for (const auto& [disk, layout] : layouts_) {
        for (const auto& partition : layout.partitions) {
            if (partition.container && !description_.containerDisks.contains(partition.container->uuid)) {
                description_.containerDisks[partition.container->uuid] = freeIdentifier(diskNumber(disk));
                changed = true;
            }
        }
    }
    rebuildDevices();
    if (const Device* boot = bootVolume(); boot && boot->mountPoint.empty()) {
        description_.mounts.push_back({boot->identifier, boot->physicalDisk, description_.bootVolume, "/", false});
        changed = true;
    }
    if (changed)
        save();
}

std::string Sandbox::freeIdentifier(int above) const
{
    std::set<int> used;
    for (const auto& disk : description_.disks)
        used.insert(diskNumber(disk.identifier));
    for (const auto& [uuid, identifier] : description_.containerDisks)
        used.insert(diskNumber(identifier));
    for (const auto& image : description_.attachedImages)
        used.insert(diskNumber(image.identifier));
    int number = above + 1;
    while (used.contains(number))
        ++number;
    return "disk" + std::to_string(number);
}

const DiskLayout* Sandbox::layoutOf(const std::string& disk) const
{
    auto it = layouts_.find(disk);
    return it == layouts_.end() ? nullptr : &it->second;
}

void Sandbox::rebuildDevices()
{
    devices_.clear();
    imageVolumes_.clear();
    auto mountOf = [&](const std::string& identifier) -> const MountRecord* {
        for (const auto& mount : description_.mounts)
            if (mount.device == identifier)
                return &mount;
        return nullptr;
    };
    auto setMount = [&](Device& device) {
        if (const MountRecord* mount = mountOf(device.identifier)) {
            device.mountPoint = mount->mountPoint;
            device.hidden = mount->hidden;
        }
    };
    for (const auto& disk : description_.disks) {
        const DiskLayout* layout = layoutOf(disk.identifier);
        Device whole;
        whole.kind = Device::Kind::disk;
        whole.identifier = whole.wholeDisk = whole.physicalDisk = disk.identifier;
        whole.content = layout ? layout->scheme : std::string();
        whole.mediaName = disk.mediaName;
        whole.size = disk.size;
        whole.internal = disk.internal;
        whole.isVirtual = disk.isVirtual;
        whole.removable = !disk.internal;
        devices_.push_back(whole);
        if (!layout)
            continue;
        for (std::size_t i = 0; i < layout->partitions.size(); ++i) {
            const auto& partition = layout->partitions[i];
            Device slice = whole;
            slice.kind = Device::Kind::partition;
            slice.identifier = disk.identifier + "s" + std::to_string(i + 1);
            slice.content = partition.type;
            slice.size = partition.size;
            slice.volume = partition.volume ? &*partition.volume : nullptr;
            setMount(slice);
            if (partition.container)
                slice.containerReference = description_.containerDisks.at(partition.container->uuid);
            devices_.push_back(slice);
        }
        for (std::size_t i = 0; i < layout->partitions.size(); ++i) {
            const auto& partition = layout->partitions[i];
            if (!partition.container)
                continue;
            Device container = whole;
            container.kind = Device::Kind::container;
            container.identifier = container.wholeDisk = container.containerReference
                = description_.containerDisks.at(partition.container->uuid);
            container.physicalStore = disk.identifier + "s" + std::to_string(i + 1);
            container.containerUuid = partition.container->uuid;
            container.content = "";
            container.size = partition.size;
            container.isVirtual = true;
            devices_.push_back(container);
            for (std::size_t v = 0; v < partition.container->volumes.size(); ++v) {
                Device volume = container;
                volume.kind = Device::Kind::apfsVolume;
                volume.identifier = container.identifier + "s" + std::to_string(v + 1);
                volume.volume = &partition.container->volumes[v];
                setMount(volume);
                devices_.push_back(volume);
            }
        }
    }
    for (const auto& image : description_.attachedImages) {
        DiskImageIndex index;
        try {
            index = DiskImage::readIndex(image.image);
        } catch (const std::exception&) {
            index.volumeName = fs::path(image.mountPoint).filename().string();
        }
        Device whole;
        whole.kind = Device::Kind::image;
        whole.identifier = whole.wholeDisk = whole.physicalDisk = image.identifier;
        whole.content = "GUID_partition_scheme";
        whole.mediaName = "Disk Image";
        whole.size = std::max<std::uint64_t>(index.capacity, FileArchive::contentSize(index.files));
        whole.isVirtual = true;
        whole.removable = true;
        devices_.push_back(whole);
        Device volume = whole;
        volume.kind = Device::Kind::imageVolume;
        volume.identifier = image.identifier + "s1";
        volume.content = "Apple_HFS";
        auto& layout = imageVolumes_[volume.identifier];
        layout = VolumeLayout{"", index.volumeName, "hfs", {}, {}};
        volume.volume = &layout;
        volume.mountPoint = image.mountPoint;
        devices_.push_back(volume);
    }
}

// ---------------------------------------------------------------- resolution

fs::path Sandbox::diskFile(const std::string& identifier) const { return root_ / "disks" / (identifier + ".img"); }

fs::path Sandbox::volumesFolder() const { return root_ / "Volumes"; }

fs::path Sandbox::accountListFile() const { return root_ / "Users" / "accounts.json"; }

fs::path Sandbox::checkedPath(const fs::path& path) const
{
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path));
    if (!isInside(resolved, root_))
        throw SandboxError(SandboxError::Kind::refused,
                           path.string() + " lies outside the simulated Mac (" + root_.string() + "); refused");
    return resolved;
}

const Device& Sandbox::device(const std::string& nameOrNode) const
{
    std::string name = nameOrNode;
    const bool isNode = name.rfind("/dev/", 0) == 0;
    if (isNode) {
        name.erase(0, 5);
        if (name.rfind("rdisk", 0) == 0)
            name.erase(0, 1);
    }
    // A node names one disk: "/dev/disk4/../sda" is no node of the simulated Mac.
    if ((isNode && name.find('/') != std::string::npos)
        || (diskNumber(name) < 0 && (isNode || name.empty() || name.front() == '/')))
        throw SandboxError(SandboxError::Kind::refused, nameOrNode + " is not a disk of the simulated Mac; refused");
    for (const auto& device : devices_)
        if (device.identifier == name)
            return device;
    throw SandboxError(SandboxError::Kind::notFound, "Could not find disk: " + nameOrNode);
}

const Device* Sandbox::deviceAtPath(const fs::path& path) const
{
    if (path == "/")
        return bootVolume();
    const fs::path resolved = checkedPath(path);
    const Device* best = nullptr;
    std::size_t bestLength = 0;
    for (const auto& device : devices_) {
        if (device.mountPoint.empty() || device.mountPoint == "/")
            continue;
        const fs::path mountPoint(device.mountPoint);
        const std::size_t length = mountPoint.string().size();
        if (isInside(resolved, mountPoint) && length > bestLength) {
            best = &device;
            bestLength = length;
        }
    }
    // What no other volume holds is on the Mac's own disk, as under "/".
    return best ? best : bootVolume();
}

std::vector<const Device*> Sandbox::devicesOf(const Device& wholeDisk) const
{
    std::vector<const Device*> result;
    for (const auto& device : devices_) {
        const bool onDisk = device.wholeDisk == wholeDisk.identifier;
        const bool containerOnDisk = wholeDisk.kind == Device::Kind::disk && device.physicalDisk == wholeDisk.identifier
            && (device.kind == Device::Kind::container || device.kind == Device::Kind::apfsVolume);
        if (onDisk || containerOnDisk)
            result.push_back(&device);
    }
    return result;
}

const DiskRecord* Sandbox::diskRecord(const std::string& identifier) const
{
    for (const auto& disk : description_.disks)
        if (disk.identifier == identifier)
            return &disk;
    return nullptr;
}

const Device* Sandbox::bootVolume() const
{
    if (description_.bootVolume.empty())
        return nullptr;
    for (const auto& device : devices_)
        if (device.volume && device.volume->uuid == description_.bootVolume && device.physicalDisk == description_.bootDisk)
            return &device;
    return nullptr;
}

// ---------------------------------------------------------------- changes

std::string Sandbox::addDisk(DiskRecord disk)
{
    if (disk.identifier.empty())
        disk.identifier = freeIdentifier(-1);
    if (diskRecord(disk.identifier))
        throw SandboxError(SandboxError::Kind::failed, disk.identifier + " exists already");
    const fs::path file = diskFile(disk.identifier);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).close();
    fs::resize_file(file, disk.size); // sparse: no bytes are stored until written
    description_.disks.push_back(disk);
    description_.storedImages[disk.identifier] = "";
    save();
    return disk.identifier;
}

void Sandbox::removeDisk(const std::string& identifier)
{
    if (!diskRecord(identifier))
        throw SandboxError(SandboxError::Kind::notFound, "no disk " + identifier);
    if (identifier == description_.bootDisk)
        throw SandboxError(SandboxError::Kind::refused, identifier + " is the boot disk");
    auto& mounts = description_.mounts;
    for (const auto& mount : mounts)
        if (mount.disk == identifier)
            eraseVolumeFiles(mount.mountPoint);
    std::erase_if(mounts, [&](const MountRecord& mount) { return mount.disk == identifier; });
    eraseVolumeFiles(root_ / "store" / identifier);
    fs::remove(diskFile(identifier));
    std::erase_if(description_.disks, [&](const DiskRecord& disk) { return disk.identifier == identifier; });
    description_.storedImages.erase(identifier);
    reconcile(); // its containers go with it
    save();
}

bool Sandbox::takeApfsMountRequest()
{
    if (description_.faults.apfsMountDelay <= 0)
        return true;
    --description_.faults.apfsMountDelay;
    save();
    return false;
}

fs::path Sandbox::storeFolder(const Device& volume) const
{
    return root_ / "store" / volume.physicalDisk / volume.volume->uuid;
}

fs::path Sandbox::freeMountPoint(const std::string& name) const
{
    fs::path candidate = volumesFolder() / name;
    for (int suffix = 1; fs::exists(candidate); ++suffix)
        candidate = volumesFolder() / (name + " " + std::to_string(suffix));
    return candidate;
}

void Sandbox::mount(const Device& volume, const MountOptions& options)
{
    if (!volume.volume)
        throw SandboxError(SandboxError::Kind::failed, volume.identifier + " holds no file system to mount");
    if (!volume.mountPoint.empty())
        return;
    if (volume.kind == Device::Kind::imageVolume)
        throw SandboxError(SandboxError::Kind::failed, volume.identifier + " is mounted by attaching its image");
    const fs::path store = storeFolder(volume);
    fs::create_directories(store);
    fs::create_directories(volumesFolder());
    const fs::path mountPoint
        = options.mountPoint.empty() ? freeMountPoint(volume.volume->name) : checkedPath(options.mountPoint);
    if (fs::exists(mountPoint) && !fs::is_empty(mountPoint))
        throw SandboxError(SandboxError::Kind::failed, mountPoint.string() + " is in use; cannot mount there");
    fs::create_directories(mountPoint.parent_path());
    fs::rename(store, mountPoint);
    description_.mounts.push_back(
        {volume.identifier, volume.physicalDisk, volume.volume->uuid, mountPoint.string(), options.hidden});
    save();
}

void Sandbox::unmount(const Device& volume)
{
    if (volume.mountPoint.empty())
        return;
    if (volume.mountPoint == "/")
        throw SandboxError(SandboxError::Kind::failed, "the boot volume cannot be unmounted");
    if (volume.kind == Device::Kind::imageVolume) {
        detach(volume.identifier);
        return;
    }
    const fs::path store = storeFolder(volume);
    fs::create_directories(store.parent_path());
    eraseVolumeFiles(store);
    fs::rename(volume.mountPoint, store);
    std::erase_if(description_.mounts, [&](const MountRecord& m) { return m.device == volume.identifier; });
    save();
}

void Sandbox::growIntoFreeSpace(const Device& target)
{
    std::string partitionId = target.identifier;
    if (target.kind == Device::Kind::container)
        partitionId = target.physicalStore;
    const Device& partition = device(partitionId);
    if (partition.kind != Device::Kind::partition)
        throw SandboxError(SandboxError::Kind::failed, target.identifier + " is neither a partition nor a container");
    DiskLayout layout = *layoutOf(partition.physicalDisk);
    const std::uint64_t diskSize = diskRecord(partition.physicalDisk)->size;
    const std::uint64_t used = layout.partitionsSize();
    const std::size_t index = std::stoul(partitionId.substr(partitionId.rfind('s') + 1)) - 1;
    if (diskSize > used)
        layout.partitions.at(index).size += diskSize - used;
    RawImage::rewriteLayout(diskFile(partition.physicalDisk), layout);
    layouts_[partition.physicalDisk] = layout;
    rebuildDevices();
}

const AttachedImage& Sandbox::attach(const fs::path& image)
{
    const fs::path file = checkedPath(image);
    if (!fs::is_regular_file(file))
        throw SandboxError(SandboxError::Kind::notFound, "No such file: " + image.string());
    if (!DiskImage::verify(file))
        throw SandboxError(SandboxError::Kind::failed, "image data corrupted or not recognized: " + image.string());
    const DiskImageIndex index = DiskImage::readIndex(file);
    fs::create_directories(volumesFolder());
    const fs::path mountPoint = freeMountPoint(index.volumeName);
    FileArchive::extract(file, index.files, mountPoint);
    description_.attachedImages.push_back({file.string(), freeIdentifier(0), mountPoint.string()});
    save();
    return description_.attachedImages.back();
}

void Sandbox::detach(const std::string& target)
{
    auto& images = description_.attachedImages;
    auto matches = [&](const AttachedImage& image) {
        if (target == image.identifier || target == "/dev/" + image.identifier
            || target == image.identifier + "s1" || target == "/dev/" + image.identifier + "s1")
            return true;
        return !target.empty() && target.front() == '/' && target.rfind("/dev/", 0) != 0
            && checkedPath(target) == fs::path(image.mountPoint);
    };
    auto it = std::find_if(images.begin(), images.end(), matches);
    if (it == images.end()) {
        if (target.rfind("/dev/", 0) == 0)
            device(target); // refuses host devices
        else if (!target.empty() && target.front() == '/')
            checkedPath(target);
        throw SandboxError(SandboxError::Kind::notFound, "no image is attached at " + target);
    }
    DiskImageIndex index = DiskImage::readIndex(it->image);
    if (index.writable())
        DiskImage::create(it->image, index, it->mountPoint);
    eraseVolumeFiles(it->mountPoint);
    images.erase(it);
    save();
}

std::optional<CallFault> Sandbox::takeFault(const std::string& tool, const std::vector<std::string>& arguments)
{
    auto& calls = description_.faults.calls;
    for (auto it = calls.begin(); it != calls.end(); ++it) {
        if (it->tool != tool || it->arguments.size() > arguments.size()
            || !std::equal(it->arguments.begin(), it->arguments.end(), arguments.begin()))
            continue;
        CallFault fault = *it;
        if (it->times && --*it->times <= 0)
            calls.erase(it);
        save();
        return fault;
    }
    return std::nullopt;
}

std::pair<std::uint64_t, std::uint64_t> Sandbox::capacityOf(const Device& volume) const
{
    auto usedBy = [&](const Device& device) -> std::uint64_t {
        if (!device.volume)
            return 0;
        if (!device.mountPoint.empty() && device.mountPoint != "/")
            return folderSize(device.mountPoint);
        return FileArchive::contentSize(device.volume->files);
    };
    std::uint64_t used = 0;
    if (volume.kind == Device::Kind::apfsVolume) {
        for (const auto& other : devices_)
            if (other.kind == Device::Kind::apfsVolume && other.containerUuid == volume.containerUuid)
                used += usedBy(other);
    } else {
        used = usedBy(volume);
    }
    return {volume.size, volume.size > used ? volume.size - used : 0};
}

} // namespace quarn::platform
