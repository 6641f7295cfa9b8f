#pragma once

#include "core/Extensions/StringExtensions.h"
#include "platform/plist/PropertyListValue.h"
#include "platform/sandbox/SandboxBuilder.h"
#include "updater/core/Services/DiskTools.h"

#include "updater/core/tests/MainThreadEvents.h"
#include "updater/core/tests/SimulatedMacSandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quarn::updater::testing {

namespace fs = std::filesystem;

// The property list forms the tools may print.
inline std::string xmlPlist(const nlohmann::json& value) { return plist::toXmlPlist(value); }

inline std::string binaryPlist(const nlohmann::json& value)
{
    return plist::PropertyListValue::fromJson(value).toBinary();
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

// The simulated Mac for the core's tests, whose program has no application
// object of its own: the fixture makes it, as the main thread's.
class DiskSandboxTest : public SimulatedMacSandbox {
protected:
    void SetUp() override
    {
        mainThreadApplication();
        SimulatedMacSandbox::SetUp();
    }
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
