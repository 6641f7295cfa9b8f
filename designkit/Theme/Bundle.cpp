/*
 * Locates folders of resources and the files inside them. A Bundle comes from open, which needs an
 * existing folder, or from containing, which works from a code file's path and tests nothing on
 * disk. For the kit's own bundle, kitBundleCandidates gathers folders from the running program and
 * from the file that holds this code, findBundle tries them in order, and findKitBundle aborts if
 * none fits. main and module keep their results in function statics, so the search is not
 * repeated.
 */
#include "designkit/Theme/Bundle.h"

#include "designkit/Theme/FatalError.h"

#include <dlfcn.h>

#include <system_error>

namespace quarn::kit {

namespace fs = std::filesystem;

namespace {

// The error_code overload turns a failed lookup, such as a denied folder, into false instead of an
// exception.
bool isDirectory(const fs::path& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool isRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

fs::path executablePath()
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    // An unreadable link gives a made-up file name in the current folder, so containing still has
    // a path with a parent to work from.
    return error ? fs::current_path() / "unknown" : path;
}

// Only its address matters: it tells which file of code holds the kit.
void bundleFinder() {}

std::optional<fs::path> kitCodeFile()
{
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&bundleFinder), &info) == 0 || info.dli_fname == nullptr)
        return std::nullopt;
    std::error_code error;
    // The loader may report a relative path or a symbolic link; canonical gives the absolute path
    // of the real file, so its parent is where that file lies.
    fs::path file = fs::canonical(info.dli_fname, error);
    return error ? std::nullopt : std::optional<fs::path>(file);
}

} // namespace

Bundle::Bundle(fs::path bundleURL, std::optional<fs::path> resourceURL)
    : bundleURL_(std::move(bundleURL))
    , resourceURL_(std::move(resourceURL))
{
}

std::optional<Bundle> Bundle::open(const fs::path& url)
{
    if (!isDirectory(url))
        return std::nullopt;
    const fs::path contentsResources = url / "Contents" / "Resources";
    return Bundle(url, isDirectory(contentsResources) ? contentsResources : url);
}

Bundle Bundle::containing(const fs::path& codeFile)
{
    const fs::path folder = codeFile.parent_path();
    const fs::path contents = folder.parent_path();
    const fs::path application = contents.parent_path();
    // For "/opt/X.app/Contents/MacOS/tool" the bundle is "/opt/X.app" with resources in
    // "/opt/X.app/Contents/Resources"; for "/usr/bin/tool" both paths are "/usr/bin".
    if (folder.filename() == "MacOS" && contents.filename() == "Contents" && application.extension() == ".app")
        return Bundle(application, contents / "Resources");
    return Bundle(folder, folder);
}

const Bundle& Bundle::main()
{
    static const Bundle bundle = containing(executablePath());
    return bundle;
}

std::optional<fs::path> Bundle::url(const QString& forResource, const QString& withExtension) const
{
    if (!resourceURL_ || forResource.isEmpty())
        return std::nullopt;
    QString fileName = forResource;
    if (!withExtension.isEmpty())
        fileName += QLatin1Char('.') + withExtension;
    fs::path candidate = *resourceURL_ / fileName.toStdString();
    if (!isRegularFile(candidate))
        return std::nullopt;
    return candidate;
}

std::optional<fs::path> Bundle::assetURL(const QString& group, const QString& name,
                                         const std::vector<QString>& extensions) const
{
    if (!resourceURL_ || name.isEmpty())
        return std::nullopt;
    // The order of extensions decides: with {"svg", "png"} an existing svg hides a png of the same
    // name. An empty list finds nothing.
    for (const QString& extension : extensions) {
        fs::path candidate = *resourceURL_ / group.toStdString() / (name + QLatin1Char('.') + extension).toStdString();
        if (isRegularFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::optional<Bundle> findBundle(const QString& bundleName, const BundleCandidates& candidates)
{
    const std::string folderName = (bundleName + QStringLiteral(".bundle")).toStdString();
    for (const std::optional<fs::path>& candidate : candidates) {
        if (!candidate)
            continue;
        if (std::optional<Bundle> bundle = Bundle::open(*candidate / folderName))
            return bundle;
    }
    return std::nullopt;
}

BundleCandidates kitBundleCandidates()
{
    const Bundle& main = Bundle::main();
    std::optional<fs::path> codeResources;
    if (std::optional<fs::path> codeFile = kitCodeFile())
        codeResources = Bundle::containing(*codeFile).resourceURL();
    // The first and last entries differ only inside an application, where they are
    // "X.app/Contents/Resources" and "X.app".
    return {main.resourceURL(), codeResources, main.bundleURL()};
}

Bundle findKitBundle(const BundleCandidates& candidates)
{
    std::optional<Bundle> bundle = findBundle(kitBundleName, candidates);
    if (!bundle)
        fatalError(("unable to find bundle named " + kitBundleName).toStdString());
    // fatalError does not return, so bundle holds a value here.
    return *bundle;
}

const Bundle& Bundle::module()
{
    static const Bundle bundle = findKitBundle(kitBundleCandidates());
    return bundle;
}

} // namespace quarn::kit
