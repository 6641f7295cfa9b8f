#include "testing/FatMount.h"

#include "platform/ChildProcess.h"

#include <fstream>
#include <unistd.h>
#include <vector>

namespace quarn::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMakeFat = "/usr/sbin/mkfs.fat";
constexpr const char* kFuseFat = "/usr/bin/fusefat";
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
    ChildProcess::readChunks(started->errorDescriptor,
                             [&](std::string_view chunk) { ran.standardError.append(chunk); });
    ::close(started->errorDescriptor);
    ran.status = ChildProcess::wait(started->pid);
    return ran;
}

} // namespace

FatMount::FatMount(const fs::path& folder, const Layout& layout)
    : image_(folder / "fat.img"), mountPoint_(folder / "fat")
{
    for (const char* tool : {kMakeFat, kFuseFat, kFuseUnmount})
        if (!fs::exists(tool)) {
            why_ = std::string(tool) + " is missing (scripts/setup installs it)";
            return;
        }
    fs::create_directories(mountPoint_);
    std::ofstream(image_).close();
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
    // A machine without /dev/fuse, or one that lets this user open it, allows no FUSE mount.
    const std::string options = layout.everyAccount ? "rw+,allow_other" : "rw+";
    if (const Ran mounted = run({kFuseFat, "-o", options, image_.string(), mountPoint_.string()}); mounted.status != 0) {
        why_ = "no FUSE mount is possible here: " + mounted.standardError;
        return;
    }
    mounted_ = true;
}

FatMount::~FatMount()
{
    if (mounted_)
        run({kFuseUnmount, "-u", mountPoint_.string()});
}

} // namespace quarn::testing
