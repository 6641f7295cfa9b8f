// The block copy tool of the simulated Mac: runs the host's dc3dd with the
// sandbox's device nodes ("/dev/disk4") mapped to the disks' files. Any other
// device or a path outside the sandbox is refused before anything is copied.
// dc3dd's own progress lines (with their percentages) reach standard error.

#include "platform/ChildProcess.h"
#include "platform/HostPaths.h"
#include "platform/sandbox/Sandbox.h"

#include <iostream>
#include <map>

namespace fs = std::filesystem;
using namespace quarn::platform;

namespace {

struct Mapping {
    std::vector<std::string> arguments;
    std::map<std::string, std::uint64_t> diskSizes; // disk identifier -> size, for written disks
};

std::string mapPath(Sandbox& sandbox, const std::string& path, bool output, Mapping& mapping)
{
    if (path.rfind("/dev/", 0) != 0)
        return sandbox.checkedPath(path).string();
    const Device& device = sandbox.device(path);
    if (device.kind != Device::Kind::disk)
        throw SandboxError(SandboxError::Kind::refused, path + " is not a whole physical disk; refused");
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
        if (key == "if" || key == "of" || key == "hof") {
            const std::string mapped = mapPath(sandbox, argument.substr(equals + 1), key != "if", mapping);
            if (key == "if") {
                std::error_code error;
                inputSize = fs::file_size(mapped, error);
            }
            mapping.arguments.push_back(key + "=" + mapped);
        } else if (key == "ifs" || key == "ofs" || key == "hofs") {
            throw SandboxError(SandboxError::Kind::refused, key + "= is not supported on the simulated Mac");
        } else {
            mapping.arguments.push_back(argument);
        }
    }
    for (const auto& [disk, size] : mapping.diskSizes)
        if (inputSize > size)
            throw SandboxError(SandboxError::Kind::failed, "No space left on device: /dev/" + disk);
    return mapping;
}

} // namespace

int main(int argc, char** argv)
{
    Mapping mapping;
    try {
        // The sandbox stays unlocked during the copy, so the disk tools keep answering.
        Sandbox sandbox(HostPaths::sandboxRoot());
        mapping = mapArguments(sandbox, {argv + 1, argv + argc});
    } catch (const std::exception& error) {
        std::cerr << "dc3dd: " << error.what() << '\n';
        return 1;
    }
    const auto child = ChildProcess::start(mapping.arguments, ChildProcess::Output::inherit,
                                           ChildProcess::Output::inherit);
    if (!child) {
        std::cerr << "dc3dd: cannot run " << HostPaths::dc3dd().string() << '\n';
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
    return status;
}
