/*
 * Builds a simulated Mac in a folder and changes its drives, volumes and update server for the
 * tests. The folder at `root_` holds the state: the drive and volume methods open a Sandbox on it
 * for the length of a call and keep none afterwards, while faults and diskutil commands run as
 * separate processes. Volumes are renamed, added or deleted by editing the layout in the disk's
 * image: read it, change it, write it back, then refresh the sandbox before looking devices up
 * again.
 */
#include "updater/app/tests/e2e/UpdateSandbox.h"

#include "platform/ChildProcess.h"
#include "platform/HostPaths.h"
#include "platform/sandbox/SandboxBuilder.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace quarn::updater::e2e {

namespace fs = std::filesystem;
using platform::Sandbox;
using platform::SandboxBuilder::BlankKind;

// Erases whatever is at `root` first, so pass a folder that may be lost. The body has to use
// `root_`, since the parameter has been moved from.
UpdateSandbox::UpdateSandbox(fs::path root)
    : root_(std::move(root))
{
    fs::remove_all(root_);
    platform::SandboxBuilder::createMac(root_, platform::SystemFacts{});
}

std::string UpdateSandbox::addProductDrive(const std::string& name, const std::string& serial)
{
    Sandbox sandbox(root_);
    return platform::SandboxBuilder::addProductDrive(sandbox, name, serial, driveSize);
}

void UpdateSandbox::pullDrive(const std::string& disk)
{
    Sandbox sandbox(root_);
    sandbox.removeDisk(disk);
}

std::string UpdateSandbox::addBlankDrive(const std::string& name, const std::string& serial)
{
    Sandbox sandbox(root_);
    return platform::SandboxBuilder::addBlankDisk(sandbox, BlankKind::external, name, serial, driveSize);
}

fs::path UpdateSandbox::writeUpdateImage(const std::string& fileName, std::uint64_t size, const std::string& version)
{
    const fs::path image = root_ / "Users" / "Shared" / fileName;
    fs::create_directories(image.parent_path());
    platform::SandboxBuilder::writeUpdateImage(image, version, size);
    return image;
}

std::string UpdateSandbox::serve(const fs::path& image, std::uint64_t imageBytesPerSecond, const fs::path& manifest)
{
    return server_.start(root_, image, imageBytesPerSecond, manifest);
}

namespace {

// Waits for the tool to end and throws when it cannot start or exits with anything but 0. `argv`
// needs at least two entries, because the message names the second: a failing fault() reports the
// macsim path followed by "fault failed".
void runTool(const std::vector<std::string>& argv)
{
    const auto started = platform::ChildProcess::start(
        argv, platform::ChildProcess::Output::discard, platform::ChildProcess::Output::inherit);
    if (!started || platform::ChildProcess::wait(started->pid) != 0)
        throw std::runtime_error(argv.front() + " " + argv.at(1) + " failed");
}

} // namespace

void UpdateSandbox::fault(const std::vector<std::string>& words) const
{
    // The words last: after a "--" among them, everything is a call's arguments.
    std::vector<std::string> argv{(platform::HostPaths::toolsFolder() / "macsim").string(), "fault", "--root",
                                  root_.string()};
    argv.insert(argv.end(), words.begin(), words.end());
    runTool(argv);
}

