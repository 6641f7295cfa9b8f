#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quarn::testing {

// A FAT disk image mounted through FUSE (fusefat): a disk that keeps no mode
// bits, no owners and compares names without case, as the FAT and exFAT drives
// that examiners write their outputs to. Unmounted when the object goes.
//
// Where no FUSE mount is possible (no tool, no /dev/fuse, a user who may not
// open it) mounted() is false and why() says so, for GTEST_SKIP. The mount
// is told by the folder, which then holds a FUSE file system of its own, and
// never by the tool's word alone: fusefat ends with 0 when it mounted nothing.
class FatMount {
public:
    struct Layout {
        std::uint64_t imageBytes = 16 << 20;
        int fatBits = 0;           // 12, 16 or 32; 0 lets mkfs.fat choose
        int sectorsPerCluster = 0; // of 512 bytes; 0 lets mkfs.fat choose
        // Every account reaches it (allow_other), as a drive that root
        // mounted for all: it shows root as the owner of every file.
        bool everyAccount = false;
        // The program that mounts the image, as fusefat is called.
        std::filesystem::path mounter = "/usr/bin/fusefat";
    };

    // Makes the image and its mount point in `folder`.
    explicit FatMount(const std::filesystem::path& folder) : FatMount(folder, Layout{}) {}
    FatMount(const std::filesystem::path& folder, const Layout& layout);
    ~FatMount();
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::filesystem::path& path() const { return mountPoint_; }

private:
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace quarn::testing
