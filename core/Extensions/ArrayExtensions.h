#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace quarn {

// Whether a column title names a date: its cleaned-up form (`cleanLowercased`)
// contains the cleaned-up form of one of `QuarnConstants::dateKeywords`.
bool isDateColumn(const std::string& title);
bool hasDateColumn(const std::vector<std::string>& titles);
// The date-column titles, unchanged and in order.
std::vector<std::string> dateColumns(const std::vector<std::string>& titles);

// Removes every copy of `element`, then inserts it at `index` of the shortened list
// (0 to its length).
template <typename Element>
void moveElement(std::vector<Element>& elements, const Element& element, std::size_t index)
{
    std::erase(elements, element);
    elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(index), element);
}

// Moves the first copy of `element`, if any, to `index` (0 to the length minus 1);
// later copies stay where they are.
template <typename Element>
void moveElementIfPresent(std::vector<Element>& elements, const Element& element, std::size_t index)
{
    const auto found = std::find(elements.begin(), elements.end(), element);
    if (found == elements.end() || static_cast<std::size_t>(found - elements.begin()) == index)
        return;
    Element moved = std::move(*found);
    elements.erase(found);
    elements.insert(elements.begin() + static_cast<std::ptrdiff_t>(index), std::move(moved));
}

// Consecutive chunks of `size` elements, the last one holding the rest; none for a size below 1.
template <typename Element>
std::vector<std::vector<Element>> chunked(const std::vector<Element>& elements, std::ptrdiff_t size)
{
    std::vector<std::vector<Element>> chunks;
    if (size < 1)
        return chunks;
    for (auto start = elements.begin(); start != elements.end();) {
        const auto end = start + std::min<std::ptrdiff_t>(size, elements.end() - start);
        chunks.emplace_back(start, end);
        start = end;
    }
    return chunks;
}

} // namespace quarn
