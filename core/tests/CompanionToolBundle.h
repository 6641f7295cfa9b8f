#pragma once

#include "core/Utils/Bundle.h"
#include "testing/TemporaryDirectory.h"

#include <filesystem>
#include <string>

namespace quarn::testing {

// A resource bundle in a temporary folder into which a test places the real
// companion tools (copied from the bundle the build placed beside the test
// program) or small tools of its own.
class CompanionToolBundle {
public:
    static constexpr const char* toolNames[] = {"dc3dd", "du", "ewfverify", "ewfacquire", "openssl", "rsync"};

    // Copies the real tool; `executable` false leaves its execute bits off.
    void placeRealTool(const std::string& name, bool executable = true) const;
    void placeAllRealToolsBut(const std::string& left) const;
    // A shell script under the tool's name.
    void placeScript(const std::string& name, const std::string& body) const;

    Bundle bundle() const { return *Bundle::at(folder_.path()); }
    const std::filesystem::path& path() const { return folder_.path(); }

private:
    TemporaryDirectory folder_;
};

} // namespace quarn::testing
