#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// A plugin profile: the plugins (artifact keys) that a companion parser is to run.
struct TemplateFileModel {
    std::int64_t formatVersion = 0;
    std::string leapp;
    std::vector<std::string> plugins;

    // {"format_version", "leapp", "plugins"}, all three always written.
    nlohmann::json toJSON() const;
    // All three members are required: "format_version" an integer, "leapp" a text
    // and "plugins" an array of texts; other members are ignored. Throws
    // nlohmann::json::exception otherwise.
    static TemplateFileModel fromJSON(const nlohmann::json& json);

    friend bool operator==(const TemplateFileModel&, const TemplateFileModel&) = default;
};

// The product of the family that uses the library.
enum class AppType { vesk, morv, tessel };

std::string_view rawValue(AppType type);
// Only the exact raw value ("QuarnVesk", "QuarnMorv", "QuarnTessel") gives a case.
std::optional<AppType> appTypeFromRawValue(std::string_view rawValue);

// Which rows of a result table are meant: all of them or the bookmarked ones.
enum class ItemSelectionType { all, bookmarked };

std::string_view rawValue(ItemSelectionType type);
// Only the exact raw value ("All items", "Bookmarked Items") gives a case.
std::optional<ItemSelectionType> itemSelectionTypeFromRawValue(std::string_view rawValue);

} // namespace quarn

namespace nlohmann {
template <>
struct adl_serializer<quarn::TemplateFileModel> {
    static quarn::TemplateFileModel from_json(const json& json) { return quarn::TemplateFileModel::fromJSON(json); }
    static void to_json(json& json, const quarn::TemplateFileModel& profile) { json = profile.toJSON(); }
};
} // namespace nlohmann
