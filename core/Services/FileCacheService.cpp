/*
 * Copies a source file into a cache entry on a detached thread and reports through callbacks. The
 * source is opened first, and the size, entry name and bytes all come from that one descriptor.
 * Chunks then go to an atomic writer, with a stop token checked before each one. The task handle
 * shares the stop state and a future with the thread, and the future is set last.
 */
#include "core/Services/FileCacheService.h"

#include "core/Extensions/TaskExtensions.h"
#include "core/Utils/AtomicFileWriter.h"
#include "core/Utils/Digest.h"
#include "core/Utils/FileDescriptor.h"
#include "core/Utils/LocalizedDescription.h"
#include "core/Utils/MainThread.h"
#include "core/Utils/QLogger.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <vector>

namespace quarn {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view domain = "FileCacheService";

// Size and entry name are read from the open descriptor, so they describe the file being copied
// even if the path is replaced meanwhile.
struct OpenSource {
    FileDescriptor file;
    std::uint64_t size = 0;
    std::string entryName; // the cache entry's folder
};

// The entry of a source: the first 128 bits of SHA-256 over its absolute path,
// size and modification time, in hex. A changed file gets a new entry.
std::string entryName(const fs::path& source, const struct stat& status)
{
    // The separators keep neighbouring numbers apart: without them, size 12 with time 3 would read
    // like size 1 with time 23. The path is made absolute but links are not resolved, so one file
    // reached through two paths gets two entries.
    const std::string identity = fs::absolute(source).string() + '\n' + std::to_string(status.st_size) + '\n'
        + std::to_string(status.st_mtim.tv_sec) + '.' + std::to_string(status.st_mtim.tv_nsec);
    return sha256Hex(identity).substr(0, 32);
}

OpenSource openSource(const fs::path& source)
{
    OpenSource opened;
    opened.file = FileDescriptor(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!opened.file.isOpen() || ::fstat(opened.file.get(), &status) != 0)
        throw FileServiceError(std::string(domain), 2, "Unable to open file streams");
    opened.size = static_cast<std::uint64_t>(status.st_size);
    opened.entryName = entryName(source, status);
    return opened;
}

// Fills the buffer unless the file ends first, so every chunk but the last is whole.
std::size_t readChunk(const FileDescriptor& file, std::vector<char>& buffer, const fs::path& source)
{
    std::size_t filled = 0;
    // A single read may return less than asked for, so only a count of 0 ends the file. With the
    // 524288-byte buffer, a file of 600000 bytes comes as chunks of 524288 and 75712.
    while (filled < buffer.size()) {
        const std::size_t count = file.readSome(buffer.data() + filled, buffer.size() - filled, source);
        if (count == 0)
            break;
        filled += count;
    }
    return filled;
}

void copy(const OpenSource& source, const fs::path& sourcePath, const fs::path& destination,
          const FileCacheService::Progress& progress, std::stop_token stop)
{
    // Built inside a lambda so that a failure to open the copy becomes error 2, while later write
    // errors keep their own type.
    AtomicFileWriter writer = [&] {
        try {
            return AtomicFileWriter(destination);
        } catch (const fs::filesystem_error&) {
            throw FileServiceError(std::string(domain), 2, "Unable to open file streams");
        }
    }();
    std::vector<char> buffer(FileCacheService::bufferSize);
    std::uint64_t copied = 0;
    while (!stop.stop_requested()) {
        const std::size_t count = readChunk(source.file, buffer, sourcePath);
        if (count == 0)
            break;
        writer.write(std::string_view(buffer.data(), count));
        copied += count;
        // An empty source reports no progress, which also avoids dividing by zero.
        if (source.size > 0 && progress)
            mainThread::sync([&] { progress(static_cast<double>(copied) / static_cast<double>(source.size)); });
    }
    // The loop ends both at the end of the file and on a stop, so this tells them apart. A stop
    // that comes after the last chunk still cancels.
    if (stop.stop_requested())
        throw CancellationError(); // the writer removes the partial copy
    writer.commit();
}

} // namespace

bool FileCacheTask::isFinished() const
{
    return finished_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

FileCacheService::FileCacheService(FileManagerService fileService) : fileService_(std::move(fileService)) {}

FileCacheTask FileCacheService::cacheFileAsync(std::optional<fs::path> fileURL, fs::path outputFolderURL,
                                               Progress progress, Completion completion) const
{
    std::stop_source stop;
    std::promise<void> finished;
    FileCacheTask task(stop, finished.get_future().share());
    // The thread owns everything it uses, since it is detached and may outlive the service and the
    // caller.
    std::thread([fileService = fileService_, fileURL = std::move(fileURL),
                 outputFolderURL = std::move(outputFolderURL), progress = std::move(progress),
                 completion = std::move(completion), stop = stop.get_token(),
                 finished = std::move(finished)]() mutable {
        if (!fileURL) {
            completion(std::make_exception_ptr(FileServiceError(std::string(domain), 1, "fileURL is nil")));
            finished.set_value();
            return;
        }
        // Stays empty on cancellation, which is what keeps the completion from being called.
        std::optional<Result> result;
        try {
            const fs::path cacheFolder = outputFolderURL / cacheFolderName;
            fileService.createFolder(cacheFolder);
            // Must come before the entry folder is made, because the folder's name needs the
            // source's size and time.
            const OpenSource source = openSource(*fileURL);
            const fs::path entry = cacheFolder / source.entryName;
            fileService.createFolder(entry);
            const fs::path destination = entry / fileURL->filename();
            // Existence alone counts as a hit; the contents are not compared.
            if (fileService.exists(destination)) {
                QLogger::log("FileCacheService → File already cached at " + destination.string(),
                             QLogger::LogLevel::info);
            } else {
                copy(source, *fileURL, destination, progress, stop);
            }
            result = destination;
        } catch (const CancellationError&) {
            QLogger::log("FileCacheService → Copy cancelled", QLogger::LogLevel::warning);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            QLogger::log("FileCacheService → Failed to cache file: " + localizedDescription(error),
                         QLogger::LogLevel::error);
            result = error;
        }
        // Outside the try, so a completion that throws is never called a second time.
        if (result)
            completion(*result);
        // Set after the completion has returned, so whoever waits on the task can rely on its
        // effects.
        finished.set_value();
    }).detach();
    return task;
}

} // namespace quarn
