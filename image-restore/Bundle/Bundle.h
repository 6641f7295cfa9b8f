#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace halvex {

// The helper's application bundle: <name>.app/Contents/{MacOS,Resources,Info.plist}.
class Bundle {
public:
    // The bundle that holds the running executable.
    static Bundle main();
    explicit Bundle(std::filesystem::path bundlePath);

    const std::filesystem::path& bundlePath() const { return bundlePath_; }
    std::filesystem::path resourcePath() const { return bundlePath_ / "Contents" / "Resources"; }

    // A text value of the information property list; nothing when absent.
    std::optional<std::string> infoValue(std::string_view key) const;

    // A file among the resources; nothing when it is missing.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type,
                                                         std::string_view directory = {}) const;

private:
    std::filesystem::path bundlePath_;
    std::map<std::string, std::string, std::less<>> info_;
};

} // namespace halvex
