#include "companions/hostsweep/Collection.h"

#include "companions/hostsweep/OutputFolder.h"

#include "core/Utils/FileDescriptor.h"
#include "core/Utils/TextExtraction/RegularFile.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <set>
#include <stdexcept>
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

enum class CopyOutcome { copied, skipped, failed };

// Copies one regular file, keeping its holes, to `relative` below the
// output, neither end through a link.
CopyOutcome copyFile(const fs::path& source, OutputFolder& output, const fs::path& relative, bool keepTimes,
                     std::atomic<bool>& skipRequested, std::string& problem)
{
    // Only a regular file, never waiting: a named pipe would block the run.
    std::error_code openFailure;
    std::optional<RegularFile> sourceFile = RegularFile::open(source, RegularFile::Links::refuse, openFailure);
    if (!sourceFile) {
        problem = "cannot read " + source.string() + ": " + openFailure.message();
        return CopyOutcome::failed;
    }
    const FileDescriptor in(sourceFile->release());
    struct stat sourceStatus {}; // before the copy reads the file and moves its access time
    if (keepTimes && ::fstat(in.get(), &sourceStatus) != 0) {
        problem = "cannot read " + source.string() + ": " + std::strerror(errno);
        return CopyOutcome::failed;
    }
    const fs::path destination = output.path() / relative;
    std::string refusal;
    const FileDescriptor out = output.openFile(relative, O_WRONLY | O_CREAT | O_TRUNC, refusal);
    if (!out.isOpen()) {
        problem = "cannot write " + destination.string() + ": " + refusal;
        return CopyOutcome::failed;
    }

    try {
        switch (copyKeepingHoles(in, source, out, destination, [&] { return skipRequested.exchange(false); })) {
        case CopyEnd::whole:
            break;
        case CopyEnd::stopped:
            output.removeFile(relative);
            return CopyOutcome::skipped;
        case CopyEnd::sourceChanged: // a part, maybe of two versions: not the file
            problem = "cannot copy " + source.string() + ": " + sourceChangedError().message();
            output.removeFile(relative);
            return CopyOutcome::failed;
        }
    } catch (const fs::filesystem_error& failure) {
        problem = "cannot copy " + source.string() + ": " + failure.code().message();
        output.removeFile(relative);
        return CopyOutcome::failed;
    }
    if (keepTimes) {
        const std::array<timespec, 2> times{sourceStatus.st_atim, sourceStatus.st_mtim};
        ::futimens(out.get(), times.data());
    }
    return CopyOutcome::copied;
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
    OutputFolder output(request.output);
    const fs::path progressFile = request.output / "Progress.log";
    std::string refusal;
    const FileDescriptor progress = output.openFile("Progress.log", O_WRONLY | O_CREAT | O_APPEND, refusal);
    if (!progress.isOpen())
        throw std::runtime_error("cannot open " + progressFile.string() + ": " + refusal);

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
            const fs::path destination = fs::path(kind.key) / file.lexically_relative(request.volume);
            std::string problem;
            switch (copyFile(file, output, destination, request.keepTimes, skipRequested, problem)) {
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
            progress.writeAll(count + kind.key + " skipped.\n", progressFile);
        } else {
            ++result.collected;
            progress.writeAll(count + kind.key + " completed. " + std::to_string(copied) + " file(s) collected\n",
                              progressFile);
        }
    }
    return result;
}

} // namespace quarn::hostsweep
