#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// A folder of code and resources laid out like a macOS bundle. An application
// bundle ("….app") keeps its resources in Contents/Resources; any other bundle
// (a resource bundle, or the folder of a command-line tool) keeps them at its top.
class Bundle {
public:
    // None when nothing exists at `path`.
    static std::optional<Bundle> at(const std::filesystem::path& path);

    // The bundle of the running program: the ".app" folder that encloses the
    // executable, or the executable's own folder when it runs outside one.
    static const Bundle& main();

    // The core library's resource bundle "QuarnCore_QuarnCore.bundle", found once
    // per process in the places a build puts it; a missing one stops the process.
    static const Bundle& module();

    // The candidate folders that `module()` searches, in order, absent ones left out.
    static std::vector<std::filesystem::path> moduleCandidateFolders();
    // The first candidate folder that holds a bundle named `name`.
    static std::optional<Bundle> find(std::string_view name, const std::vector<std::filesystem::path>& candidates);

    // The bundle that encloses the executable or library file at `codePath`.
    static Bundle enclosing(const std::filesystem::path& codePath);

    const std::filesystem::path& bundlePath() const { return bundlePath_; }
    std::filesystem::path resourcePath() const;
    // CFBundleIdentifier of the bundle's Info.plist (Contents/Info.plist in an
    // application bundle); none when the bundle has no such entry.
    std::optional<std::string> bundleIdentifier() const;
    // The resource `name` directly in the resources folder, when it exists.
    std::optional<std::filesystem::path> pathForResource(const std::filesystem::path& name) const;

private:
    explicit Bundle(std::filesystem::path bundlePath);

    std::filesystem::path bundlePath_;
};

} // namespace quarn
