#include "core/Models/ResultTableRow.h"

namespace quarn {

std::string ResultTableRow::cellValue(std::string_view columnTitle) const
{
    const auto cell = data_.find(columnTitle);
    return cell == data_.end() ? std::string() : cell->second;
}

} // namespace quarn

std::size_t std::hash<quarn::ResultTableRow>::operator()(const quarn::ResultTableRow& row) const noexcept
{
    const std::hash<std::string> hashText;
    std::size_t cells = 0;
    for (const auto& [title, text] : row.data())
        cells += hashText(title) * 31 + hashText(text); // a sum does not depend on the order
    return hashText(row.id()) ^ (cells + 0x9e3779b97f4a7c15ULL + (hashText(row.id()) << 6));
}
