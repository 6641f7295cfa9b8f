#pragma once

#include "platform/sandbox/RawImage.h"
#include "updater/core/tests/SandboxUpdateServer.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarn::updater::e2e {

// A simulated Mac made afresh in a folder, with the drives, the update image
// and the update server (`macsim serve` on the loopback interface) that a run
// needs. The updater and its helper find it through QUARN_SIM_ROOT.
class UpdateSandbox {
public:
    static constexpr std::uint64_t driveSize = 128'000'000'000ULL;

    // Empties `root` and makes a new Mac there.
    explicit UpdateSandbox(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // "diskN"
    std::string addProductDrive(const std::string& name = "QUARN VESK SSD", const std::string& serial = "QV2024000123");
    std::string addBlankDrive(const std::string& name = "Portable SSD", const std::string& serial = "BLANK0001");
    // Pulls the drive's cable: it is gone, and the next drive connected takes its device names.
    void pullDrive(const std::string& disk);

    // An update image of the given version inside the Mac, padded to `size` bytes.
    std::filesystem::path writeUpdateImage(const std::string& fileName, std::uint64_t size, const std::string& version = "2.0.0");

    // Starts the update server for the image, sent no faster than
    // `imageBytesPerSecond` when it is not 0, with the bytes of `manifest` as
    // its manifest when given, and waits until it answers; its manifest address.
    std::string serve(const std::filesystem::path& image, std::uint64_t imageBytesPerSecond = 0,
                      const std::filesystem::path& manifest = {});

    // Sets a fault switch of the Mac as a person does: `macsim fault <words>`.
    void fault(const std::vector<std::string>& words) const;
    // Runs the Mac's disk tool as a person does in a terminal: `diskutil <arguments>`.
    void diskutil(const std::vector<std::string>& arguments) const;

    // The mount point of a volume of the disk, when it is mounted.
    std::optional<std::filesystem::path> mountPoint(const std::string& disk, const std::string& volumeName) const;
    // The mount point of the volume on `device` ("disk5s3"), when it is mounted.
    std::optional<std::filesystem::path> deviceMountPoint(const std::string& device) const;
    // The device identifier of a volume of the disk ("disk5s3"); none when the disk has no volume of that name.
    std::optional<std::string> volumeDevice(const std::string& disk, const std::string& volumeName) const;
    // Renames a volume of the disk, as a person does in the Finder: a mounted
    // volume is mounted again at the folder of its new name.
    void renameVolume(const std::string& disk, const std::string& volumeName, const std::string& newName) const;
    // Adds an empty APFS volume of that name to the disk's container, mounted
    // as a person's new volume is; its device ("disk5s8").
    std::string addVolume(const std::string& disk, const std::string& name) const;
    // Deletes a volume of the disk's container, as a person does in Disk
    // Utility: it is unmounted and gone. The simulated Mac names APFS volumes
    // by their place in the container, so only the last one is deleted.
    void deleteVolume(const std::string& disk, const std::string& name) const;
    // The disk's mounted volumes: each device with its mount point.
    std::map<std::string, std::filesystem::path> mountedVolumes(const std::string& disk) const;
    // The layout the disk's bytes carry; none for a blank disk.
    std::optional<platform::DiskLayout> layout(const std::string& disk) const;
    std::filesystem::path diskFile(const std::string& disk) const;

private:
    std::filesystem::path root_;
    testing::SandboxUpdateServer server_;
};

// A file's bytes.
std::string fileContent(const std::filesystem::path& file);

} // namespace quarn::updater::e2e
