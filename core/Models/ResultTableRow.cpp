/*
 * Turns fetched database rows into result table rows, looks up their cell texts by title, and
 * hashes a row from its id and cells.
 */
#include "core/Models/ResultTableRow.h"

#include "core/Services/DatabaseService/CaseDatabaseSchema.h"

namespace quarn {

// The id is read before the cells are moved out: id_ is declared before cells_, so it is
// initialised first. Swapping the two declarations would read a moved-from row.
ResultTableRow::ResultTableRow(DatabaseRow row)
    : id_(CellTexts(row.cells()).at(CaseColumnKeys::recordNoKey)), cells_(std::move(row).cells())
{
}

std::string ResultTableRow::cellValue(std::string_view columnTitle) const
{
    const auto position = cells_.position(columnTitle);
    return position ? std::string(cells_.text(*position)) : std::string();
}

TableRows resultTableRows(std::vector<DatabaseRow> rows)
{
    TableRows result;
    result.reserve(rows.size());
    for (auto& row : rows)
        result.push_back(std::make_shared<const ResultTableRow>(std::move(row)));
    return result;
}

} // namespace quarn

std::size_t std::hash<quarn::ResultTableRow>::operator()(const quarn::ResultTableRow& row) const noexcept
{
    const std::hash<std::string_view> hashText;
    std::size_t cells = 0;
    // The factor 31 makes a title and text that trade places hash differently.
    for (const auto& [title, text] : row.data())
        cells += hashText(title) * 31 + hashText(text); // a sum does not depend on the order
    return hashText(row.id()) ^ (cells + 0x9e3779b97f4a7c15ULL + (hashText(row.id()) << 6));
}
