#include "core/Utils/DatabasePageWalk.h"

#include <algorithm>
#include <array>
#include <functional>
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

// The bytes of a cell's payload in their order: those its page holds, then
// the content of each page of its overflow chain, as far as the file holds
// them.
class PayloadBytes {
public:
    using PageOfChain = std::function<std::optional<std::string>(std::uint32_t page)>;

    // `overflowPage` reads a page of the chain when the file holds it: its
    // next page's number, then its part of the payload.
    PayloadBytes(std::string_view local, std::uint32_t firstOverflow, std::uint64_t size, PageOfChain overflowPage)
        : chunk_(local.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(local.size(), size))))
        , next_(firstOverflow), left_(size), overflowPage_(std::move(overflowPage))
    {
    }

    std::uint64_t consumed() const { return consumed_; }

    std::optional<unsigned char> byte()
    {
        if (at_ == chunk_.size() && !nextChunk())
            return std::nullopt;
        ++consumed_;
        return static_cast<unsigned char>(chunk_[at_++]);
    }

    bool skip(std::uint64_t count)
    {
        while (count > chunk_.size() - at_) {
            count -= chunk_.size() - at_;
            consumed_ += chunk_.size() - at_;
            at_ = chunk_.size();
            if (!nextChunk())
                return false;
        }
        at_ += static_cast<std::size_t>(count);
        consumed_ += count;
        return true;
    }

    // SQLite's varint of up to nine bytes, into 64 bits.
    bool varint(std::uint64_t& value)
    {
        value = 0;
        for (int length = 1; length <= 9; ++length) {
            const std::optional<unsigned char> next = byte();
            if (!next)
                return false;
            value = length == 9 ? (value << 8) | *next : (value << 7) | (*next & 0x7f);
            if (*next < 0x80)
                return true;
        }
        return true;
    }

private:
    bool nextChunk()
    {
        left_ -= std::min<std::uint64_t>(left_, chunk_.size());
        if (left_ == 0)
            return false;
        std::optional<std::string> page = overflowPage_(next_);
        if (!page || page->size() < 4)
            return false;
        next_ = bigEndian(*page, 0, 4);
        page_ = std::move(*page);
        chunk_ = std::string_view(page_).substr(4);
        chunk_ = chunk_.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(chunk_.size(), left_)));
        at_ = 0;
        return !chunk_.empty();
    }

    std::string_view chunk_;
    std::size_t at_ = 0;
    std::uint32_t next_;
    std::uint64_t left_; // of the payload, from the chunk's start
    std::uint64_t consumed_ = 0;
    PageOfChain overflowPage_;
    std::string page_;
};

