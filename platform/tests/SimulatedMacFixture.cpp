/*
 * Runs command-line tools against a simulated Mac kept in a temporary folder, so tests can check
 * the tools' output and exit status. SetUp builds that Mac with one product drive and one blank
 * disk and publishes its folder through QUARN_SIM_ROOT, which TearDown removes. The lookup helpers
 * each go through runTool and runProgram to launch diskutil, then parse its captured property
 * list.
 */
#include "platform/tests/SimulatedMacFixture.h"

#include "platform/ChildProcess.h"

#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarn::platform::testing {
namespace {

std::string readAll(int descriptor)
{
    std::string text;
    char buffer[4096];
    // Stops at end of file or on a read error, so a failed read yields the text gathered so far.
    for (ssize_t count; (count = read(descriptor, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(count));
    close(descriptor);
    return text;
}

} // namespace

nlohmann::json ToolRun::plist() const
{
    auto value = plist::fromPlist(output);
    // EXPECT does not abort the test, so callers get a null JSON value after the failure is
    // recorded.
    EXPECT_TRUE(value.has_value()) << "not a property list: " << output << error;
    return value.value_or(nlohmann::json());
}

fs::path toolPath(const std::string& tool) { return fs::path(QUARN_BINARY_DIR) / "platform" / "bin" / tool; }

ToolRun runProgram(const std::vector<std::string>& argv, const fs::path& standardInput)
{
    auto child = ChildProcess::start(argv, ChildProcess::Output::pipe, ChildProcess::Output::pipe,
                                     ChildProcess::Group::inherit, standardInput);
    if (!child)
        return {};
    ToolRun run;
    // Both pipes are drained at once: read one after the other, a child filling the second pipe
    // would block while this side still waited on the first.
    std::thread errors([&] { run.error = readAll(child->errorDescriptor); });
    run.output = readAll(child->outputDescriptor);
    errors.join();
    run.status = ChildProcess::wait(child->pid);
    return run;
}

ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments, const fs::path& standardInput)
{
    std::vector<std::string> argv{toolPath(tool).string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return runProgram(argv, standardInput);
}

void SimulatedMacTest::SetUp()
{
    setenv("QUARN_SIM_ROOT", folder_.path().c_str(), 1);
    SandboxBuilder::createMac(folder_.path(), SystemFacts{});
    Sandbox sandbox(folder_.path());
    productDisk_ = SandboxBuilder::addProductDrive(sandbox, "QUARN VESK SSD", "QV-SERIAL-1", 128000000000);
    blankDisk_ = SandboxBuilder::addBlankDisk(sandbox, SandboxBuilder::BlankKind::external, "Portable SSD",
                                              "BLANK-SERIAL-2", 100000000000);
}

void SimulatedMacTest::TearDown() { unsetenv("QUARN_SIM_ROOT"); }

fs::path SimulatedMacTest::root() const { return fs::canonical(folder_.path()); }

nlohmann::json SimulatedMacTest::info(const std::string& target) const
{
    const ToolRun run = runTool("diskutil", {"info", "-plist", target});
    EXPECT_EQ(run.status, 0) << run.error;
    return run.plist();
}

std::string SimulatedMacTest::containerOf(const std::string& physicalDisk) const
{
    const auto listing = runTool("diskutil", {"apfs", "list", "-plist"}).plist();
    for (const auto& container : listing["Containers"])
        if (container["DesignatedPhysicalStore"].get<std::string>().rfind(physicalDisk + "s", 0) == 0)
            return container["ContainerReference"];
    return {};
}

std::string SimulatedMacTest::mountPointOf(const std::string& disk, const std::string& name) const
{
    const auto listing = runTool("diskutil", {"list", "-plist", "/dev/" + disk}).plist();
    for (const auto& entry : listing["AllDisksAndPartitions"])
        for (const char* key : {"Partitions", "APFSVolumes"})
            for (const auto& item : entry.value(key, nlohmann::json::array()))
                if (item.value("VolumeName", "") == name)
                    return item.value("MountPoint", "");
    return {};
}

} // namespace quarn::platform::testing
