/*
 * Makes a FAT image with mkfs.fat, mounts it through FUSE and unmounts it on destruction. When a
 * tool is missing or fails, the constructor stops there, with mounted_ still false and the reason
 * in why_, so a caller looks at mounted() before using path(). The tools run as child processes
 * through one helper, whose captured standard error ends up in that reason.
 */
#include "testing/FatMount.h"

#include "platform/ChildProcess.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace quarn::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMakeFat = "/usr/sbin/mkfs.fat";
constexpr const char* kFuseUnmount = "/usr/bin/fusermount";

struct Ran {
    int status = -1;
    std::string standardError;
};

// Runs the tool to its end, keeping what it wrote to standard error.
Ran run(const std::vector<std::string>& argv)
{
    using platform::ChildProcess;
    const auto started = ChildProcess::start(argv, ChildProcess::Output::discard, ChildProcess::Output::pipe);
    if (!started)
        return {-1, argv.front() + " could not be started"};
    Ran ran;
    // The pipe is drained before the wait: a tool that filled it would block on writing and never
    // end while this process waited for it.
    ChildProcess::readChunks(started->errorDescriptor,
                             [&](std::string_view chunk) { ran.standardError.append(chunk); });
    ::close(started->errorDescriptor);
    ran.status = ChildProcess::wait(started->pid);
    return ran;
}

// Whether a FUSE file system is mounted at `folder`: the folder is the root
// of a disk apart from the folder above it.
bool fuseMountedAt(const fs::path& folder)
{
    struct statfs disk {};
    struct stat at {};
    struct stat above {};
    // The FUSE type alone would also match an ordinary folder inside a FUSE file system, so the
    // device numbers of the folder and its parent must differ too.
    return ::statfs(folder.c_str(), &disk) == 0 && disk.f_type == FUSE_SUPER_MAGIC && ::stat(folder.c_str(), &at) == 0
           && ::stat((folder / "..").c_str(), &above) == 0 && at.st_dev != above.st_dev;
}

} // namespace

FatMount::FatMount(const fs::path& folder, const Layout& layout)
    : image_(folder / "fat.img"), mountPoint_(folder / "fat")
{
    for (const fs::path& tool : {fs::path(kMakeFat), layout.mounter, fs::path(kFuseUnmount)})
        if (!fs::exists(tool)) {
            why_ = tool.string() + " is missing (scripts/setup installs it)";
            return;
        }
    fs::create_directories(mountPoint_);
    std::ofstream(image_).close();
    // mkfs.fat takes the disk's size from the file, which therefore grows before formatting, by
    // default to 16 << 20 = 16777216 bytes.
    fs::resize_file(image_, layout.imageBytes);
    std::vector<std::string> makeFat{kMakeFat};
    if (layout.fatBits != 0)
        makeFat.insert(makeFat.end(), {"-F", std::to_string(layout.fatBits)});
    if (layout.sectorsPerCluster != 0)
        makeFat.insert(makeFat.end(), {"-s", std::to_string(layout.sectorsPerCluster)});
    makeFat.push_back(image_.string());
    if (const Ran made = run(makeFat); made.status != 0) {
        why_ = "no FAT image: " + made.standardError;
        return;
    }
    // A machine without /dev/fuse, or one that does not let this user open it, allows no FUSE mount.
    const std::string options = layout.everyAccount ? "rw+,allow_other" : "rw+";
    const Ran mounting = run({layout.mounter.string(), "-o", options, image_.string(), mountPoint_.string()});
    mounted_ = mounting.status == 0 && fuseMountedAt(mountPoint_);
    if (!mounted_)
        why_ = "no FUSE mount is possible here: " + layout.mounter.filename().string() + " ended with "
               + std::to_string(mounting.status) + " and mounted nothing at " + mountPoint_.string()
               + (mounting.standardError.empty() ? "" : "; it wrote:\n" + mounting.standardError);
}

FatMount::~FatMount()
{
    // Only a mount that was confirmed is undone; the image and the mount point stay in the folder.
    if (mounted_)
        run({kFuseUnmount, "-u", mountPoint_.string()});
}

} // namespace quarn::testing
