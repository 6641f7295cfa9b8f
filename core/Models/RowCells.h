#pragma once

// One row's cells as a case database gave them, kept compactly: the column names
// are shared by all rows of one result, and each row's values lie in one block
// of memory together with the text each cell shows.

#include "core/Extensions/StringExtensions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn {

// A row's cell texts, keyed by column title.
using RowData = std::map<std::string, std::string, std::less<>>;

// The column names of one result in name order, and the result column each is read from.
class ColumnIndex {
public:
    // `names` in the result's order; a name given twice keeps its first column.
    explicit ColumnIndex(const std::vector<std::string>& names);

    std::size_t size() const { return names_.size(); }
    const std::string& name(std::size_t position) const { return names_[position]; }
    // The result column that the cell at `position` comes from.
    std::size_t source(std::size_t position) const { return sources_[position]; }
    std::optional<std::size_t> position(std::string_view name) const;

private:
    std::vector<std::string> names_;
    std::vector<std::size_t> sources_;
};

// Where the rows of one result keep their cells: the column names, and blocks
// of memory that the rows' cells are laid out in one after the other, so a
// large result takes few allocations. It lives as long as any of its rows.
class RowStorage {
public:
    explicit RowStorage(ColumnIndex columns) : columns_(std::move(columns)) {}

    const ColumnIndex& columns() const { return columns_; }
    // `size` bytes of the current block, or of a new one when they do not fit.
    char* allocate(std::size_t size);

private:
    struct Free {
        void operator()(char* block) const;
    };

    ColumnIndex columns_;
    std::vector<std::unique_ptr<char, Free>> blocks_;
    char* next_ = nullptr;
    std::size_t left_ = 0;
    std::size_t allocated_ = 0;
};

// The cells of one row in name order: each cell's kind, value and shown text.
// Rows are immutable: a copy shares the cells.
class RowCells {
public:
    enum class Kind : std::uint8_t { null, integer, real, text, blob, hexBlob };

    RowCells() = default;
    // Text cells, one for each entry, in storage of their own.
    explicit RowCells(const RowData& texts);

    std::size_t size() const { return storage_ ? storage_->columns().size() : 0; }
    const std::string& name(std::size_t position) const { return storage_->columns().name(position); }
    std::optional<std::size_t> position(std::string_view name) const
    {
        return storage_ ? storage_->columns().position(name) : std::nullopt;
    }
    Kind kind(std::size_t position) const;
    // What the cell shows: a text as it is, a number in decimal (as
    // fromAnyDatabaseValue writes it), NULL as the empty text, a blob as its
    // bytes when they are UTF-8 and in hexadecimal otherwise.
    std::string_view text(std::size_t position) const;
    // The value as stored.
    DatabaseValue value(std::size_t position) const;

    // Makes the rows of one result in one storage, one cell after the other in the columns' order.
    class Builder {
    public:
        explicit Builder(ColumnIndex columns);

        const ColumnIndex& columns() const { return storage_->columns(); }
        void addNull();
        void addInteger(std::int64_t number);
        void addReal(double number);
        void addText(std::string_view text);
        void addBlob(std::string_view bytes);
        // The row of the cells added since the last one; every column must have had its cell.
        RowCells finish();

    private:
        void endCell(Kind kind);

        std::shared_ptr<RowStorage> storage_;
        // The row's ends and kinds as its block lays them out, and its bytes.
        std::vector<char> head_;
        std::size_t cell_ = 0;
        std::string bytes_;
    };

private:
    // A row's block: the end of each cell's bytes (32 bits each), each cell's
    // kind (8 bits each), then the bytes. A hexBlob's bytes are the blob's and
    // then their hexadecimal text, so a third of them is the blob.
    std::pair<std::size_t, std::size_t> range(std::size_t position) const;
    const char* bytes() const { return block_ + size() * (sizeof(std::uint32_t) + 1); }

    std::shared_ptr<const RowStorage> storage_;
    const char* block_ = nullptr;
};

// Walks a row's cells in name order, giving each as `Read` makes it of the
// row and the cell's position (a pair of the name and its text or value).
template <typename Pair, typename Read>
class RowCellIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Pair;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;
    struct Arrow {
        value_type pair;
        const value_type* operator->() const { return &pair; }
    };

    RowCellIterator() = default;
    RowCellIterator(const RowCells* cells, std::size_t position) : cells_(cells), position_(position) {}
    value_type operator*() const { return Read{}(*cells_, position_); }
    Arrow operator->() const { return {**this}; }
    RowCellIterator& operator++()
    {
        ++position_;
        return *this;
    }
    RowCellIterator operator++(int)
    {
        auto before = *this;
        ++position_;
        return before;
    }
    friend bool operator==(const RowCellIterator& a, const RowCellIterator& b) { return a.position_ == b.position_; }

private:
    const RowCells* cells_ = nullptr;
    std::size_t position_ = 0;
};

// The texts of a row's cells by column title, in title order. It holds the
// storage the cells lie in, so it and the texts it gives stay valid after the
// row is gone or given other cells; its iterators, like any container's, only
// while it lives.
class CellTexts {
public:
    using value_type = std::pair<std::string_view, std::string_view>;

    struct Read {
        value_type operator()(const RowCells& cells, std::size_t position) const
        {
            return {cells.name(position), cells.text(position)};
        }
    };
    using iterator = RowCellIterator<value_type, Read>;

    explicit CellTexts(RowCells cells) : cells_(std::move(cells)) {}

    iterator begin() const { return {&cells_, 0}; }
    iterator end() const { return {&cells_, cells_.size()}; }
    std::size_t size() const { return cells_.size(); }
    bool empty() const { return size() == 0; }
    iterator find(std::string_view title) const
    {
        const auto position = cells_.position(title);
        return position ? iterator(&cells_, *position) : end();
    }
    bool contains(std::string_view title) const { return cells_.position(title).has_value(); }
    // The text under `title`; throws std::out_of_range when the row has no such cell.
    std::string_view at(std::string_view title) const;
    RowData toRowData() const;

    friend bool operator==(const CellTexts& a, const CellTexts& b);
    friend bool operator==(const CellTexts& a, const RowData& b);

private:
    RowCells cells_;
};

} // namespace quarn
