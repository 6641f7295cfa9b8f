#include "core/Models/TemplateFileModel.h"

#include "core/Extensions/RawValue.h"

#include <array>
#include <limits>

namespace quarn {
namespace {

using nlohmann::json;

// The integer member; unlike get<std::int64_t>(), a fraction, a boolean or a
// number beyond the signed range is refused rather than converted.
std::int64_t requireInteger(const json& object, const char* key)
{
    const json& value = object.at(key);
    const bool fits = value.is_number_integer() &&
                      (!value.is_number_unsigned() ||
                       value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!fits)
        throw json::type_error::create(302, std::string("\"") + key + "\" must be a signed integer, but is " +
                                                value.dump(),
                                       &value);
    return value.get<std::int64_t>();
}

} // namespace

json TemplateFileModel::toJSON() const
{
    return {{"format_version", formatVersion}, {"leapp", leapp}, {"plugins", plugins}};
}

TemplateFileModel TemplateFileModel::fromJSON(const json& object)
{
    return {requireInteger(object, "format_version"), object.at("leapp").get<std::string>(),
            object.at("plugins").get<std::vector<std::string>>()};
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
