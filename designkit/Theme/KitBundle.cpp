/*
 * Locates the kit's resource bundle and the files inside it. Candidate folders are gathered and
 * filtered, the bundle is searched for in them, and kitBundle() keeps the result for the life of
 * the process. The two file lookups work on whichever bundle they are given and report a missing
 * file as an empty result.
 */
#include "designkit/Theme/KitBundle.h"

#include "designkit/Theme/FatalError.h"

#include <dlfcn.h>
#include <string>
#include <system_error>

namespace quarn::kit {

namespace fs = std::filesystem;

namespace {

bool isRegularFile(const fs::path& path)
{
    // With an error code the check returns false on a failure, such as an unreadable folder,
    // instead of throwing.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool isPresent(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// Where the kit's code was loaded from: the program when linked in
// statically, the shared object otherwise.
std::optional<fs::path> kitCodeFile()
{
    // The function's own address lies inside the kit's code, so dladdr names the file that code
    // was loaded from; it returns 0 when it finds none.
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&kitCodeFile), &info) == 0 || info.dli_fname == nullptr)
        return std::nullopt;
    return fs::weakly_canonical(info.dli_fname);
}

} // namespace

std::vector<fs::path> kitBundleCandidates()
{
    std::vector<fs::path> candidates{Bundle::main().resourcePath()};
    if (std::optional<fs::path> codeFile = kitCodeFile())
        candidates.push_back(Bundle::enclosing(*codeFile).resourcePath());
    candidates.push_back(Bundle::main().bundlePath());
    // Drops folders that do not exist; the rest keep their order, which decides the search
    // priority.
    std::erase_if(candidates, [](const fs::path& folder) { return !isPresent(folder); });
    return candidates;
}

Bundle findKitBundle(const std::vector<fs::path>& candidates)
{
    std::optional<Bundle> bundle = Bundle::find(std::string(kitBundleName) + ".bundle", candidates);
    if (!bundle)
        fatalError("unable to find bundle named " + std::string(kitBundleName));
    // Relies on fatalError not returning, as the optional is empty in that case.
    return *bundle;
}

const Bundle& kitBundle()
{
    static const Bundle bundle = findKitBundle(kitBundleCandidates());
    return bundle;
}

std::optional<fs::path> resourceURL(const Bundle& bundle, const QString& name, const QString& extension)
{
    if (name.isEmpty())
        return std::nullopt;
    // An empty extension means that the name is already complete: "a" with "ttf" gives "a.ttf",
    // "a" with "" gives "a".
    const QString fileName = extension.isEmpty() ? name : name + QLatin1Char('.') + extension;
    const fs::path file = bundle.resourcePath() / fileName.toStdString();
    return isRegularFile(file) ? std::optional(file) : std::nullopt;
}

std::optional<fs::path> assetURL(const Bundle& bundle, const QString& group, const QString& name,
                                 const std::vector<QString>& extensions)
{
    if (name.isEmpty())
        return std::nullopt;
    for (const QString& extension : extensions) {
        const fs::path file = bundle.resourcePath() / group.toStdString() / (name + QLatin1Char('.') + extension).toStdString();
        if (isRegularFile(file))
            return file;
    }
    return std::nullopt;
}

} // namespace quarn::kit
