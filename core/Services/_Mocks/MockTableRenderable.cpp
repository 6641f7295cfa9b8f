/*
 * Builds the sample table and answers cell lookups and hashing for its rows. The table's builder
 * turns parallel lists of headers and cell texts into rows keyed by column title, and a lookup
 * later finds a text by that same title.
 */
#include "core/Services/_Mocks/MockTableRenderable.h"

#include "core/Extensions/CollectionExtensions.h"
#include "core/Models/UUID.h"

#include <memory>

namespace quarn {

std::string MockTableRowRenderable::cellValue(std::string_view columnTitle) const
{
    const auto position = cells_.position(columnTitle);
    // An unknown title gives an empty string, which a caller cannot tell from a blank cell.
    return position ? std::string(cells_.text(*position)) : std::string();
}

const MockTableRenderable& MockTableRenderable::mock()
{
    // The lambda runs once, on the first call, and the language makes that initialisation
    // thread-safe; later calls return the same table with the same row ids.
    static const MockTableRenderable table = [] {
        const std::vector<std::string> headers{"FileName", "Size", "Type", "DateCreated", "Owner", "Path"};
        const std::vector<std::vector<std::string>> cells{
            {"Document.pdf", "1.2 MB", "PDF", "2025-08-01", "Alice", "/Users/alice/Documents/Document.pdf"},
            {"Image.png", "512 KB", "Image", "2025-07-28", "Bruno", "/Users/bruno/Pictures/Image.png"},
            {"Presentation.key", "3.5 MB", "Keynote", "2025-07-25", "Chiara", "/Users/chiara/Work/Presentation.key"},
            {"Script.sh", "2 KB", "Shell Script", "2025-07-15", "Dmitri", "/Users/dmitri/Projects/Script.sh"},
        };
        TableRows rows;
        for (const std::vector<std::string>& rowCells : cells) {
            RowData data;
            // Cells are paired with headers by position, so each row needs a cell for every
            // header: in the first row, index 1 pairs "Size" with "1.2 MB".
            for (std::size_t index = 0; index < headers.size(); ++index)
                data.emplace(headers[index], rowCells[index]);
            rows.push_back(std::make_shared<MockTableRowRenderable>(UUID().uuidString(), std::move(data)));
        }
        return MockTableRenderable(headers, std::move(rows));
    }();
    return table;
}

} // namespace quarn

std::size_t std::hash<quarn::MockTableRowRenderable>::operator()(const quarn::MockTableRowRenderable& row) const noexcept
{
    // Covers the id and the cells, the same parts operator== compares, because equal rows must
    // have equal hashes.
    std::size_t seed = std::hash<std::string>{}(row.id());
    for (const auto& [title, value] : row.data()) {
        quarn::hashCombine(seed, std::hash<std::string_view>{}(title));
        quarn::hashCombine(seed, std::hash<std::string_view>{}(value));
    }
    return seed;
}
