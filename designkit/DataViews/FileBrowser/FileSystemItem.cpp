#include "designkit/DataViews/FileBrowser/FileSystemItem.h"

#include "core/Utils/QLogger.h"

#include <QCollator>
#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <system_error>
#include <utility>

namespace quarn::kit {
namespace {

using LogLevel = QLogger::LogLevel;

struct Listing {
    std::vector<std::filesystem::path> entries;
    std::string failure; // empty when the listing succeeded
};

// Every direct entry, hidden ones included, in the order the system lists them.
Listing listDirectory(const std::filesystem::path& folder)
{
    Listing listing;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
        listing.entries.push_back(entries->path());
    if (error) {
        listing.entries.clear();
        listing.failure = error.message();
    }
    return listing;
}

// The node of one listed entry; nothing when the entry vanished or cannot be read.
// One lstat gives all three attributes: an entry's own, as a listing reports
// them, so a link is not its target.
std::shared_ptr<FileSystemItem> nodeForEntry(const std::filesystem::path& entry, std::string& failure)
{
    struct stat status {};
    if (::lstat(entry.c_str(), &status) != 0) {
        failure = std::generic_category().message(errno);
        return nullptr;
    }
    const bool isFolder = S_ISDIR(status.st_mode);
    const std::optional<std::int64_t> size =
        S_ISREG(status.st_mode) ? std::optional<std::int64_t>(status.st_size) : std::nullopt;
    const Date modified = Date(std::chrono::duration_cast<Date::duration>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    return std::make_shared<FileSystemItem>(UUID(), entry.filename().string(), isFolder,
                                            isFolder ? std::optional<FileSystemItem::Children>(FileSystemItem::Children{})
                                                     : std::nullopt,
                                            modified, size, FileSystemItem::fileKind(entry, isFolder), entry);
}

// Folders before files, then names in the locale's case-blind order; equal names
// keep the listing's order. Each name's collation key is made once.
void sortChildren(FileSystemItem::Children& children)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Keyed {
        QCollatorSortKey key;
        std::shared_ptr<FileSystemItem> item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(children.size());
    for (auto& child : children)
        keyed.push_back({collator.sortKey(QString::fromStdString(child->name)), std::move(child)});
    std::ranges::stable_sort(keyed, [](const Keyed& left, const Keyed& right) {
        if (left.item->isFolder != right.item->isFolder)
            return left.item->isFolder;
        return left.key.compare(right.key) < 0;
    });
    for (std::size_t index = 0; index < keyed.size(); ++index)
        children[index] = std::move(keyed[index].item);
}

std::string format(const char* pattern, auto... values)
{
    const int length = std::snprintf(nullptr, 0, pattern, values...);
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, values...);
    return text;
}

Date before(std::chrono::system_clock::duration age, Date now) { return now - age; }

} // namespace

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
    std::string extension = entry.extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    if (extension.empty())
        return "Document";
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kinds{{
        {"swift", "Swift"}, {"py", "Python"}, {"js", "JavaScript"}, {"ts", "TypeScript"},
        {"html", "HTML"},   {"css", "CSS"},   {"json", "JSON"},     {"xml", "XML"},
        {"pdf", "PDF"},     {"txt", "Text"},  {"jpg", "JPEG"},      {"jpeg", "JPEG"},
        {"png", "PNG"},     {"gif", "GIF"},   {"mp4", "MP4"},       {"mov", "QuickTime"},
        {"zip", "ZIP"},     {"app", "Application"}, {"dmg", "Disk Image"}, {"md", "Markdown"},
    }};
    for (const auto& [known, kind] : kinds) {
        if (known == extension)
            return std::string(kind);
    }
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::toupper(c); });
    return extension;
}

void FileSystemItem::loadChildrenIfNeeded(bool force)
{
    if (!isFolder || !url)
        return;
    if (force)
        children.reset();
    else if (children)
        return;

    QLogger::log(format("📂 Loading children from disk for: '%s' at %s", name.c_str(), url->c_str()), LogLevel::debug);
    objectWillChange.send();
    const auto start = std::chrono::steady_clock::now();

    const Listing listing = listDirectory(*url);
    if (!listing.failure.empty()) {
        QLogger::log(format("❌ Error loading directory contents for '%s': %s", name.c_str(), listing.failure.c_str()),
                     LogLevel::error);
        return;
    }
    QLogger::log(format("   └─ Found %ld items in directory '%s'", static_cast<long>(listing.entries.size()),
                        name.c_str()),
                 LogLevel::info);
    if (listing.entries.empty())
        QLogger::log(format("   └─ ⚠️ Directory '%s' is empty or all items were filtered", name.c_str()), LogLevel::error);

    Children loaded;
    for (const auto& entry : listing.entries) {
        std::string failure;
        if (auto node = nodeForEntry(entry, failure))
            loaded.push_back(std::move(node));
        else
            QLogger::log(format("   └─ ⚠️ Skipped item: %s - %s", entry.filename().c_str(), failure.c_str()),
                         LogLevel::debug);
    }
    sortChildren(loaded);
    children = std::move(loaded);

    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    const auto folders = std::ranges::count_if(*children, [](const auto& child) { return child->isFolder; });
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
    if (!std::filesystem::exists(path, error)) {
        std::cout << "Path does not exist: " << path << '\n';
        return {};
    }
    const Listing listing = listDirectory(path);
    if (!listing.failure.empty()) {
        std::cout << "Error loading directory: " << listing.failure << '\n';
        return {};
    }
    Children items;
    for (const auto& entry : listing.entries) {
        std::string failure;
        if (auto node = nodeForEntry(entry, failure))
            items.push_back(std::move(node));
    }
    sortChildren(items);
    return items;
}

FileSystemItem::Children FileSystemItem::createDummyData()
{
    using std::chrono::days;
    using std::chrono::hours;
    const Date now = std::chrono::system_clock::now();
    const auto folder = [&](std::string name, auto age, Children children) {
        return std::make_shared<FileSystemItem>(UUID(), std::move(name), true, std::move(children), before(age, now),
                                                std::nullopt, "Folder", std::nullopt);
    };
    const auto file = [&](std::string name, std::int64_t size, std::string kind, auto age) {
        return std::make_shared<FileSystemItem>(UUID(), std::move(name), false, std::nullopt, before(age, now), size,
                                                std::move(kind), std::nullopt);
    };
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
