/*
 * Converts the settings record to and from a JSON object. Both directions take their key texts
 * from one switch, so a text changed there changes what is written and what is accepted together,
 * and JSON stored under the former text no longer decodes. A new setting needs its enumerator, its
 * place in allCodingKeys, a case in the switch and a line in both conversions.
 */
#include "core/Models/ConfigurationModel.h"

#include "core/Extensions/RawValue.h"
#include "core/Models/JSONCoding.h"

namespace quarn {

using Key = ConfigurationModel::CodingKeys;

std::string_view rawValue(Key key)
{
    switch (key) {
    case Key::examinerName:
        return "Examiner Name";
    case Key::examinerPhone:
        return "Examiner Phone";
    case Key::examinerEmail:
        return "Examiner Email";
    case Key::agencyName:
        return "Agency Name";
    case Key::agencyAddress:
        return "Agency Address";
    case Key::dateFormat:
        return "Date Format";
    case Key::enableDebug:
        return "Enable Debug";
    }
    return {};
}

std::optional<Key> configurationCodingKeyFromRawValue(std::string_view text)
{
    return caseWithRawValue(ConfigurationModel::allCodingKeys, text);
}

nlohmann::json ConfigurationModel::toJSON() const
{
    using namespace json_coding;
    json object = json::object();
    put(object, rawValue(Key::examinerName), examinerName);
    put(object, rawValue(Key::examinerPhone), examinerPhone);
    put(object, rawValue(Key::examinerEmail), examinerEmail);
    put(object, rawValue(Key::agencyName), agencyName);
    put(object, rawValue(Key::agencyAddress), agencyAddress);
    put(object, rawValue(Key::dateFormat), dateFormat);
    put(object, rawValue(Key::enableDebug), enableDebug);
    return object;
}

ConfigurationModel ConfigurationModel::fromJSON(const nlohmann::json& object)
{
    using namespace json_coding;
    // The braces fill the struct by position, so this order has to follow the member order. Six of
    // the seven values are strings, and two swapped lines would still compile and exchange their
    // values.
    return {required<std::string>(object, rawValue(Key::examinerName)),
            required<std::string>(object, rawValue(Key::examinerPhone)),
            required<std::string>(object, rawValue(Key::examinerEmail)),
            required<std::string>(object, rawValue(Key::agencyName)),
            required<std::string>(object, rawValue(Key::agencyAddress)),
            required<std::string>(object, rawValue(Key::dateFormat)),
            required<bool>(object, rawValue(Key::enableDebug))};
}

} // namespace quarn
