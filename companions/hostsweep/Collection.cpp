#include "companions/hostsweep/Collection.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace quarn::hostsweep {
namespace {

std::vector<std::string> components(const std::string& pattern)
{
    std::vector<std::string> parts;
    for (const auto& part : fs::path(pattern))
        if (!part.empty() && part != "/")
            parts.push_back(part.string());
    return parts;
}

bool hasWildcard(const std::string& component)
{
    return component.find_first_of("*?[") != std::string::npos;
}

bool matchesComponent(const std::string& pattern, const std::string& name)
{
    return ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

fs::file_type typeOf(const fs::path& path)
{
    std::error_code error;
    return fs::symlink_status(path, error).type();
}

// True when the file is a regular file and no component below the volume is a link.
bool reachedWithoutLink(const fs::path& volume, const fs::path& relative)
{
    fs::path path = volume;
    for (const auto& part : relative) {
        path /= part;
        if (typeOf(path) == fs::file_type::symlink)
            return false;
    }
    return typeOf(path) == fs::file_type::regular;
}

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

enum class CopyOutcome { copied, skipped, failed };

bool writeAll(int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = ::write(descriptor, bytes, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies one regular file through a fixed buffer. Neither end is followed
// through a link, and neither may be anything but a regular file (a named pipe
// would block the run).
CopyOutcome copyFile(const fs::path& source, const fs::path& destination, bool keepTimes,
                     std::atomic<bool>& skipRequested, std::string& problem)
{
    const Descriptor in(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat sourceStatus {};
    if (!in.valid() || ::fstat(in.get(), &sourceStatus) != 0) {
        problem = "cannot read " + source.string() + ": " + std::strerror(errno);
        return CopyOutcome::failed;
    }
    if (!S_ISREG(sourceStatus.st_mode)) {
        problem = source.string() + " is not a regular file";
        return CopyOutcome::failed;
    }
    std::error_code folderError;
    fs::create_directories(destination.parent_path(), folderError);
    const Descriptor out(
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat destinationStatus {};
    if (!out.valid() || ::fstat(out.get(), &destinationStatus) != 0) {
        problem = "cannot write " + destination.string() + ": " + std::strerror(errno);
        return CopyOutcome::failed;
    }
    if (!S_ISREG(destinationStatus.st_mode)) {
        problem = destination.string() + " is not a regular file";
        return CopyOutcome::failed;
    }

    std::array<char, 64 * 1024> buffer;
    while (true) {
        if (skipRequested.exchange(false)) {
            ::unlink(destination.c_str());
            return CopyOutcome::skipped;
        }
        const ssize_t count = ::read(in.get(), buffer.data(), buffer.size());
        if (count == 0)
            break;
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 || !writeAll(out.get(), buffer.data(), static_cast<std::size_t>(count))) {
            problem = "cannot copy " + source.string() + ": " + std::strerror(errno);
            ::unlink(destination.c_str());
            return CopyOutcome::failed;
        }
    }
    if (keepTimes) {
        const std::array<timespec, 2> times{sourceStatus.st_atim, sourceStatus.st_mtim};
        ::futimens(out.get(), times.data());
    }
    return CopyOutcome::copied;
}

void appendLine(int descriptor, const std::string& line)
{
    const std::string text = line + "\n";
    if (!writeAll(descriptor, text.data(), text.size()))
        throw std::system_error(errno, std::generic_category(), "cannot write Progress.log");
}

} // namespace

bool matchesPath(const fs::path& relative, const std::string& pattern)
{
    const std::vector<std::string> expected = components(pattern);
    std::vector<std::string> actual;
    for (const auto& part : relative)
        actual.push_back(part.string());
    if (actual.size() != expected.size())
        return false;
    for (std::size_t index = 0; index < actual.size(); ++index)
        if (!matchesComponent(expected[index], actual[index]))
            return false;
    return true;
}

std::vector<fs::path> findByWalking(const fs::path& volume, const std::vector<std::string>& paths)
{
    std::set<fs::path> found;
    for (const std::string& pattern : paths) {
        const std::vector<std::string> parts = components(pattern);
        std::vector<fs::path> reached{volume};
        for (std::size_t index = 0; index < parts.size(); ++index) {
            const bool last = index + 1 == parts.size();
            std::vector<fs::path> next;
            for (const fs::path& folder : reached) {
                if (!hasWildcard(parts[index])) {
                    next.push_back(folder / parts[index]);
                    continue;
                }
                std::error_code error;
                for (fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied, error), end;
                     !error && entries != end; entries.increment(error))
                    if (matchesComponent(parts[index], entries->path().filename().string()))
                        next.push_back(entries->path());
            }
            const fs::file_type wanted = last ? fs::file_type::regular : fs::file_type::directory;
            std::erase_if(next, [&](const fs::path& path) { return typeOf(path) != wanted; });
            reached = std::move(next);
        }
        found.insert(reached.begin(), reached.end());
    }
    return {found.begin(), found.end()};
}

std::vector<fs::path> findBySpotlight(const fs::path& volume, const std::vector<std::string>& paths,
                                      const SpotlightSearch& search)
{
    std::set<fs::path> found;
    for (const auto& [path, name] : search(volume)) {
        const fs::path relative = path.lexically_relative(volume);
        if (relative.empty() || *relative.begin() == ".." || name != path.filename().string())
            continue;
        const bool wanted = std::any_of(paths.begin(), paths.end(),
                                        [&](const std::string& pattern) { return matchesPath(relative, pattern); });
        if (wanted && reachedWithoutLink(volume, relative))
            found.insert(volume / relative);
    }
    return {found.begin(), found.end()};
}

CollectionResult collect(const CollectionRequest& request, const SpotlightSearch& spotlight,
                         std::atomic<bool>& skipRequested, const Diagnostics& log)
{
    fs::create_directories(request.output);
    const fs::path progressFile = request.output / "Progress.log";
    const Descriptor progress(
        ::open(progressFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!progress.valid())
        throw std::system_error(errno, std::generic_category(), "cannot open " + progressFile.string());

    CollectionResult result;
    const std::string total = std::to_string(request.kinds.size());
    for (std::size_t index = 0; index < request.kinds.size(); ++index) {
        const ArtifactKind& kind = request.kinds[index];
        log(Severity::debug, "collecting " + kind.key);
        const std::vector<fs::path> files = request.searchMethod == SearchMethod::spotlight
            ? findBySpotlight(request.volume, kind.paths, spotlight)
            : findByWalking(request.volume, kind.paths);
        log(Severity::debug, kind.key + ": " + std::to_string(files.size()) + " file(s) found");

        bool skipped = skipRequested.exchange(false);
        int copied = 0;
        for (const fs::path& file : files) {
            if (skipped)
                break;
            const fs::path destination = request.output / kind.key / file.lexically_relative(request.volume);
            std::string problem;
            switch (copyFile(file, destination, request.keepTimes, skipRequested, problem)) {
            case CopyOutcome::copied:
                ++copied;
                break;
            case CopyOutcome::skipped:
                skipped = true;
                break;
            case CopyOutcome::failed:
                ++result.failedFiles;
                log(Severity::error, problem);
                break;
            }
        }
        const std::string count = "[" + std::to_string(index + 1) + "/" + total + "] ";
        if (skipped) {
            ++result.skipped;
            appendLine(progress.get(), count + kind.key + " skipped.");
        } else {
            ++result.collected;
            appendLine(progress.get(),
                       count + kind.key + " completed. " + std::to_string(copied) + " file(s) collected");
        }
    }
    return result;
}

} // namespace quarn::hostsweep
