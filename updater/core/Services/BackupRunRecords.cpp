#include "updater/core/Services/BackupRunRecords.h"

#include "core/Utils/AtomicFileWriter.h"
#include "core/Utils/FileDescriptor.h"
#include "core/Utils/TextExtraction/RegularFile.h"
#include "updater/core/Utils/FolderTree.h"
#include "updater/core/Utils/ISO8601.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <tuple>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view manifestFile = "manifest.json";
constexpr std::string_view sequenceKey = "sequence";

bool holdsRecord(const fs::path& folder, std::string_view record)
{
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(folder / record, error));
}

// A record of the folder: whether there is one, and its place in the order of
// the records when it has one that can be read.
struct Record {
    bool made = false;
    std::optional<std::uint64_t> sequence;
};

Record readRecord(const fs::path& folder, std::string_view name)
{
    Record record{.made = holdsRecord(folder, name), .sequence = std::nullopt};
    if (!record.made)
        return record;
    try {
        // A record holds a few members: a larger one, or one that keeps
        // growing, is not one of ours.
        constexpr std::size_t largestRecord = 64 * 1024;
        const auto text = nlohmann::json::parse(readRegularFile(folder / name, RegularFile::Links::refuse, largestRecord));
        if (const auto found = text.find(sequenceKey); found != text.end() && found->is_number_unsigned())
            record.sequence = found->get<std::uint64_t>();
    } catch (const std::exception&) {
        // Read as a record made before the order was kept.
    }
    return record;
}

// The run folders of the root, links and other entries left aside.
std::vector<fs::path> runFolders(const fs::path& root, std::error_code& error)
{
    std::vector<fs::path> folders;
    for (fs::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code kind;
        if (fs::is_directory(fs::symlink_status(entry->path(), kind)))
            folders.push_back(entry->path());
    }
    return folders;
}

// The manifest of a run folder, or why it cannot be read. A run's manifest
// lists its items in a few KiB: one larger than this bound, or one that keeps
// growing, is refused once the bound is read.
BackupManifest readManifest(const fs::path& folder)
{
    constexpr std::size_t largestManifest = 8 * 1024 * 1024;
    return BackupManifest::decode(readRegularFile(folder / manifestFile, RegularFile::Links::refuse, largestManifest));
}

// Reads until `buffer` is full or the file ends; the bytes read.
std::size_t readFully(const FileDescriptor& file, std::span<char> buffer, const fs::path& path)
{
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const std::size_t count = file.readSome(buffer.data() + filled, buffer.size() - filled, path);
        if (count == 0)
            break;
        filled += count;
    }
    return filled;
}

bool sameFileBytes(const fs::path& first, const fs::path& second)
{
    std::error_code failure;
    auto one = RegularFile::open(first, RegularFile::Links::refuse, failure);
    auto other = RegularFile::open(second, RegularFile::Links::refuse, failure);
    if (!one || !other)
        return false;
    const FileDescriptor a(one->release());
    const FileDescriptor b(other->release());
    constexpr std::size_t bufferSize = 64 * 1024;
    const auto buffers = std::make_unique<char[]>(2 * bufferSize);
    const std::span<char> bufferA(buffers.get(), bufferSize);
    const std::span<char> bufferB(buffers.get() + bufferSize, bufferSize);
    while (true) {
        const std::size_t countA = readFully(a, bufferA, first);
        const std::size_t countB = readFully(b, bufferB, second);
        if (countA != countB || !std::equal(bufferA.begin(), bufferA.begin() + countA, bufferB.begin()))
            return false;
        if (countA < bufferSize)
            return true;
    }
}

std::vector<fs::path> sortedNames(const fs::path& folder)
{
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

// Whether two copies hold the same: a file the same bytes, a link the same
// target (never followed), a folder the same names of the same kinds, each the
// same. What cannot be read, or is of another kind, counts as different.
bool sameCopy(const fs::path& first, const fs::path& second)
{
    std::error_code error;
    const fs::file_type kind = fs::symlink_status(first, error).type();
    if (error || kind != fs::symlink_status(second, error).type() || error)
        return false;
    try {
        switch (kind) {
        case fs::file_type::regular:
            return fs::file_size(first) == fs::file_size(second) && sameFileBytes(first, second);
        case fs::file_type::symlink:
            return fs::read_symlink(first) == fs::read_symlink(second);
        case fs::file_type::directory: {
            const std::vector<fs::path> names = sortedNames(first);
            return names == sortedNames(second) && std::ranges::all_of(names, [&](const fs::path& name) {
                return sameCopy(first / name, second / name);
            });
        }
        default:
            return false;
        }
    } catch (const std::exception&) {
        return false;
    }
}

// Whether the later run saved every item the run saved, from the same place and
// with the same bytes: its put-back then put back what the run kept.
bool savedTheSame(const BackupManifest& later, const BackupManifest& run)
{
    return std::ranges::all_of(run.items, [&](const BackupItem& item) {
        if (item.status != BackupItem::BackupItemStatus::backed_up)
            return true;
        const bool savedLater = std::ranges::any_of(later.items, [&](const BackupItem& laterItem) {
            return laterItem.status == BackupItem::BackupItemStatus::backed_up
                && laterItem.volumeName == item.volumeName && laterItem.relativePath == item.relativePath;
        });
        const fs::path copy = fs::path(item.volumeName) / item.relativePath;
        return savedLater && sameCopy(fs::path(run.backupPath) / copy, fs::path(later.backupPath) / copy);
    });
}

} // namespace

