/*
 * Reads one directory level from disk and turns it into tree nodes. readFolder() does the disk
 * work and only fills a FolderRead; finishLoading() applies that to a node and logs. Both
 * loadChildrenIfNeeded() overloads run beginLoading() and then finishLoading(), and differ in who
 * calls readFolder(), so the slow part can happen on another thread. A failure travels as text
 * inside the FolderRead, where an empty string means success. loadFromFileSystem() uses the same
 * reader without a node, and createDummyData() builds its nodes without the disk.
 */
#include "designkit/DataViews/FileBrowser/FileSystemItem.h"

#include "core/Utils/QLogger.h"

#include <QCollator>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <string_view>
#include <system_error>
#include <utility>

namespace quarn::kit {
namespace {

using LogLevel = QLogger::LogLevel;

// A node for the entry `name` of `folder`, from its own attributes as a listing
// reports them (a link is not its target).
std::shared_ptr<FileSystemItem> nodeForEntry(const std::filesystem::path& folder, const char* name,
                                             const struct stat& status)
{
    // A symbolic link has a mode of its own, so a link to a folder becomes a file node without
    // children.
    const bool isFolder = S_ISDIR(status.st_mode);
    // Only regular files have a size; folders, links and devices leave it absent.
    const std::optional<std::int64_t> size =
        S_ISREG(status.st_mode) ? std::optional<std::int64_t>(status.st_size) : std::nullopt;
    const Date modified = Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    std::filesystem::path url = folder / name;
    std::string kind = FileSystemItem::fileKind(url, isFolder);
    // A folder starts with an empty child list, which beginLoading() counts as loaded, so a folder
    // node made here reads its own entries only with `force`.
    return std::make_shared<FileSystemItem>(UUID(), name, isFolder,
                                            isFolder ? std::optional<FileSystemItem::Children>(FileSystemItem::Children{})
                                                     : std::nullopt,
                                            modified, size, std::move(kind), std::move(url));
}

// Folders before files, then names in the locale's case-blind order; equal names
// keep the listing's order. Each name's collation key is made once, and the
// sort moves indices, not nodes.
void sortChildren(FileSystemItem::Children& children)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(children.size());
    for (const auto& child : children)
        keys.push_back(collator.sortKey(QString::fromStdString(child->name)));
    std::vector<std::size_t> order(children.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // `files` marks the first index that is not a folder and bounds both sorts. For b.txt, Zed/,
    // a.txt, apps/ the order is 1, 3, 0, 2 after the partition and 3, 1, 2, 0 after the sorts:
    // apps, Zed, a.txt, b.txt.
    const auto files = std::stable_partition(order.begin(), order.end(),
                                             [&](std::size_t index) { return children[index]->isFolder; });
    const auto byName = [&](std::size_t left, std::size_t right) { return keys[left].compare(keys[right]) < 0; };
    std::stable_sort(order.begin(), files, byName);
    std::stable_sort(files, order.end(), byName);
    FileSystemItem::Children sorted;
    sorted.reserve(children.size());
    for (const std::size_t index : order)
        sorted.push_back(std::move(children[index]));
    // The moves left null pointers in the old vector, so it is replaced before anything reads it.
    children = std::move(sorted);
}

// Formats in two passes: the first, without a buffer, only measures. The values go through C
// varargs, so they must match the pattern's conversions, and a std::string has to be passed as
// c_str(). A negative length, which reports an error, gives an empty string.
std::string format(const char* pattern, auto... values)
{
    const int length = std::snprintf(nullptr, 0, pattern, values...);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    // The extra byte is for the terminator, which lands on the string's own. "42" measures 2, and
    // this call is given 3.
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

// Days and hours both convert to the clock's finer duration without loss, so callers may pass
// either.
Date before(std::chrono::system_clock::duration age, Date now) { return now - age; }

} // namespace

// Within the initialisers a bare name means the parameter, not the member. A child list passed for
// a file is dropped, which keeps the rule that only folders have one.
FileSystemItem::FileSystemItem(UUID id, std::string name, bool isFolder, std::optional<Children> children,
                               Date dateModified, std::optional<std::int64_t> size, std::string kind,
                               std::optional<std::filesystem::path> url)
    : id(id)
    , name(std::move(name))
    , isFolder(isFolder)
    , children(isFolder ? std::optional<Children>(children.value_or(Children{})) : std::nullopt)
    , dateModified(dateModified)
    , size(size)
    , kind(kind.empty() ? (isFolder ? "Folder" : "Document") : std::move(kind))
    , url(std::move(url))
{
}

std::string FileSystemItem::fileKind(const std::filesystem::path& entry, bool isDirectory)
{
    if (isDirectory)
        return "Folder";
    // The extension as std::filesystem::path::extension() finds it: after the
    // last dot of the name, unless that dot starts the name.
    const std::string_view path = entry.native();
    // Without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    // "Makefile" has no dot, ".profile" starts with its only one and "notes." ends with it: all
    // three are documents.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return "Document";
    const std::string_view extension = name.substr(dot + 1);
    // The length of "swift" and "jpeg" at most. It also sizes the buffer below, so a longer key in
    // the table would never match unless this grows with it.
    static constexpr std::size_t longestKnown = 5;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kinds{{
        {"swift", "Swift"}, {"py", "Python"}, {"js", "JavaScript"}, {"ts", "TypeScript"},
        {"html", "HTML"},   {"css", "CSS"},   {"json", "JSON"},     {"xml", "XML"},
        {"pdf", "PDF"},     {"txt", "Text"},  {"jpg", "JPEG"},      {"jpeg", "JPEG"},
        {"png", "PNG"},     {"gif", "GIF"},   {"mp4", "MP4"},       {"mov", "QuickTime"},
        {"zip", "ZIP"},     {"app", "Application"}, {"dmg", "Disk Image"}, {"md", "Markdown"},
    }};
    // Matched in lower case without allocating: this runs for every listed entry.
    if (extension.size() <= longestKnown) {
        std::array<char, longestKnown> lower{};
        // The character is taken as unsigned because std::tolower is undefined for negative
        // values, which bytes of UTF-8 names can be.
        std::ranges::transform(extension, lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The length comes from the extension, as a full buffer has no terminator.
        const std::string_view key(lower.data(), extension.size());
        for (const auto& [known, kind] : kinds) {
            if (known == key)
                return std::string(kind);
        }
    }
    // An unknown extension is its own kind, in capitals: "backup.tar.gz" gives "GZ".
    std::string upper(extension);
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

FileSystemItem::FolderRead FileSystemItem::readFolder(const std::filesystem::path& folder)
{
    FolderRead read;
    // Started before the folder is opened, so the time logged later includes the opening.
    read.started = std::chrono::steady_clock::now();
    // Closes the folder on every way out; the deleter is not called for a null pointer.
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), &::closedir);
    if (!directory) {
        read.failure = std::generic_category().message(errno);
        return read;
    }
    // Attributes are read relative to the open folder: no path is resolved twice.
    const int descriptor = ::dirfd(directory.get());
    while (true) {
        // readdir() answers null both at the end and on an error, and only errno tells them apart.
        // It is cleared each time because an earlier call, such as a failed fstatat(), may have
        // left it set.
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (!entry)
            break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Counted before the attributes are read, so the count is the children plus the skipped
        // entries.
        ++read.listedCount;
        struct stat status {};
        // Not following links means that one with a missing target is still listed. An entry
        // deleted since it was listed fails here and is skipped without ending the read.
        if (::fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            read.skipped.emplace_back(name, std::generic_category().message(errno));
        else
            read.children.push_back(nodeForEntry(folder, entry->d_name, status));
    }
    // The listing broke off midway. What was gathered is dropped, so that part of a folder never
    // passes for the whole.
    if (errno != 0) {
        read.failure = std::generic_category().message(errno);
        read.listedCount = 0;
        read.skipped.clear();
        read.children.clear();
        return read;
    }
    // Sorted here, so that this cost too falls on the reading thread.
    sortChildren(read.children);
    return read;
}

void FileSystemItem::loadChildrenIfNeeded(bool force)
{
    // beginLoading() answers true only when `url` is present, which makes the dereference valid.
    if (beginLoading(force))
        finishLoading(readFolder(*url));
}

void FileSystemItem::loadChildrenIfNeeded(bool force, FolderRead readAhead)
{
    // If the node needs no load, the entries read ahead are discarded.
    if (beginLoading(force))
        finishLoading(std::move(readAhead));
}

bool FileSystemItem::beginLoading(bool force)
{
    if (!isFolder || !url)
        return false;
    // The old list goes before the first announcement, so a forced load that then fails leaves the
    // children absent rather than outdated.
    if (force)
        children.reset();
    else if (children)
        return false;
    QLogger::log(format("📂 Loading children from disk for: '%s' at %s", name.c_str(), url->c_str()), LogLevel::debug);
    objectWillChange.send();
    return true;
}

void FileSystemItem::finishLoading(FolderRead read)
{
    if (!read.failure.empty()) {
        QLogger::log(format("❌ Error loading directory contents for '%s': %s", name.c_str(), read.failure.c_str()),
                     LogLevel::error);
        // `children` is already absent here: beginLoading() either cleared it or found none. The
        // second announcement is not sent.
        return;
    }
    QLogger::log(format("   └─ Found %ld items in directory '%s'", static_cast<long>(read.listedCount), name.c_str()),
                 LogLevel::info);
    if (read.listedCount == 0)
        QLogger::log(format("   └─ ⚠️ Directory '%s' is empty or all items were filtered", name.c_str()), LogLevel::error);
    for (const auto& [entry, failure] : read.skipped)
        QLogger::log(format("   └─ ⚠️ Skipped item: %s - %s", entry.c_str(), failure.c_str()), LogLevel::debug);
    // Replaces the list with new nodes. After a forced load the earlier ones, with whatever was
    // loaded beneath them, are no longer in the tree and live on only where someone else holds
    // them.
    children = std::move(read.children);

    // For entries read ahead this also covers the wait between the reading and this call.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - read.started;
    const auto folders = std::ranges::count_if(*children, [](const auto& child) { return child->isFolder; });
    // Whatever is not a folder counts as a file here, links and devices included.
    const auto files = static_cast<std::ptrdiff_t>(children->size()) - folders;
    QLogger::log(format("✅ Loaded %ld children for '%s' in %.3fs (Folders: %ld, Files: %ld)",
                        static_cast<long>(children->size()), name.c_str(), elapsed.count(), static_cast<long>(folders),
                        static_cast<long>(files)),
                 LogLevel::info);
    objectWillChange.send();
}

FileSystemItem::Children FileSystemItem::loadFromFileSystem(const std::string& path)
{
    std::error_code error;
    // This overload answers false on an error instead of throwing, so a path that cannot be
    // examined also ends here.
    if (!std::filesystem::exists(path, error)) {
        std::cout << "Path does not exist: " << path << '\n';
        return {};
    }
    FolderRead read = readFolder(path);
    if (!read.failure.empty()) {
        std::cout << "Error loading directory: " << read.failure << '\n';
        return {};
    }
    // A member of a local is not moved on return by itself; without std::move the list would be
    // copied.
    return std::move(read.children);
}

FileSystemItem::Children FileSystemItem::createDummyData()
{
    using std::chrono::days;
    using std::chrono::hours;
    // Taken once, so that the ages of all nodes are measured from the same moment.
    const Date now = std::chrono::system_clock::now();
    // With no URL, beginLoading() refuses these folders even when forced, so a reload cannot empty
    // the sample tree.
    const auto folder = [&](std::string name, auto age, Children children) {
        return std::make_shared<FileSystemItem>(UUID(), std::move(name), true, std::move(children), before(age, now),
                                                std::nullopt, "Folder", std::nullopt);
    };
    const auto file = [&](std::string name, std::int64_t size, std::string kind, auto age) {
        return std::make_shared<FileSystemItem>(UUID(), std::move(name), false, std::nullopt, before(age, now), size,
                                                std::move(kind), std::nullopt);
    };
    // The order is the one written here, as sortChildren() is not applied: "Documents" stays ahead
    // of "Applications".
    return {
        folder("Documents", days(2),
               {folder("Projects", days(5),
                       {folder("Project Alpha", days(10),
                               {file("main.swift", 4096, "Swift", days(12)), file("utils.swift", 2048, "Swift", days(14)),
                                folder("Resources", days(16), {file("icon.png", 51200, "PNG", days(18))})}),
                        folder("Project Beta", days(15),
                               {file("index.html", 3072, "HTML", days(17)), file("style.css", 1536, "CSS", days(19))})}),
                folder("Reports", days(7),
                       {file("Q1 Report.pdf", 1024000, "PDF", days(20)),
                        file("Q2 Report.pdf", 1536000, "PDF", days(30))})}),
        folder("Applications", days(1),
               {file("Calculator.app", 2048000, "Application", days(5)),
                file("TextEditor.app", 5120000, "Application", days(8))}),
        folder("Downloads", hours(0),
               {file("image.jpg", 256000, "JPEG", hours(2)), file("video.mp4", 52428800, "MP4", hours(5)),
                file("archive.zip", 10240000, "ZIP", hours(10))}),
        file("README.md", 2048, "Markdown", days(1)),
        file("config.json", 512, "JSON", days(3)),
    };
}

} // namespace quarn::kit
