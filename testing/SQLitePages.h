#pragma once

// SQLite database files written byte by byte, page by page, for shapes that
// SQLite never writes itself: b-trees whose cells point at one page again and
// again, or at their own ancestor. Every page is sound read alone; only the
// tree as a whole is not. Pages are 64 KiB, so one page holds thousands of
// cells.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quarn::testing::sqlitepages {

constexpr std::size_t kPageSize = 65536;
constexpr unsigned char kTableInterior = 0x05;
constexpr unsigned char kTableLeaf = 0x0d;

inline std::string bigEndian(std::uint64_t value, int bytes)
{
    std::string text(static_cast<std::size_t>(bytes), '\0');
    for (int index = bytes - 1; index >= 0; --index, value >>= 8)
        text[static_cast<std::size_t>(index)] = static_cast<char>(value & 0xff);
    return text;
}

// SQLite's variable-length integer, for values below 2^56.
inline std::string varint(std::uint64_t value)
{
    std::string bytes(1, static_cast<char>(value & 0x7f));
    while ((value >>= 7) != 0)
        bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7f)));
    return bytes;
}

// A record of small integers (0 to 127) and texts.
struct Value {
    std::int64_t integer = 0;
    std::string text;
    bool isText = false;
};
inline Value integer(std::int64_t value) { return {value, {}, false}; }
inline Value text(std::string value) { return {0, std::move(value), true}; }

inline std::string record(const std::vector<Value>& values)
{
    std::string types;
    std::string body;
    for (const Value& value : values) {
        types += varint(value.isText ? 13 + 2 * value.text.size() : 1);
        body += value.isText ? value.text : std::string(1, static_cast<char>(value.integer));
    }
    return varint(types.size() + 1) + types + body;
}

// A table leaf's cell whose whole record lies in the page.
inline std::string leafCell(std::int64_t rowid, const std::string& record)
{
    return varint(record.size()) + varint(static_cast<std::uint64_t>(rowid)) + record;
}

// A table leaf's cell of `payloadSize` bytes whose first `local` bytes are
// in the page and the rest in the overflow chain that begins at `overflow`:
// one blob, of 16 KiB to 2 MiB.
inline std::string leafCellWithOverflow(std::int64_t rowid, std::uint32_t payloadSize, std::uint32_t local,
                                        std::uint32_t overflow)
{
    const std::string blobType = varint(12 + 2 * (payloadSize - 4));
    std::string payload = varint(1 + blobType.size()) + blobType;
    payload.resize(local, 'x');
    return varint(payloadSize) + varint(static_cast<std::uint64_t>(rowid)) + payload + bigEndian(overflow, 4);
}

// A table interior page's cell: its child, and the largest rowid under it.
inline std::string interiorCell(std::uint32_t child, std::int64_t key)
{
    return bigEndian(child, 4) + varint(static_cast<std::uint64_t>(key));
}

// A b-tree page of the cells, as many as fit when `fill` is set (the last
// one repeated). Page 1 leaves room for the file's header.
inline std::string page(unsigned char kind, std::vector<std::string> cells, std::uint32_t rightChild = 0,
                        bool first = false, bool fill = false)
{
    const std::size_t start = first ? 100 : 0;
    const std::size_t headerSize = kind == kTableInterior ? 12 : 8;
    std::size_t used = start + headerSize;
    for (const std::string& cell : cells)
        used += cell.size() + 2;
    for (; fill && used + cells.back().size() + 2 <= kPageSize; used += cells.back().size() + 2)
        cells.push_back(cells.back());
    std::string bytes(kPageSize, '\0');
    std::size_t content = kPageSize;
    std::string pointers;
    for (const std::string& cell : cells) {
        content -= cell.size();
        bytes.replace(content, cell.size(), cell);
        pointers += bigEndian(content, 2);
    }
    std::string header = std::string(1, static_cast<char>(kind)) + bigEndian(0, 2) + bigEndian(cells.size(), 2)
                         + bigEndian(content % kPageSize, 2) + std::string(1, '\0');
    if (kind == kTableInterior)
        header += bigEndian(rightChild, 4);
    bytes.replace(start, header.size() + pointers.size(), header + pointers);
    return bytes;
}

// A leaf as full of rows of the record (by default one small integer) as
// its page holds, the rowids counting from 1.
inline std::string fullLeaf(const std::string& row = record({integer(1)}))
{
    std::vector<std::string> cells;
    std::size_t used = 8;
    for (std::int64_t rowid = 1;; ++rowid) {
        std::string cell = leafCell(rowid, row);
        if ((used += cell.size() + 2) > kPageSize)
            return page(kTableLeaf, cells);
        cells.push_back(std::move(cell));
    }
}

// A row of the schema: a table, its rows at `rootPage`.
inline std::string schemaRow(std::int64_t rowid, const std::string& table, const std::string& createTable,
                             std::uint32_t rootPage)
{
    return leafCell(rowid, record({text("table"), text(table), text(table), integer(rootPage), text(createTable)}));
}

// The schema's page: one table, its rows at `rootPage`.
inline std::string schemaPage(const std::string& table, const std::string& createTable, std::uint32_t rootPage)
{
    return page(kTableLeaf, {schemaRow(1, table, createTable, rootPage)}, 0, true);
}

