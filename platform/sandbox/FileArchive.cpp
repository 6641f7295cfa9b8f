/*
 * Packs a folder's files one after another into an open stream and unpacks them again from an
 * image. Packing returns entries with paths relative to the folder and offsets as positions in the
 * output stream; a caller that puts a header in front must shift them before extraction, which
 * seeks from the start of the image. Both directions move bytes through the same bounded copy,
 * which throws when the source ends early.
 */
#include "platform/sandbox/FileArchive.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quarn::platform {

void to_json(nlohmann::json& json, const ArchiveEntry& entry)
{
    json = {{"path", entry.path}};
    if (entry.directory)
        json["directory"] = true;
    else
        json.update({{"offset", entry.offset}, {"size", entry.size}});
}

// A directory entry has neither offset nor size in the JSON and reads back with both as 0.
void from_json(const nlohmann::json& json, ArchiveEntry& entry)
{
    entry.path = json.at("path").get<std::string>();
    entry.directory = json.value("directory", false);
    entry.offset = json.value("offset", std::uint64_t{0});
    entry.size = json.value("size", std::uint64_t{0});
}

namespace FileArchive {
namespace {

constexpr std::size_t bufferSize = 1 << 20;

// Normalizes first, so that inner ".." parts show: "a/../b" becomes "b", but "a/../../b" becomes
// "../b" and is refused. An absolute path is refused because joining it to the destination would
// discard the destination.
fs::path checkedRelative(const std::string& entryPath)
{
    const fs::path relative = fs::path(entryPath).lexically_normal();
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..")
        throw std::runtime_error("image entry leaves its volume: " + entryPath);
    return relative;
}

} // namespace

void copyBytes(std::istream& in, std::ostream& out, std::uint64_t count)
{
    std::vector<char> buffer(bufferSize);
    while (count > 0) {
        const auto chunk = static_cast<std::streamsize>(std::min<std::uint64_t>(count, buffer.size()));
        in.read(buffer.data(), chunk);
        if (in.gcount() != chunk)
            throw std::runtime_error("image ends before its content");
        out.write(buffer.data(), chunk);
        count -= static_cast<std::uint64_t>(chunk);
    }
    // A failed write leaves the stream in its failed state, so one check after the loop covers all
    // chunks.
    if (!out)
        throw std::runtime_error("cannot write image content");
}

std::vector<ArchiveEntry> append(std::ofstream& out, const fs::path& folder)
{
    std::vector<fs::path> paths;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        paths.push_back(item.path());
    // Directory iteration has no fixed order. Sorting gives the same folder the same entries and
    // puts a directory before its content.
    std::sort(paths.begin(), paths.end());

    out.seekp(0, std::ios::end);
    std::vector<ArchiveEntry> entries;
    for (const auto& path : paths) {
        ArchiveEntry entry;
        entry.path = path.lexically_relative(folder).generic_string();
        if (fs::is_directory(path)) {
            entry.directory = true;
        } else {
            std::ifstream in(path, std::ios::binary);
            // Exactly this many bytes are copied, so a file that shrinks meanwhile makes copyBytes
            // throw.
            entry.size = fs::file_size(path);
            entry.offset = static_cast<std::uint64_t>(out.tellp());
            copyBytes(in, out, entry.size);
        }
        entries.push_back(entry);
    }
    return entries;
}

void extract(const fs::path& image, const std::vector<ArchiveEntry>& entries, const fs::path& destination)
{
    std::ifstream in(image, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read image " + image.string());
    fs::create_directories(destination);
    for (const auto& entry : entries) {
        const fs::path target = destination / checkedRelative(entry.path);
        if (entry.directory) {
            fs::create_directories(target);
            continue;
        }
        // An entry list may name a file without listing its directory.
        fs::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        // Each file is found by its own offset, so the order of the entries does not matter.
        in.seekg(static_cast<std::streamoff>(entry.offset));
        copyBytes(in, out, entry.size);
    }
}

std::uint64_t contentSize(const std::vector<ArchiveEntry>& entries)
{
    std::uint64_t total = 0;
    for (const auto& entry : entries)
        total += entry.size;
    return total;
}

} // namespace FileArchive
} // namespace quarn::platform
