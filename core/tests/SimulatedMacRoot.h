#pragma once

#include "testing/TemporaryDirectory.h"

#include <filesystem>
#include <optional>
#include <string>

namespace quarn::testing {

// A fresh simulated Mac (its internal boot disk, macOS 14.5 build 23F79) in a
// temporary folder, which QUARN_SIM_ROOT names for the stand-in tools while
// the object lives.
class SimulatedMacRoot {
public:
    SimulatedMacRoot();
    ~SimulatedMacRoot();
    SimulatedMacRoot(const SimulatedMacRoot&) = delete;
    SimulatedMacRoot& operator=(const SimulatedMacRoot&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return folder_ / relative; }

private:
    TemporaryDirectory folder_;
    std::optional<std::string> previousRoot_;
};

} // namespace quarn::testing
