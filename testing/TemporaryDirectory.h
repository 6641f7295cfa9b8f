#pragma once

#include <filesystem>

namespace quarn::testing {

// A fresh folder, removed with everything in it when the object goes away.
class TemporaryDirectory {
public:
    // In the program's temporary folder (TMPDIR).
    TemporaryDirectory();
    // In `parent`: systemTemporaryRunFolder() for what another account must reach.
    explicit TemporaryDirectory(const std::filesystem::path& parent);
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

private:
    std::filesystem::path path_;
};

} // namespace quarn::testing