// No root is passed on the command line here, unlike in fault().
void UpdateSandbox::diskutil(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv{platform::HostPaths::diskutil().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    runTool(argv);
}

// Empty both for a volume that is not on the disk and for one that is there but not mounted;
// volumeDevice tells the two apart. When two volumes share the name, the first mounted one is
// returned.
std::optional<fs::path> UpdateSandbox::mountPoint(const std::string& disk, const std::string& volumeName) const
{
    Sandbox sandbox(root_);
    for (const auto& device : sandbox.devices())
        if (device.physicalDisk == disk && device.volume && device.volume->name == volumeName && !device.mountPoint.empty())
            return fs::path(device.mountPoint);
    return std::nullopt;
}

std::optional<fs::path> UpdateSandbox::deviceMountPoint(const std::string& device) const
{
    Sandbox sandbox(root_);
    // An empty string stands for "not mounted" in the sandbox and becomes an empty optional here.
    const std::string& mountPoint = sandbox.device(device).mountPoint;
    return mountPoint.empty() ? std::nullopt : std::optional<fs::path>(mountPoint);
}

std::optional<std::string> UpdateSandbox::volumeDevice(const std::string& disk, const std::string& volumeName) const
{
    Sandbox sandbox(root_);
    for (const auto& device : sandbox.devices())
        if (device.physicalDisk == disk && device.volume && device.volume->name == volumeName)
            return device.identifier;
    return std::nullopt;
}

// The volume ends up mounted only if it was mounted before. Throws when the disk has no volume of
// that name.
void UpdateSandbox::renameVolume(const std::string& disk, const std::string& volumeName, const std::string& newName) const
{
    const auto identifier = volumeDevice(disk, volumeName);
    if (!identifier)
        throw std::runtime_error(disk + " has no volume " + volumeName);
    Sandbox sandbox(root_);
    // Has to be read before the unmount below, which would lose the answer.
    const bool mounted = !sandbox.device(*identifier).mountPoint.empty();
    sandbox.unmount(sandbox.device(*identifier));
    // The name is in the disk's layout; the same image keeps the volumes' content.
    platform::DiskLayout layout = platform::RawImage::readLayout(sandbox.diskFile(disk)).value();
    // A volume sits either directly in a partition or inside a partition's container, so both
    // places are searched. Every match is renamed, while only the first device found was
    // unmounted, so the name should be unique on the disk.
    for (auto& partition : layout.partitions) {
        if (partition.volume && partition.volume->name == volumeName)
            partition.volume->name = newName;
        if (partition.container)
            for (auto& volume : partition.container->volumes)
                if (volume.name == volumeName)
                    volume.name = newName;
    }
    platform::RawImage::rewriteLayout(sandbox.diskFile(disk), layout);
    sandbox.refresh();
    // Looked up again by identifier, since the refresh follows the rewritten layout.
    if (mounted)
        sandbox.mount(sandbox.device(*identifier));
}

// Appends the volume to the first partition that has a container, mounts it and returns its device
// identifier. Being last in the container is what lets deleteVolume take it away again.
std::string UpdateSandbox::addVolume(const std::string& disk, const std::string& name) const
{
    Sandbox sandbox(root_);
    platform::DiskLayout layout = platform::RawImage::readLayout(sandbox.diskFile(disk)).value();
    const auto container = std::ranges::find_if(layout.partitions,
        [](const platform::PartitionLayout& partition) { return partition.container.has_value(); });
    if (container == layout.partitions.end())
        throw std::runtime_error(disk + " has no APFS container");
    const std::string uuid = platform::makeUuid();
    container->container->volumes.push_back({uuid, name, "apfs", {}, {}});
    platform::RawImage::rewriteLayout(sandbox.diskFile(disk), layout);
    sandbox.refresh();
    // Found by its new UUID rather than by name, as the disk may already have a volume called the
    // same.
    for (const auto& device : sandbox.devices())
        if (device.physicalDisk == disk && device.volume && device.volume->uuid == uuid) {
            // Copied before mounting, so that the result does not depend on what mount() does to
            // the devices `device` refers to.
            const std::string identifier = device.identifier;
            sandbox.mount(device);
            return identifier;
        }
    throw std::runtime_error("the volume added to " + disk + " is not on it");
}

// Removes only the last volume of a container, so added volumes must go in reverse order: after
// adding A and then B, delete B before A. Asking for A first throws, and by then A has already
// been unmounted.
void UpdateSandbox::deleteVolume(const std::string& disk, const std::string& name) const
{
    const auto identifier = volumeDevice(disk, name);
    if (!identifier)
        throw std::runtime_error(disk + " has no volume " + name);
    Sandbox sandbox(root_);
    sandbox.unmount(sandbox.device(*identifier));
    platform::DiskLayout layout = platform::RawImage::readLayout(sandbox.diskFile(disk)).value();
    // The check for an empty list comes before back(), which is undefined on an empty vector.
    for (auto& partition : layout.partitions)
        if (partition.container && !partition.container->volumes.empty()
            && partition.container->volumes.back().name == name) {
            partition.container->volumes.pop_back();
            platform::RawImage::rewriteLayout(sandbox.diskFile(disk), layout);
            sandbox.refresh();
            return;
        }
    throw std::runtime_error(name + " is not the last volume of " + disk + "'s container");
}

// Keyed by device identifier, so volumes with equal names both appear. The map is empty when
// nothing on the disk is mounted.
std::map<std::string, fs::path> UpdateSandbox::mountedVolumes(const std::string& disk) const
{
    Sandbox sandbox(root_);
    std::map<std::string, fs::path> mounted;
    for (const auto& device : sandbox.devices())
        if (device.physicalDisk == disk && !device.mountPoint.empty())
            mounted.emplace(device.identifier, device.mountPoint);
    return mounted;
}

fs::path UpdateSandbox::diskFile(const std::string& disk) const
{
    Sandbox sandbox(root_);
    return sandbox.diskFile(disk);
}

// Hands on an empty result to the caller, where the methods that edit a layout call value() and
// throw instead.
std::optional<platform::DiskLayout> UpdateSandbox::layout(const std::string& disk) const
{
    return platform::RawImage::readLayout(diskFile(disk));
}

// Reads the whole file into memory, in binary so that no byte is translated. A file that cannot be
// opened gives an empty string, not an error, so callers that care must check that it exists.
std::string fileContent(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace quarn::updater::e2e
