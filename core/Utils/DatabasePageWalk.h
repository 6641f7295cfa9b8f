#pragma once

#include "core/Utils/TextExtraction/RegularFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// The b-trees of an SQLite database file, walked page by page in the file
// itself, with no row read: every page that a tree's cells point at (child
// pages and the overflow pages of long values) is reached once in a sound
// file. A page reached a second time, held by two cells or by its own
// descendant, is where SQLite would read the same rows again for each way to
// it: a few pages give billions of rows, a loop gives rows without end.
//
// Each page is read at most once, so a walk costs at most the file's size,
// in memory a bit per page. A page that is not of a tree, or a reference to
// none of the file's pages, ends that branch: SQLite refuses to read there.
// A file that is not an SQLite database has no trees.
class DatabasePageWalk {
public:
    // Throws std::filesystem::filesystem_error when the file cannot be read.
    explicit DatabasePageWalk(const std::filesystem::path& file);

    // Walks every tree that SQLite reads of the database: the schema's, then
    // each one whose root page a row of the schema gives (schemaRoots()), the
    // statistics that SQLite loads with the schema among them. Gives the
    // first page reached a second time.
    std::optional<std::uint32_t> pageReachedTwiceInAnyTree();

    // Walks the tree whose root is `root` (1 is the schema's), and gives the
    // first page reached a second time since this object's first walk.
    std::optional<std::uint32_t> pageReachedTwice(std::uint32_t root);

    // The root pages that the rows of the schema give, as SQLite reads them
    // (an integer, or a text of decimal digits): found by the last walk of
    // page 1's tree.
    const std::vector<std::uint32_t>& schemaRoots() const { return schemaRoots_; }

private:
    // Marks `page` reached; true when it was reached before. A page the file
    // does not hold is never reached.
    bool reachedBefore(std::uint32_t page);
    bool holds(std::uint32_t page) const { return page >= 1 && page <= pageCount_; }
    // Up to `count` bytes of the page, fewer where the file ends.
    std::string read(std::uint32_t page, std::size_t count);
    // How many bytes of a payload of `payloadSize` its cell holds, the rest
    // in a chain of overflow pages.
    std::uint32_t localSize(std::uint32_t payloadSize, bool tableLeaf) const;
    // Walks the chain of overflow pages of a value whose cell begins its
    // payload at `payload` on the page just read.
    std::optional<std::uint32_t> overflowReachedTwice(std::size_t payload, std::uint32_t payloadSize, bool tableLeaf);
    // Notes the root page that the schema's row, whose cell begins its
    // payload at `payload` on the page just read, gives.
    void noteSchemaRoot(std::size_t payload, std::uint32_t payloadSize);

    std::filesystem::path path_;
    RegularFile file_;
    std::uint32_t pageSize_ = 0;
    std::uint32_t usableSize_ = 0; // without the bytes each page reserves
    std::uint32_t pageCount_ = 0;
    unsigned textEncoding_ = 1; // of the database's texts: 1 UTF-8, 2 UTF-16LE, 3 UTF-16BE
    std::vector<std::uint32_t> schemaRoots_;
    std::vector<bool> reached_;
    std::vector<std::uint32_t> pending_;
    std::string page_; // the page just read, padded with zeros as SQLite reads it
};

} // namespace quarn
