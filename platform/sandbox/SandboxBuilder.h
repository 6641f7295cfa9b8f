#pragma once

#include "platform/sandbox/Sandbox.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarn::platform {

// Builds simulated Macs: the boot disk, product drives, blank disks and
// update images. macsim and the tests use it.
namespace SandboxBuilder {

// A fresh simulated Mac at root: an internal boot disk "disk0" with an APFS
// system whose "Macintosh HD" is mounted at "/" and whose Data, Preboot and VM
// volumes are mounted hidden under System/Volumes, SystemVersion.plist and the
// user's Library/Mail folder.
void createMac(const std::filesystem::path& root, const SystemFacts& system);

// An external USB disk that holds a product drive: an APFS container with
// "SONOMA" (System), "SONOMA - Data" (Data), "Preboot", "Recovery", "LIVE"
// and "QUARN Tessel Data", mounted, with the user's configuration files.
std::string addProductDrive(Sandbox& sandbox, const std::string& mediaName, const std::string& serial,
                            std::uint64_t size);
// The settings file of a product drive's user, "QuarnVesk Resources/Configuration/settings.json" on LIVE.
inline constexpr std::string_view productDriveSettings = "{\"examiner\": \"Sample Examiner\"}\n";

enum class BlankKind { external, internal, isVirtual };
// A disk of zeros.
std::string addBlankDisk(Sandbox& sandbox, BlankKind kind, const std::string& mediaName,
                         const std::optional<std::string>& serial, std::uint64_t size);

// A raw image of a fresh product drive (no user files), zero-padded to padTo bytes.
DiskLayout writeProductRawImage(const std::filesystem::path& file, const std::string& version, std::uint64_t padTo);

// A disk image (DMG) whose volume holds that raw image as "QUARN_Tessel.img".
void writeUpdateImage(const std::filesystem::path& dmg, const std::string& version, std::uint64_t padTo);

// Copies an image's bytes onto a disk's file from its start, the way a block copy does.
void writeOntoDisk(Sandbox& sandbox, const std::string& disk, const std::filesystem::path& image);

// The bytes of a small valid icon family.
std::string sampleIcon();

} // namespace SandboxBuilder
} // namespace quarn::platform
