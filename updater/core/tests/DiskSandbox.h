#pragma once

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/QLogger.h"
#include "platform/SimulatedMac.h"
#include "platform/sandbox/Plist.h"
#include "platform/sandbox/RawImage.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "updater/core/LogStore.h"
#include "updater/core/Services/DiskTools.h"

#include "testing/TemporaryDirectory.h"
#include "updater/core/tests/MainThreadEvents.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quarn::updater::testing {

namespace fs = std::filesystem;

// The property list forms the tools may print.
inline std::string xmlPlist(const nlohmann::json& value) { return platform::toXmlPlist(value); }

inline std::string binaryPlist(const nlohmann::json& value)
{
    const std::string xml = xmlPlist(value);
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &root);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    std::string binary(bytes, length);
    free(bytes);
    plist_free(root);
    return binary;
}

// A disk tool that answers fixed outputs and exit statuses to fixed argument
// lists, for output shapes the simulated Mac's stand-ins never print. Any other
// call fails with status 64.
class ScriptedTool {
public:
    explicit ScriptedTool(fs::path folder)
        : folder_(std::move(folder))
    {
        fs::create_directories(folder_);
    }

    ScriptedTool& on(const std::vector<std::string>& arguments, const std::string& output, int status = 0)
    {
        const std::string file = (folder_ / ("answer" + std::to_string(answers_.size()))).string();
        std::ofstream(file, std::ios::binary) << output;
        std::string joined;
        for (const auto& argument : arguments)
            joined += (joined.empty() ? "" : " ") + argument;
        answers_[joined] = {file, status};
        write();
        return *this;
    }

    std::string path() const { return (folder_ / "tool").string(); }
    // Every argument list the tool was called with, one line each.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> lines;
        std::ifstream in(folder_ / "calls");
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    static std::string quoted(const fs::path& text) { return shellSingleQuoted(text.string()); }

    struct Answer {
        std::string file;
        int status;
    };

    void write() const
    {
        std::ofstream script(path());
        script << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> " << quoted(folder_ / "calls") << "\ncase \"$*\" in\n";
        for (const auto& [arguments, answer] : answers_)
            script << "  " << quoted(arguments) << ") cat " << quoted(answer.file)
                   << "; exit " << answer.status << ";;\n";
        script << "  *) echo \"unexpected call: $*\" >&2; exit 64;;\nesac\n";
        script.close();
        fs::permissions(path(), fs::perms::owner_all);
    }

    fs::path folder_;
    std::map<std::string, Answer> answers_;
};

// The core logger writes into a temporary folder, and every line is written
// before the test ends (the runner logs each tool call).
class LoggedTest : public ::testing::Test {
protected:
    void SetUp() override { QLogger::redirectForTesting(loggerFolder.path()); }
    void TearDown() override
    {
        QLogger::waitUntilWritten();
        QLogger::redirectForTesting({});
    }

    ::quarn::testing::TemporaryDirectory loggerFolder;
};

// A simulated Mac in a temporary folder (an internal boot disk "disk0" whose
// APFS container is "disk1"), named to the stand-in tools for the test, and a
// log store whose lines the test reads.
class DiskSandboxTest : public LoggedTest {
protected:
    void SetUp() override
    {
        mainThreadApplication();
        LoggedTest::SetUp();
        ::setenv("QUARN_SIM_ROOT", root().c_str(), 1);
        platform::SandboxBuilder::createMac(root(), {});
    }

    void TearDown() override
    {
        LoggedTest::TearDown();
        ::unsetenv("QUARN_SIM_ROOT");
    }

    fs::path root() const { return folder.path() / "mac"; }

    // Opens the sandbox for a change; it is closed (and saved) before the tools run.
    template <typename Change>
    auto change(Change&& body)
    {
        platform::Sandbox sandbox(root());
        return body(sandbox);
    }

    // An external USB disk with the given partitions, of which the volumes named
    // in `mounted` are mounted. Returns its identifier.
    std::string addDrive(const std::string& mediaName, const std::optional<std::string>& serial, std::uint64_t size,
        const std::vector<platform::PartitionSource>& partitions, const std::vector<std::string>& mounted)
    {
        return change([&](platform::Sandbox& sandbox) {
            const std::string disk = sandbox.addDisk({"", mediaName, size, false, false, serial});
            const fs::path image = folder.path() / (disk + "-layout.img");
            platform::RawImage::write(image, partitions);
            platform::SandboxBuilder::writeOntoDisk(sandbox, disk, image);
            std::vector<std::string> toMount;
            for (const auto& device : sandbox.devices())
                if (device.physicalDisk == disk && device.volume && device.mountPoint.empty()
                    && std::find(mounted.begin(), mounted.end(), device.volume->name) != mounted.end())
                    toMount.push_back(device.identifier);
            for (const auto& identifier : toMount)
                sandbox.mount(sandbox.device(identifier));
            return disk;
        });
    }

    // The identifier of the device carrying the named volume on a physical disk.
    std::string deviceOfVolume(const std::string& disk, const std::string& name)
    {
        return change([&](platform::Sandbox& sandbox) {
            for (const auto& device : sandbox.devices())
                if (device.physicalDisk == disk && device.volume && device.volume->name == name)
                    return device.identifier;
            ADD_FAILURE() << "no volume " << name << " on " << disk;
            return std::string();
        });
    }

    // The log store's messages, without their time and level.
    std::vector<std::string> messages(const std::string& level = "INFO") const
    {
        std::vector<std::string> result;
        const std::string prefix = "[2026-03-01T09:00:00Z] [" + level + "] ";
        for (const auto& line : logStore.logLines())
            if (line.starts_with(prefix))
                result.push_back(line.substr(prefix.size()));
        return result;
    }

    std::vector<std::string> allMessages() const
    {
        std::vector<std::string> result;
        for (const auto& line : logStore.logLines())
            result.push_back(line.substr(std::string("[2026-03-01T09:00:00Z] ").size()));
        return result;
    }

    ::quarn::testing::TemporaryDirectory folder;
    ::quarn::testing::TemporaryDirectory home;
    LogStore logStore{home.path(), [] {
                          using namespace std::chrono;
                          return system_clock::time_point(sys_days{2026y / March / 1} + 9h);
                      }};
    platform::SimulatedMac mac{root()};
};

// APFS volumes of a product drive's container, by name and role.
inline platform::VolumeSource apfsVolume(const std::string& name, std::vector<std::string> roles = {})
{
    return {name, "apfs", std::move(roles), {}};
}

inline platform::PartitionSource apfsContainer(std::vector<platform::VolumeSource> volumes)
{
    return {"Apple_APFS", 32ull << 30, std::nullopt, std::move(volumes)};
}

inline platform::PartitionSource hfsPartition(const std::string& name, std::uint64_t size = 1ull << 30)
{
    return {"Apple_HFS", size, platform::VolumeSource{name, "hfs", {}, {}}, {}};
}

} // namespace quarn::updater::testing
