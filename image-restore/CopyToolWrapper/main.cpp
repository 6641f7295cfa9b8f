// The copy tool as the helper's bundle ships it on the simulated Mac: it runs
// Debian's dc3dd with the same arguments, after mapping the simulated device
// nodes ("/dev/disk4") to the disk files that stand for them. It never lets
// dc3dd near a device of this machine.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* realCopyTool = "/usr/bin/dc3dd";
constexpr std::string_view deviceFolder = "/dev/";
constexpr int refusedStatus = 1;

// The dc3dd options that name a file to read or write.
constexpr std::string_view pathOptions[] = {"if=", "ifs=", "of=", "ofs=", "hof=", "hofs=", "wipe=", "hwipe="};

std::optional<std::string> simulatedDevice(std::string_view path)
{
    const char* devices = std::getenv("HALVEX_SIMULATED_DEVICES");
    const std::string_view name = path.substr(deviceFolder.size());
    if (devices == nullptr || *devices == '\0' || name.empty() || name == "." || name == ".."
        || name.find('/') != std::string_view::npos)
        return std::nullopt;
    return std::string(devices) + "/" + std::string(name);
}

bool isHostDevice(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && (S_ISBLK(status.st_mode) || S_ISCHR(status.st_mode));
}

// The argument with its path mapped, or nothing when it must be refused.
std::optional<std::string> mapArgument(const std::string& argument)
{
    for (const std::string_view option : pathOptions) {
        if (!argument.starts_with(option))
            continue;
        std::string path = argument.substr(option.size());
        if (path.starts_with(deviceFolder)) {
            std::optional<std::string> mapped = simulatedDevice(path);
            if (!mapped)
                return std::nullopt;
            path = std::move(*mapped);
        }
        // Also catches a link that leads to a device of this machine.
        if (isHostDevice(path))
            return std::nullopt;
        return std::string(option) + path;
    }
    return argument;
}

} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> arguments{realCopyTool};
    for (int index = 1; index < argc; ++index) {
        std::optional<std::string> mapped = mapArgument(argv[index]);
        if (!mapped) {
            std::cerr << "dc3dd: refused '" << argv[index]
                      << "': only files and the simulated Mac's devices may be copied" << std::endl;
            return refusedStatus;
        }
        arguments.push_back(std::move(*mapped));
    }

    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    ::execv(realCopyTool, pointers.data());
    std::cerr << "dc3dd: cannot run " << realCopyTool << ": " << std::strerror(errno) << std::endl;
    return 127;
}
