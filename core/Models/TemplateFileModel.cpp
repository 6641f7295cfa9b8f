/*
 * Converts a plugin profile to and from a JSON object, and maps two enums to and from the fixed
 * texts that stand for them. Each reverse lookup lists its candidate cases by hand, so a new enum
 * case has to be added both to its switch and to that list.
 */
#include "core/Models/TemplateFileModel.h"

#include "core/Extensions/RawValue.h"
#include "core/Models/JSONCoding.h"

#include <array>

namespace quarn {
using nlohmann::json;

json TemplateFileModel::toJSON() const
{
    return {{"format_version", formatVersion}, {"leapp", leapp}, {"plugins", plugins}};
}

TemplateFileModel TemplateFileModel::fromJSON(const json& object)
{
    using namespace json_coding;
    return {required<std::int64_t>(object, "format_version"), required<std::string>(object, "leapp"),
            required<std::vector<std::string>>(object, "plugins")};
}

std::string_view rawValue(AppType type)
{
    switch (type) {
    case AppType::vesk:
        return "QuarnVesk";
    case AppType::morv:
        return "QuarnMorv";
    case AppType::tessel:
        return "QuarnTessel";
    }
    // Reached only by a value cast from outside the enum's cases, which gets the empty text.
    return {};
}

std::optional<AppType> appTypeFromRawValue(std::string_view text)
{
    return caseWithRawValue(std::array{AppType::vesk, AppType::morv, AppType::tessel}, text);
}

std::string_view rawValue(ItemSelectionType type)
{
    switch (type) {
    case ItemSelectionType::all:
        return "All items";
    case ItemSelectionType::bookmarked:
        return "Bookmarked Items";
    }
    return {};
}

std::optional<ItemSelectionType> itemSelectionTypeFromRawValue(std::string_view text)
{
    return caseWithRawValue(std::array{ItemSelectionType::all, ItemSelectionType::bookmarked}, text);
}

} // namespace quarn