BackupRunRecords::BackupRunRecords(fs::path backupRoot, Clock clock)
    : backupRoot_(std::move(backupRoot)),
      clock_(std::move(clock))
{
}

std::string BackupRunRecords::recordText() const
{
    // One updater runs at a time, so no other record is made in between.
    std::error_code error;
    const std::vector<fs::path> folders = runFolders(backupRoot_, error);
    if (error)
        throw fs::filesystem_error("cannot read the backup folders", backupRoot_, error);
    std::uint64_t last = 0;
    for (const fs::path& folder : folders)
        for (const std::string_view name : {writeBegunFile, configurationsRestoredFile})
            last = std::max(last, readRecord(folder, name).sequence.value_or(0));
    return nlohmann::ordered_json{{"timestamp", iso8601String(clock_())}, {sequenceKey, last + 1}}.dump(2) + "\n";
}

void BackupRunRecords::recordWriteBegun(const BackupManifest& manifest) const
{
    // What the backup copied may still be only in memory (it leaves the flush
    // to here, once for each file); once the helper erases the drive it is the
    // only copy.
    const fs::path folder = manifest.backupPath;
    FolderTree::flushEntry(openFile(folder.parent_path(), O_RDONLY | O_DIRECTORY),
        folder.filename().string(), folder);
    // The root, or the home folder holding it, may be a link: the entries that
    // must reach the disk are those of the real folders.
    const fs::path root = fs::canonical(backupRoot_);
    syncToDisk(root);
    syncToDisk(root.parent_path());
    writeFileDurably(folder / writeBegunFile, recordText());
}

void BackupRunRecords::withdrawWriteBegun(const BackupManifest& manifest) const
{
    fs::remove(fs::path(manifest.backupPath) / writeBegunFile);
}

void BackupRunRecords::recordConfigurationsRestored(const BackupManifest& manifest) const
{
    writeFileDurably(fs::path(manifest.backupPath) / configurationsRestoredFile, recordText());
}

InterruptedRunScan BackupRunRecords::interruptedRuns() const
{
    struct RecordedRun {
        BackupManifest manifest;
        Record writeBegun;
        Record restored;
    };
    std::vector<RecordedRun> recorded;
    InterruptedRunScan scan;

    std::error_code error;
    for (const fs::path& folder : runFolders(backupRoot_, error)) {
        Record writeBegun = readRecord(folder, writeBegunFile);
        Record restored = readRecord(folder, configurationsRestoredFile);
        if (!writeBegun.made && !restored.made)
            continue;
        try {
            recorded.push_back({readManifest(folder), writeBegun, restored});
        } catch (const std::exception& failure) {
            if (!restored.made)
                scan.unreadable.push_back({folder, failure.what()});
            continue;
        }
        // Named where it is now, whatever path the manifest recorded.
        recorded.back().manifest.backupPath = folder.string();
    }
    if (error && error != std::errc::no_such_file_or_directory)
        scan.unreadable.push_back({backupRoot_, error.message()});

    // A record's place among the records: those without a number first, in
    // the order of their runs' times, then by number.
    const auto place = [](const RecordedRun& run, const Record& record) {
        return std::tuple(record.sequence.has_value(), record.sequence.value_or(0),
            record.sequence ? std::chrono::system_clock::time_point() : run.manifest.timestamp);
    };

    std::vector<const RecordedRun*> interrupted;
    for (const RecordedRun& run : recorded) {
        const auto& manifest = run.manifest;
        if (run.restored.made || !manifest.savedAnything())
            continue;
        // Only a later put-back of the same bytes leaves nothing in this folder
        // that the drive lacks; the copies are compared only for such a run.
        const bool restoredLater = std::ranges::any_of(recorded, [&](const RecordedRun& later) {
            return later.restored.made && later.manifest.driveSerial == manifest.driveSerial
                && place(run, run.writeBegun) < place(later, later.restored) && savedTheSame(later.manifest, manifest);
        });
        if (!restoredLater)
            interrupted.push_back(&run);
    }
    std::ranges::sort(interrupted, [&](const RecordedRun* a, const RecordedRun* b) {
        return std::tuple(place(*a, a->writeBegun), a->manifest.backupPath)
            < std::tuple(place(*b, b->writeBegun), b->manifest.backupPath);
    });
    for (const RecordedRun* run : interrupted)
        scan.runs.push_back({run->manifest.backupPath, run->manifest.driveSerial, run->manifest.timestamp});
    return scan;
}

} // namespace quarn::updater