// The size of a record's value of the serial type.
std::uint64_t valueSize(std::uint64_t serialType)
{
    constexpr std::array<std::uint64_t, 12> sizes{0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
    return serialType < sizes.size() ? sizes[serialType] : (serialType - 12) / 2;
}

// A page number as SQLite reads a schema row's root page: the row is read as
// text, and the text is a page number when it is decimal digits alone, at
// most 2^32 (which it takes as 0). A number ends at a character that is not a
// digit; the walk takes the digits before it all the same, since walking one
// more tree never misses one.
std::optional<std::uint32_t> rootPageOf(std::uint64_t serialType, PayloadBytes& value, unsigned textEncoding)
{
    std::int64_t integer = 0;
    if (serialType >= 1 && serialType <= 6) {
        const std::uint64_t size = valueSize(serialType);
        std::uint64_t bits = 0;
        for (std::uint64_t index = 0; index < size; ++index) {
            const std::optional<unsigned char> next = value.byte();
            if (!next)
                return std::nullopt;
            bits = (bits << 8) | *next;
        }
        const unsigned unused = static_cast<unsigned>(64 - 8 * size);
        integer = static_cast<std::int64_t>(bits << unused) >> unused;
    } else if (serialType == 9) {
        integer = 1;
    } else if (serialType >= 12) {
        // A text, or a blob read as one, in the database's encoding.
        const std::size_t unitSize = textEncoding == 1 ? 1 : 2;
        std::uint64_t number = 0;
        std::size_t digits = 0;
        for (std::uint64_t left = valueSize(serialType); left >= unitSize; left -= unitSize) {
            std::uint32_t unit = 0;
            for (std::size_t index = 0; index < unitSize; ++index) {
                const std::optional<unsigned char> next = value.byte();
                if (!next)
                    return std::nullopt;
                unit = textEncoding == 2 ? unit | (std::uint32_t{*next} << (8 * index)) : (unit << 8) | *next;
            }
            if (unit < '0' || unit > '9')
                break;
            number = number * 10 + (unit - '0');
            ++digits;
            if (number > std::uint64_t{UINT32_MAX} + 1)
                return std::nullopt;
        }
        if (digits == 0)
            return std::nullopt;
        integer = static_cast<std::int64_t>(number);
    }
    if (integer < 1 || integer > static_cast<std::int64_t>(UINT32_MAX))
        return std::nullopt;
    return static_cast<std::uint32_t>(integer);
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
    // As SQLite takes it: the low two bits, UTF-8 when they are zero.
    textEncoding_ = bigEndian(header, 56, 4) & 3;
    if (textEncoding_ == 0)
        textEncoding_ = 1;
}

std::optional<std::uint32_t> DatabasePageWalk::pageReachedTwiceInAnyTree()
{
    if (const auto twice = pageReachedTwice(1))
        return twice;
    for (const std::uint32_t root : schemaRoots_)
        if (const auto twice = pageReachedTwice(root))
            return twice;
    return std::nullopt;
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
    const bool schema = root == 1;
    if (schema)
        schemaRoots_.clear();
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
            if (schema && kind == kTableLeaf)
                noteSchemaRoot(offset, payloadSize);
        }
    }
    return std::nullopt;
}

std::uint32_t DatabasePageWalk::localSize(std::uint32_t payloadSize, bool tableLeaf) const
{
    const std::uint32_t usable = usableSize_;
    const std::uint32_t maxLocal = tableLeaf ? usable - 35 : (usable - 12) * 64 / 255 - 23;
    const std::uint32_t minLocal = (usable - 12) * 32 / 255 - 23;
    if (payloadSize <= maxLocal)
        return payloadSize;
    const std::uint32_t surplus = minLocal + (payloadSize - minLocal) % (usable - 4);
    return surplus <= maxLocal ? surplus : minLocal;
}

std::optional<std::uint32_t> DatabasePageWalk::overflowReachedTwice(std::size_t payload, std::uint32_t payloadSize,
                                                                    bool tableLeaf)
{
    const std::uint32_t usable = usableSize_;
    const std::uint32_t local = localSize(payloadSize, tableLeaf);
    if (local == payloadSize)
        return std::nullopt;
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

void DatabasePageWalk::noteSchemaRoot(std::size_t payload, std::uint32_t payloadSize)
{
    // The row's columns: type, name, table name, root page, SQL. Its chain
    // has been walked, and reached no page twice.
    const std::uint32_t local = localSize(payloadSize, true);
    if (payload + local > usableSize_)
        return;
    const std::uint32_t firstOverflow = local < payloadSize && payload + local + 4 <= usableSize_
        ? bigEndian(page_, payload + local, 4)
        : 0;
    PayloadBytes row(std::string_view(page_).substr(payload, local), firstOverflow, payloadSize,
                     [&](std::uint32_t page) -> std::optional<std::string> {
                         if (!holds(page))
                             return std::nullopt;
                         std::string bytes = read(page, usableSize_);
                         bytes.resize(usableSize_, '\0');
                         return bytes;
                     });
    std::uint64_t headerSize = 0;
    if (!row.varint(headerSize))
        return;
    constexpr std::size_t kRootColumn = 3;
    std::array<std::uint64_t, kRootColumn + 1> types{};
    for (std::uint64_t& type : types)
        if (row.consumed() >= headerSize || !row.varint(type))
            return;
    if (row.consumed() > headerSize || !row.skip(headerSize - row.consumed()))
        return;
    for (std::size_t column = 0; column < kRootColumn; ++column)
        if (!row.skip(valueSize(types[column])))
            return;
    if (const auto root = rootPageOf(types[kRootColumn], row, textEncoding_))
        schemaRoots_.push_back(*root);
}

} // namespace quarn
