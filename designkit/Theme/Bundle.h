#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

namespace quarn::kit {

// A folder of resources laid out like a macOS bundle. A bundle whose folder
// holds "Contents/Resources" keeps its resources there (an application);
// otherwise the folder itself is the resource folder (a resource bundle, or
// the folder of a program that is not inside an application).
class Bundle {
public:
    // The bundle at `url`, or none when no folder is there.
    static std::optional<Bundle> open(const std::filesystem::path& url);

    // The running program's bundle: "X.app" for a program at
    // "X.app/Contents/MacOS/<name>", otherwise the program's folder.
    static const Bundle& main();

    // The bundle of a file of code (a program or a shared library).
    static Bundle containing(const std::filesystem::path& codeFile);

    // The kit's resource bundle "QuarnDesignKit_QuarnDesignKit.bundle", looked
    // up once per process among kitBundleCandidates(); the process stops when
    // none holds it. Every colour, image and font of the kit comes from it.
    static const Bundle& module();

    const std::filesystem::path& bundleURL() const { return bundleURL_; }
    std::optional<std::filesystem::path> resourceURL() const { return resourceURL_; }

    // The file "<name>.<extension>" at the top level of the resource folder,
    // or none when there is no such file.
    std::optional<std::filesystem::path> url(const QString& forResource, const QString& withExtension) const;

    // The file of a named asset in the folder `group` of the resource folder
    // ("Images", "Colors"), trying each extension in turn.
    std::optional<std::filesystem::path> assetURL(const QString& group, const QString& name,
                                                  const std::vector<QString>& extensions) const;

    friend bool operator==(const Bundle&, const Bundle&) = default;

private:
    Bundle(std::filesystem::path bundleURL, std::optional<std::filesystem::path> resourceURL);

    std::filesystem::path bundleURL_;
    std::optional<std::filesystem::path> resourceURL_;
};

// Folders that may hold a bundle, in the order they are tried; an absent one
// is one that the platform did not supply.
using BundleCandidates = std::vector<std::optional<std::filesystem::path>>;

// The first candidate folder that holds an openable bundle named
// "<bundleName>.bundle"; later candidates are not tried.
std::optional<Bundle> findBundle(const QString& bundleName, const BundleCandidates& candidates);

inline const QString kitBundleName = QStringLiteral("QuarnDesignKit_QuarnDesignKit");

// Where the kit's bundle may lie, in order: the main bundle's resource
// folder, the resource folder of the bundle holding the kit's code, and the
// main bundle's own folder.
BundleCandidates kitBundleCandidates();

// The kit's bundle from `candidates`; stops the process when none holds it.
Bundle findKitBundle(const BundleCandidates& candidates);

} // namespace quarn::kit
