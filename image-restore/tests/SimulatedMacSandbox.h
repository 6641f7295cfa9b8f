/*
 * Builds a simulated Mac on disk for a test and offers small helpers to write and read whole files
 * there. The constructor publishes the folder in the environment before building it, and macsim,
 * run as a child process, can then find it and plant faults. That variable belongs to the whole
 * process, so two of these objects must not be alive at once.
 */
#pragma once

#include "platform/ChildProcess.h"
#include "platform/sandbox/Sandbox.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "testing/TemporaryDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace halvex::testing {

// A small simulated Mac in a temporary folder, named by QUARN_SIM_ROOT while
// it lives so that the programs a test starts find it: the boot disk and two
// blank external disks of a few MiB.
class SimulatedMacSandbox {
public:
    SimulatedMacSandbox()
    {
        using namespace quarn::platform;
        ::setenv("QUARN_SIM_ROOT", folder_.path().c_str(), 1);
        SandboxBuilder::createMac(folder_.path(), SystemFacts{});
        Sandbox sandbox(folder_.path());
        // The size is in bytes: 8 << 20 is 8,388,608, or 8 MiB.
        blankDisk = SandboxBuilder::addBlankDisk(sandbox, SandboxBuilder::BlankKind::external, "Portable SSD",
                                                 "BLANK-1", 8 << 20);
        secondBlankDisk = SandboxBuilder::addBlankDisk(sandbox, SandboxBuilder::BlankKind::external, "Card Reader",
                                                       "BLANK-2", 8 << 20);
        // Resolves symbolic links in the temporary path, and throws if the folder does not exist,
        // so it comes after the Mac is built.
        root_ = std::filesystem::canonical(folder_.path());
    }
    // The body runs before the members are destroyed, so the variable is cleared while folder_
    // still exists.
    ~SimulatedMacSandbox() { ::unsetenv("QUARN_SIM_ROOT"); }
    // Destroying a copy would clear the variable while the other object still relied on it.
    SimulatedMacSandbox(const SimulatedMacSandbox&) = delete;
    SimulatedMacSandbox& operator=(const SimulatedMacSandbox&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return root_ / relative; }
    std::filesystem::path diskFile(const std::string& disk) const { return root_ / "disks" / (disk + ".img"); }

    // Runs macsim on this Mac ("fault", "admin", "denied"); its exit status.
    int macsim(const std::vector<std::string>& arguments) const
    {
        using quarn::platform::ChildProcess;
        std::vector<std::string> argv{std::string(QUARN_BINARY_DIR) + "/platform/bin/macsim"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        // Standard error is inherited so that a complaint from macsim shows up in the test's log.
        const auto tool = ChildProcess::start(argv, ChildProcess::Output::discard, ChildProcess::Output::inherit);
        return tool ? ChildProcess::wait(tool->pid) : -1;
    }

    // The tool-call faults not used up yet.
    std::vector<quarn::platform::CallFault> pendingFaults() const
    {
        // Opens the sandbox anew on each call, so faults used up by other processes in the
        // meantime are seen as gone.
        return quarn::platform::Sandbox(root_).description().faults.calls;
    }

    std::string blankDisk;
    std::string secondBlankDisk;

private:
    quarn::testing::TemporaryDirectory folder_;
    std::filesystem::path root_;
};

inline std::string readAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, without an error.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void writeRandomFile(const std::filesystem::path& path, std::size_t size)
{
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace halvex::testing
