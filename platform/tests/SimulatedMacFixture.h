#pragma once

#include "platform/plist/PropertyListValue.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn::platform::testing {

struct ToolRun {
    int status = -1;
    std::string output;
    std::string error;

    // The output read as a property list; fails the test when it is not one.
    nlohmann::json plist() const;
};

// Runs a program (argv[0] is its path) with QUARN_SIM_ROOT set for it; it
// reads standardInput when one is given.
ToolRun runProgram(const std::vector<std::string>& argv, const std::filesystem::path& standardInput = {});
// Runs one of the stand-in tools of the build by name ("diskutil", "macsim"...).
ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments,
                const std::filesystem::path& standardInput = {});
std::filesystem::path toolPath(const std::string& tool);

// A simulated Mac with its boot disk, a product drive and a blank external
// disk, in a temporary folder that QUARN_SIM_ROOT names while the test runs.
class SimulatedMacTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path root() const;
    nlohmann::json info(const std::string& target) const;
    // The identifier of the container that stores its volumes on physicalDisk.
    std::string containerOf(const std::string& physicalDisk) const;
    // Where the volume named name of the disk is mounted; empty when it is not.
    std::string mountPointOf(const std::string& disk, const std::string& name) const;

    quarn::testing::TemporaryDirectory folder_;
    std::string productDisk_;
    std::string blankDisk_;
};

} // namespace quarn::platform::testing
