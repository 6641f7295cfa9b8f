/*
 * Locates the folders that hold a program's resources, starting from where its code was loaded.
 * enclosing climbs from a code file to the nearest ".app" folder; main applies it to the running
 * executable, and module searches the folders derived from both executable and library for the
 * core's own bundle. main and module do their search on first use and keep the answer for the life
 * of the process.
 */
#include "core/Utils/Bundle.h"

#include "core/Utils/PlistUtil.h"

#include <dlfcn.h>

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace fs = std::filesystem;

namespace quarn {

namespace {

constexpr std::string_view moduleBundleName = "QuarnCore_QuarnCore.bundle";

bool isApplicationBundle(const fs::path& path)
{
    return path.extension() == ".app";
}

fs::path runningExecutable()
{
    // A failed read gives an empty path, which moduleCandidateFolders later drops as not present.
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error);
}

// Where this library's code was loaded from: the executable when linked in
// statically, the shared object otherwise.
fs::path libraryCodePath()
{
    // The function passes its own address to dladdr to learn which loaded object contains it. The
    // reported name can be relative, so it is made canonical for enclosing to climb its parents.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&libraryCodePath), &info) != 0 && info.dli_fname != nullptr)
        return fs::weakly_canonical(info.dli_fname);
    return runningExecutable();
}

bool isPresent(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

} // namespace

Bundle::Bundle(fs::path bundlePath)
    : bundlePath_(std::move(bundlePath))
{
}

std::optional<Bundle> Bundle::at(const fs::path& path)
{
    std::error_code error;
    // A plain file at the path gives none as well.
    if (!fs::is_directory(path, error))
        return std::nullopt;
    return Bundle(path);
}

Bundle Bundle::enclosing(const fs::path& codePath)
{
    const fs::path folder = codePath.parent_path();
    // The loop ends at the root, which has no relative part and is its own parent. From
    // /A/Q.app/Contents/MacOS/q it climbs to /A/Q.app; from /usr/bin/q it finds nothing and the
    // result is /usr/bin.
    for (fs::path candidate = folder; candidate.has_relative_path(); candidate = candidate.parent_path()) {
        if (isApplicationBundle(candidate))
            return Bundle(candidate);
    }
    return Bundle(folder);
}

const Bundle& Bundle::main()
{
    // Never destroyed: the logger's writer still resolves its folder while the process ends.
    static const Bundle* const bundle = new Bundle(enclosing(runningExecutable()));
    return *bundle;
}

std::optional<std::string> Bundle::bundleIdentifier() const
{
    const fs::path infoFolder = isApplicationBundle(bundlePath_) ? bundlePath_ / "Contents" : bundlePath_;
    return PlistUtil::string("CFBundleIdentifier", infoFolder / "Info.plist");
}

fs::path Bundle::resourcePath() const
{
    return isApplicationBundle(bundlePath_) ? bundlePath_ / "Contents" / "Resources" : bundlePath_;
}

std::optional<fs::path> Bundle::pathForResource(const fs::path& name) const
{
    // Pass a relative name: an absolute one would replace the resources folder in this join.
    fs::path path = resourcePath() / name;
    if (!isPresent(path))
        return std::nullopt;
    return path;
}

std::vector<fs::path> Bundle::moduleCandidateFolders()
{
    std::vector<fs::path> candidates;
    // The order decides which copy find returns. Outside an application bundle the first and last
    // entries are the same folder.
    for (const auto& folder : {main().resourcePath(), enclosing(libraryCodePath()).resourcePath(), main().bundlePath()}) {
        if (isPresent(folder))
            candidates.push_back(folder);
    }
    return candidates;
}

std::optional<Bundle> Bundle::find(std::string_view name, const std::vector<fs::path>& candidates)
{
    for (const auto& folder : candidates) {
        if (auto bundle = at(folder / name))
            return bundle;
    }
    return std::nullopt;
}

const Bundle& Bundle::module()
{
    // The initialiser runs once, and threads that arrive meanwhile wait for it.
    static const Bundle bundle = [] {
        auto found = find(moduleBundleName, moduleCandidateFolders());
        if (!found) {
            std::cerr << "Fatal error: unable to find bundle named QuarnCore_QuarnCore" << std::endl;
            std::abort();
        }
        return *std::move(found);
    }();
    return bundle;
}

} // namespace quarn
