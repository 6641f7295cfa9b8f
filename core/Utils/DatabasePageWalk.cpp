#include "core/Utils/DatabasePageWalk.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <string_view>

namespace quarn {
namespace {

constexpr std::size_t kHeaderSize = 100; // at the start of page 1, before its b-tree page header

// The kinds of b-tree page, as their first byte tells them.
constexpr unsigned char kIndexInterior = 0x02;
constexpr unsigned char kTableInterior = 0x05;
constexpr unsigned char kIndexLeaf = 0x0a;
constexpr unsigned char kTableLeaf = 0x0d;

std::uint32_t bigEndian(const std::string& bytes, std::size_t offset, std::size_t count)
{
    std::uint32_t value = 0;
    for (std::size_t index = offset; index < offset + count; ++index)
        value = (value << 8) | static_cast<unsigned char>(bytes[index]);
    return value;
}

RegularFile openFile(const std::filesystem::path& file)
{
    std::error_code failure;
    auto opened = RegularFile::open(file, RegularFile::Links::refuse, failure);
    if (!opened)
        throw std::filesystem::filesystem_error("Cannot read the database's pages", file, failure);
    return std::move(*opened);
}

// The varint at `offset`, before `end`, as SQLite reads a cell's payload
// size: seven bits of each of at most nine bytes, into 32 bits. Moves
// `offset` past it; false when it runs past `end`.
bool readVarint(const std::string& page, std::size_t& offset, std::size_t end, std::uint32_t& value)
{
    value = 0;
    for (int length = 1; offset < end; ++length) {
        const auto byte = static_cast<unsigned char>(page[offset++]);
        value = (value << 7) | (byte & 0x7f);
        if (byte < 0x80 || length == 9)
            return true;
    }
    return false;
}

} // namespace

DatabasePageWalk::DatabasePageWalk(const std::filesystem::path& file) : path_(file), file_(openFile(file))
{
    const std::string header = read(1, kHeaderSize);
    if (header.size() < kHeaderSize || header.compare(0, 16, std::string_view("SQLite format 3\0", 16)) != 0)
        return;
    const std::uint32_t size = bigEndian(header, 16, 2);
    const std::uint32_t pageSize = size == 1 ? 65536 : size;
    const std::uint32_t reserved = static_cast<unsigned char>(header[20]);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 || pageSize - reserved < 480)
        return; // SQLite refuses such a file
    pageSize_ = pageSize;
    usableSize_ = pageSize - reserved;
    // The pages SQLite reads: the count the header gives when it is valid,
    // none beyond the file's end.
    const auto fileSize = std::filesystem::file_size(path_);
    const std::uint64_t filePages = std::min<std::uint64_t>((fileSize + pageSize - 1) / pageSize, UINT32_MAX);
    const std::uint32_t headerPages = bigEndian(header, 28, 4);
    const bool headerCountValid = headerPages != 0 && header.compare(24, 4, header, 92, 4) == 0;
    pageCount_ = static_cast<std::uint32_t>(headerCountValid ? std::min<std::uint64_t>(headerPages, filePages) : filePages);
    reached_.assign(std::size_t{pageCount_} + 1, false);
}

bool DatabasePageWalk::reachedBefore(std::uint32_t page)
{
    if (!holds(page))
        return false;
    if (reached_[page])
        return true;
    reached_[page] = true;
    return false;
}

std::string DatabasePageWalk::read(std::uint32_t page, std::size_t count)
{
    // Until the header gives the page size, page 1 begins at 0 as any does.
    const long long offset = static_cast<long long>(page - 1) * pageSize_;
    std::optional<std::string> bytes = file_.readAt(count, offset);
    if (!bytes)
        throw std::filesystem::filesystem_error("Cannot read the database's pages", path_,
                                                std::make_error_code(std::errc::io_error));
    return std::move(*bytes);
}

std::optional<std::uint32_t> DatabasePageWalk::pageReachedTwice(std::uint32_t root)
{
    if (reachedBefore(root))
        return root;
    if (!holds(root))
        return std::nullopt;
    pending_.assign(1, root);
    while (!pending_.empty()) {
        const std::uint32_t page = pending_.back();
        pending_.pop_back();
        page_ = read(page, pageSize_);
        page_.resize(pageSize_, '\0'); // SQLite reads zeros past the file's end
        const std::size_t header = page == 1 ? kHeaderSize : 0;
        const auto kind = static_cast<unsigned char>(page_[header]);
        const bool interior = kind == kIndexInterior || kind == kTableInterior;
        if (!interior && kind != kIndexLeaf && kind != kTableLeaf)
            continue; // not a tree's page: SQLite reads no further here
        const auto reach = [&](std::uint32_t child) -> bool {
            if (reachedBefore(child))
                return true;
            if (holds(child))
                pending_.push_back(child);
            return false;
        };
        if (interior) {
            if (const std::uint32_t right = bigEndian(page_, header + 8, 4); reach(right))
                return right;
        }
        const std::size_t cellCount = bigEndian(page_, header + 3, 2);
        const std::size_t pointers = header + (interior ? 12 : 8);
        for (std::size_t cell = 0; cell < cellCount && pointers + 2 * cell + 2 <= usableSize_; ++cell) {
            std::size_t offset = bigEndian(page_, pointers + 2 * cell, 2);
            if (interior) {
                if (offset + 4 > usableSize_)
                    continue;
                if (const std::uint32_t child = bigEndian(page_, offset, 4); reach(child))
                    return child;
                if (kind == kTableInterior)
                    continue; // its cells hold keys alone
                offset += 4;
            }
            std::uint32_t payloadSize = 0;
            if (!readVarint(page_, offset, usableSize_, payloadSize))
                continue;
            std::uint32_t rowid = 0;
            if (kind == kTableLeaf && !readVarint(page_, offset, usableSize_, rowid))
                continue;
            if (const auto twice = overflowReachedTwice(offset, payloadSize, kind == kTableLeaf))
                return twice;
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> DatabasePageWalk::overflowReachedTwice(std::size_t payload, std::uint32_t payloadSize,
                                                                    bool tableLeaf)
{
    // How much of a value its cell holds, the rest in a chain of overflow pages.
    const std::uint32_t usable = usableSize_;
    const std::uint32_t maxLocal = tableLeaf ? usable - 35 : (usable - 12) * 64 / 255 - 23;
    const std::uint32_t minLocal = (usable - 12) * 32 / 255 - 23;
    if (payloadSize <= maxLocal)
        return std::nullopt;
    const std::uint32_t surplus = minLocal + (payloadSize - minLocal) % (usable - 4);
    const std::uint32_t local = surplus <= maxLocal ? surplus : minLocal;
    if (payload + local + 4 > usable)
        return std::nullopt;
    std::uint32_t next = bigEndian(page_, payload + local, 4);
    std::uint64_t remaining = (std::uint64_t{payloadSize} - local + usable - 5) / (usable - 4);
    for (; remaining > 0 && holds(next); --remaining) {
        if (reachedBefore(next))
            return next;
        const std::string link = read(next, 4);
        if (link.size() < 4)
            break;
        next = bigEndian(link, 0, 4);
    }
    return std::nullopt;
}

} // namespace quarn