// The file of the pages, page 1 given the header: of a database in WAL mode
// when `wal` is set.
inline std::string databaseFile(const std::vector<std::string>& pages, bool wal = false)
{
    std::string header = std::string("SQLite format 3", 16) + bigEndian(1, 2) // 64 KiB pages
                         + (wal ? "\x02\x02" : "\x01\x01") + std::string(1, '\0') + "\x40\x20\x20"
                         + bigEndian(1, 4) + bigEndian(pages.size(), 4) // change counter, pages
                         + bigEndian(0, 4) + bigEndian(0, 4)             // no freelist
                         + bigEndian(1, 4) + bigEndian(4, 4)             // schema cookie, format
                         + bigEndian(0, 4) + bigEndian(0, 4) + bigEndian(1, 4) // UTF-8
                         + std::string(32, '\0') + bigEndian(1, 4) + bigEndian(3040001, 4);
    std::string file;
    for (const std::string& page : pages)
        file += page;
    file.replace(0, header.size(), header);
    return file;
}

// A WAL holding one committed transaction that writes every page of the
// database file `after`.
inline std::string walFile(const std::string& after)
{
    // SQLite's checksum, over 32-bit words in this machine's order as the
    // magic number below says: two sums, each frame's continuing the last's.
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    const auto sum = [&](std::string_view bytes) {
        for (std::size_t offset = 0; offset < bytes.size(); offset += 8) {
            std::uint32_t words[2];
            std::memcpy(words, bytes.data() + offset, sizeof words);
            first += words[0] + second;
            second += words[1] + first;
        }
        return bigEndian(first, 4) + bigEndian(second, 4);
    };
    const std::string salts = bigEndian(0x1234, 4) + bigEndian(0x5678, 4);
    const std::string header = bigEndian(std::endian::native == std::endian::little ? 0x377f0682 : 0x377f0683, 4)
                               + bigEndian(3007000, 4) + bigEndian(kPageSize, 4) + bigEndian(0, 4) + salts;
    std::string wal = header + sum(header);
    const std::size_t pageCount = after.size() / kPageSize;
    for (std::size_t page = 1; page <= pageCount; ++page) {
        const std::string start = bigEndian(page, 4) + bigEndian(page == pageCount ? pageCount : 0, 4);
        sum(start);
        const std::string_view content = std::string_view(after).substr((page - 1) * kPageSize, kPageSize);
        wal += start + salts + sum(content);
        wal += content;
    }
    return wal;
}

// The hot journal of a transaction that never finished, begun on the
// database file `before`: rolling it back gives `before` again.
inline std::string hotJournalFile(const std::string& before)
{
    constexpr std::uint32_t nonce = 0x5eed;
    constexpr std::size_t sectorSize = 512;
    const std::size_t pageCount = before.size() / kPageSize;
    std::string journal = "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7" + bigEndian(pageCount, 4) + bigEndian(nonce, 4)
                          + bigEndian(pageCount, 4) + bigEndian(sectorSize, 4) + bigEndian(kPageSize, 4);
    journal.resize(sectorSize, '\0');
    for (std::size_t page = 1; page <= pageCount; ++page) {
        const std::string_view content = std::string_view(before).substr((page - 1) * kPageSize, kPageSize);
        // SQLite's checksum of a page: the nonce plus every 200th byte, counted from the end.
        std::uint32_t checksum = nonce;
        for (auto index = static_cast<long>(kPageSize) - 200; index > 0; index -= 200)
            checksum += static_cast<unsigned char>(content[static_cast<std::size_t>(index)]);
        journal += bigEndian(page, 4);
        journal += content;
        journal += bigEndian(checksum, 4);
    }
    return journal;
}

// A table whose tree is `levels` pages deep, each page but the last a
// table interior page all of whose cells point at the next, the last a leaf
// full of `row`: it yields that leaf's rows once for each of the (thousands
// to the power levels - 1) ways down to it, from a file of levels + 1 pages.
// The pages of such a tree, its root numbered `root`, appended to `pages`.
inline void appendTreeReachingOnePageAgain(std::vector<std::string>& pages, std::uint32_t root, int levels,
                                           const std::string& row)
{
    for (int level = 1; level < levels; ++level) {
        const auto child = static_cast<std::uint32_t>(root + static_cast<std::uint32_t>(level));
        pages.push_back(page(kTableInterior, {interiorCell(child, 9000)}, child, false, true));
    }
    pages.push_back(fullLeaf(row));
}

inline std::string tableReachingOnePageAgain(const std::string& table, const std::string& createTable, int levels,
                                             const std::string& row = record({integer(1)}))
{
    std::vector<std::string> pages{schemaPage(table, createTable, 2)};
    appendTreeReachingOnePageAgain(pages, 2, levels, row);
    return databaseFile(pages);
}

// A table of one row, sound, beside its statistics (the table sqlite_stat1
// that ANALYZE writes) in such a tree: SQLite reads every row of the
// statistics as it loads the schema, before any statement runs. The
// statistics' tree has its root at page 3.
inline std::string statisticsReachingOnePageAgain(const std::string& table, const std::string& createTable,
                                                  const std::string& row, int levels)
{
    std::vector<std::string> pages{
        page(kTableLeaf, {schemaRow(1, table, createTable, 2),
                          schemaRow(2, "sqlite_stat1", "CREATE TABLE sqlite_stat1(tbl,idx,stat)", 3)}, 0, true),
        page(kTableLeaf, {leafCell(1, row)})};
    appendTreeReachingOnePageAgain(pages, 3, levels, record({text(table), text(table), text("1")}));
    return databaseFile(pages);
}

} // namespace quarn::testing::sqlitepages
