#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quarn {

// The examiner and agency settings of a workstation, as the configuration file
// stores them. Free texts: nothing is validated, an empty text is a value.
struct ConfigurationModel {
    std::string examinerName;
    std::string examinerPhone;
    std::string examinerEmail;
    std::string agencyName;
    std::string agencyAddress;
    std::string dateFormat;
    bool enableDebug = false;

    // The JSON keys, in member order; the names are the only ones the values are stored under.
    enum class CodingKeys { examinerName, examinerPhone, examinerEmail, agencyName, agencyAddress, dateFormat, enableDebug };
    static constexpr std::array allCodingKeys{CodingKeys::examinerName,  CodingKeys::examinerPhone,
                                              CodingKeys::examinerEmail, CodingKeys::agencyName,
                                              CodingKeys::agencyAddress, CodingKeys::dateFormat,
                                              CodingKeys::enableDebug};

    // All seven members, even empty texts.
    nlohmann::json toJSON() const;
    // All seven members are required, the texts as strings and "Enable Debug" as a
    // Boolean; other members are ignored. Throws nlohmann::json::exception naming
    // the missing or mistyped member.
    static ConfigurationModel fromJSON(const nlohmann::json& json);
};

// "Examiner Name" ... "Enable Debug".
std::string_view rawValue(ConfigurationModel::CodingKeys key);
// Only the exact key text (letter case and blanks included) gives a key.
std::optional<ConfigurationModel::CodingKeys> configurationCodingKeyFromRawValue(std::string_view text);

} // namespace quarn

namespace nlohmann {
template <>
struct adl_serializer<quarn::ConfigurationModel> {
    static quarn::ConfigurationModel from_json(const json& json) { return quarn::ConfigurationModel::fromJSON(json); }
    static void to_json(json& json, const quarn::ConfigurationModel& configuration) { json = configuration.toJSON(); }
};
} // namespace nlohmann
