/*
 * Packs the cells of a row into one block of bytes and reads them back as text or as typed values.
 * A ColumnIndex sorts the column names and drops repeats, and cells are stored in that sorted
 * order. The Builder collects one row's cells, then finish() copies them into memory of the
 * RowStorage that the rows from one builder share. A block holds the cells' end offsets, then one
 * kind byte per cell, then the cell bytes, so writer and readers must agree on this layout.
 */
#include "core/Models/RowCells.h"

#include <sys/mman.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>
#include <stdexcept>

namespace quarn {

// Sorts column numbers instead of the names, so sources_ can tell which original column feeds a
// position. Names "b", "a", "b" give names_ "a", "b" and sources_ 1, 0. The sort must be stable,
// or a later duplicate could come first and win.
ColumnIndex::ColumnIndex(const std::vector<std::string>& names)
{
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    for (const auto source : order) {
        if (!names_.empty() && names_.back() == names[source])
            continue; // the first column of a name keeps it
        names_.push_back(names[source]);
        sources_.push_back(source);
    }
}

std::optional<std::size_t> ColumnIndex::position(std::string_view name) const
{
    const auto found = std::lower_bound(names_.begin(), names_.end(), name,
                                        [](const std::string& a, std::string_view b) { return a < b; });
    if (found == names_.end() || *found != name)
        return std::nullopt;
    return static_cast<std::size_t>(found - names_.begin());
}

void RowStorage::Free::operator()(char* block) const { std::free(block); }

// Hands out the next bytes of the current block, without alignment. A request that does not fit
// starts a new block and leaves the old remainder unused. With 300 bytes allocated so far, a
// 100-byte request gets a block of 300. One above 2 MiB gets a block of exactly its size.
char* RowStorage::allocate(std::size_t size)
{
    if (size > left_) {
        // Blocks grow with the storage, so one row takes one small block and a
        // large result blocks of 2 MiB, which the kernel may back with one huge
        // page each instead of faulting in 512 small ones.
        constexpr std::size_t largest = 2 * 1024 * 1024;
        const std::size_t capacity = std::max(size, std::min(allocated_, largest));
        char* block = nullptr;
        if (capacity == largest) {
            block = static_cast<char*>(std::aligned_alloc(largest, largest));
            if (block)
                madvise(block, largest, MADV_HUGEPAGE);
        } else {
            block = static_cast<char*>(std::malloc(capacity));
        }
        if (!block)
            throw std::bad_alloc();
        blocks_.emplace_back(block);
        next_ = block;
        left_ = capacity;
        allocated_ += capacity;
    }
    char* const block = next_;
    next_ += size;
    left_ -= size;
    return block;
}

namespace {

ColumnIndex columnsOf(const RowData& texts)
{
    std::vector<std::string> names;
    names.reserve(texts.size());
    for (const auto& [title, text] : texts)
        names.push_back(title);
    return ColumnIndex(names);
}

} // namespace

// The map iterates by title, the same order ColumnIndex sorts into, so the texts can be added
// without looking up positions.
RowCells::RowCells(const RowData& texts)
{
    Builder builder(columnsOf(texts));
    for (const auto& [title, text] : texts)
        builder.addText(text);
    *this = builder.finish();
}

// A cell begins where the one before it ends, and the first begins at 0. With the texts "ab" and
// "c" the ends are 2 and 3, so position 1 gives {2, 3}. The offsets are copied with memcpy because
// a block may start at an unaligned address.
std::pair<std::size_t, std::size_t> RowCells::range(std::size_t position) const
{
    std::uint32_t ends[2] = {0, 0};
    if (position == 0)
        std::memcpy(&ends[1], block_, sizeof(std::uint32_t));
    else
        std::memcpy(ends, block_ + (position - 1) * sizeof(std::uint32_t), sizeof ends);
    return {ends[0], ends[1]};
}

RowCells::Kind RowCells::kind(std::size_t position) const
{
    return static_cast<Kind>(block_[size() * sizeof(std::uint32_t) + position]);
}

// A hexBlob cell holds its raw bytes followed by two hex digits for each, so the text starts after
// the first third: 4 raw bytes make a range of 12, and the text is the last 8.
std::string_view RowCells::text(std::size_t position) const
{
    auto [begin, end] = range(position);
    if (kind(position) == Kind::hexBlob)
        begin += (end - begin) / 3;
    return {bytes() + begin, end - begin};
}

DatabaseValue RowCells::value(std::size_t position) const
{
    const auto [begin, end] = range(position);
    const char* first = bytes() + begin;
    const char* last = bytes() + end;
    // The kind is what tells a null from an empty text, as both have an empty range.
    switch (kind(position)) {
    case Kind::null:
        return std::monostate{};
    case Kind::integer: {
        std::int64_t number = 0;
        std::from_chars(first, last, number);
        return number;
    }
    case Kind::real: {
        // "inf" and "-inf" are read as such; the written text reads back as the same double.
        double number = 0;
        std::from_chars(first, last, number);
        return number;
    }
    case Kind::text:
        return std::string(first, last);
    case Kind::blob:
        return std::vector<std::uint8_t>(first, last);
    case Kind::hexBlob:
        return std::vector<std::uint8_t>(first, first + (last - first) / 3);
    }
    return std::monostate{};
}

RowCells::Builder::Builder(ColumnIndex columns)
    : storage_(std::make_shared<RowStorage>(std::move(columns))),
      head_(storage_->columns().size() * (sizeof(std::uint32_t) + 1))
{
}

// Closes the cell whose bytes were just appended, so callers append first. The end offset is 32
// bits wide, hence the size check before the cast.
void RowCells::Builder::endCell(Kind kind)
{
    const std::size_t count = storage_->columns().size();
    if (cell_ == count)
        throw std::logic_error("a row has one cell for each column");
    if (bytes_.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("a row's cells exceed 4 GiB");
    const auto end = static_cast<std::uint32_t>(bytes_.size());
    std::memcpy(head_.data() + cell_ * sizeof end, &end, sizeof end);
    head_[count * sizeof end + cell_] = static_cast<char>(kind);
    ++cell_;
}

void RowCells::Builder::addNull() { endCell(Kind::null); }

void RowCells::Builder::addInteger(std::int64_t number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    bytes_.append(digits, end);
    endCell(Kind::integer);
}

void RowCells::Builder::addReal(double number)
{
    bytes_ += fromAnyDatabaseValue(number);
    endCell(Kind::real);
}

void RowCells::Builder::addText(std::string_view text)
{
    bytes_ += text;
    endCell(Kind::text);
}

void RowCells::Builder::addBlob(std::string_view bytes)
{
    bytes_ += bytes;
    // Bytes that are valid UTF-8 serve as both value and text and are stored once. Others also get
    // their hex form here, so that text() can return a view without converting.
    if (isValidUtf8(bytes)) {
        endCell(Kind::blob);
        return;
    }
    const auto& hex = fromAnyDatabaseValue(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    bytes_ += hex;
    endCell(Kind::hexBlob);
}

// The row shares ownership of the storage, so its block outlives the builder. A row without
// columns takes no memory. The builder is then ready for the next row; head_ needs no reset,
// because a row is accepted only after its cells have overwritten all the entries.
RowCells RowCells::Builder::finish()
{
    if (cell_ != storage_->columns().size())
        throw std::logic_error("a row needs one cell for each column");
    RowCells row;
    row.storage_ = storage_;
    if (cell_ > 0) {
        char* const block = storage_->allocate(head_.size() + bytes_.size());
        std::memcpy(block, head_.data(), head_.size());
        std::memcpy(block + head_.size(), bytes_.data(), bytes_.size());
        row.block_ = block;
    }
    bytes_.clear();
    cell_ = 0;
    return row;
}

std::string_view CellTexts::at(std::string_view title) const
{
    const auto position = cells_.position(title);
    if (!position)
        throw std::out_of_range("no cell \"" + std::string(title) + "\"");
    return cells_.text(*position);
}

// Cells come in title order, so the end is always the right hint for the insertion.
RowData CellTexts::toRowData() const
{
    RowData data;
    for (const auto& [title, text] : *this)
        data.emplace_hint(data.end(), title, text);
    return data;
}

// Compares titles and texts in sorted order, whatever the original column order. Kinds are not
// compared: an integer 1 equals the text "1", and a null equals an empty text.
bool operator==(const CellTexts& a, const CellTexts& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const CellTexts& a, const RowData& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& cell, const auto& entry) {
        return cell.first == entry.first && cell.second == entry.second;
    });
}

} // namespace quarn
