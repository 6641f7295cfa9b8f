// The block copy tool of the simulated Mac: runs the host's dc3dd with the
// sandbox's device nodes ("/dev/disk4") mapped to the disks' files. Every
// file it is to read or write must lie inside the sandbox and be no device of
// the host; anything else is refused before anything is copied. dc3dd's own
// progress lines (with their percentages) reach standard error.

#include "platform/ChildProcess.h"
#include "platform/HostPaths.h"
#include "platform/sandbox/Sandbox.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace quarn::platform;

namespace {

// dc3dd's options that name what it reads, what it writes, and the logs it writes.
const std::set<std::string> inputOptions{"if"};
const std::set<std::string> outputOptions{"of", "hof", "fhod", "wipe", "hwipe"};
const std::set<std::string> logOptions{"log", "hlog", "mlog"};
// Sets of numbered files are not mapped; they are refused.
const std::set<std::string> fileSetOptions{"ifs", "ofs", "hofs"};

struct Mapping {
    std::vector<std::string> arguments;
    std::map<std::string, std::uint64_t> diskSizes; // disk identifier -> size, for written disks
};

[[noreturn]] void refuse(const std::string& what, const std::string& why)
{
    throw SandboxError(SandboxError::Kind::refused, what + " " + why + "; refused");
}

// A file of the sandbox, never a device node of the host (not even one that a
// link inside the sandbox leads to).
std::string checkedFile(Sandbox& sandbox, const std::string& path)
{
    const fs::path resolved = sandbox.checkedPath(path);
    struct stat status {};
    if (::stat(resolved.c_str(), &status) == 0 && (S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode)))
        refuse(path, "is a device of this machine");
    return resolved.string();
}

std::string mapPath(Sandbox& sandbox, const std::string& path, bool output, Mapping& mapping)
{
    if (path.rfind("/dev/", 0) != 0)
        return checkedFile(sandbox, path);
    const Device& device = sandbox.device(path);
    if (device.kind != Device::Kind::disk)
        refuse(path, "is not a whole physical disk");
    if (output)
        mapping.diskSizes[device.identifier] = device.size;
    return sandbox.diskFile(device.identifier).string();
}

Mapping mapArguments(Sandbox& sandbox, const std::vector<std::string>& arguments)
{
    Mapping mapping{{HostPaths::dc3dd().string()}, {}};
    std::uint64_t inputSize = 0;
    for (const auto& argument : arguments) {
        const auto equals = argument.find('=');
        const std::string key = argument.substr(0, equals == std::string::npos ? 0 : equals);
        const std::string value = equals == std::string::npos ? std::string() : argument.substr(equals + 1);
        if (inputOptions.contains(key) || outputOptions.contains(key)) {
            const std::string mapped = mapPath(sandbox, value, outputOptions.contains(key), mapping);
            if (inputOptions.contains(key)) {
                std::error_code error;
                inputSize = fs::file_size(mapped, error);
            }
            mapping.arguments.push_back(key + "=" + mapped);
        } else if (logOptions.contains(key)) {
            mapping.arguments.push_back(key + "=" + checkedFile(sandbox, value));
        } else if (fileSetOptions.contains(key)) {
            refuse(key + "=", "is not supported on the simulated Mac");
        } else {
            mapping.arguments.push_back(argument);
        }
    }
    for (const auto& [disk, size] : mapping.diskSizes)
        if (inputSize > size)
            throw SandboxError(SandboxError::Kind::failed, "No space left on device: /dev/" + disk);
    return mapping;
}

// Waits until the sandbox's hold has passed since the copy ended, reading it
// again as it waits: a hold lowered meanwhile ends the wait.
void holdOn(std::chrono::seconds hold)
{
    using Clock = std::chrono::steady_clock;
    const auto copied = Clock::now();
    while (Clock::now() - copied < hold) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        try {
            hold = std::chrono::seconds(readFaults(HostPaths::sandboxRoot()).copyHoldSeconds);
        } catch (const std::exception&) {
            // A Mac that cannot be read now holds nothing back.
            return;
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    Mapping mapping;
    std::chrono::seconds hold{0};
    try {
        // The sandbox stays unlocked during the copy, so the disk tools keep answering.
        Sandbox sandbox(HostPaths::sandboxRoot());
        mapping = mapArguments(sandbox, {argv + 1, argv + argc});
        hold = std::chrono::seconds(sandbox.description().faults.copyHoldSeconds);
    } catch (const std::exception& error) {
        std::cerr << "dc3dd: " << error.what() << '\n';
        return 1;
    }
    const auto child = ChildProcess::start(mapping.arguments, ChildProcess::Output::inherit,
                                           ChildProcess::Output::inherit);
    if (!child) {
        std::cerr << "dc3dd: cannot run " << HostPaths::dc3dd().string() << ": " << std::strerror(errno) << '\n';
        return 127;
    }
    const int status = ChildProcess::wait(child->pid);
    try {
        // dc3dd cuts a file it writes to the length written; a disk keeps its size.
        Sandbox sandbox(HostPaths::sandboxRoot());
        for (const auto& [disk, size] : mapping.diskSizes)
            if (fs::file_size(sandbox.diskFile(disk)) < size)
                fs::resize_file(sandbox.diskFile(disk), size);
        sandbox.refresh();
    } catch (const std::exception& error) {
        std::cerr << "dc3dd: " << error.what() << '\n';
        return status == 0 ? 1 : status;
    }
    holdOn(hold);
    return status;
}
