#include "platform/plist/PropertyListValue.h"

#include "platform/plist/PropertyListShape.h"

#include <plist/plist.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

using nlohmann::json;

namespace quarn::plist {
namespace {

// Property-list dates count from 1 January 2001, UTC.
constexpr std::chrono::seconds referenceDateOffset{978307200};

struct Freed {
    void operator()(char* text) const { std::free(text); }
};
using FreedText = std::unique_ptr<char, Freed>;

plist_t nodeOf(void* node) { return static_cast<plist_t>(node); }

// libplist keeps a date as a 64-bit float, but its date calls take and give
// 32-bit seconds, which wrap outside 1932-12-13T20:45:52Z to 2069-01-19T03:14:07Z.
// Beyond them a date goes through the library's own XML text of it, which it
// writes and reads with 64-bit seconds, to the second.
bool fitsDateCall(std::int64_t secondsSinceReference)
{
    return secondsSinceReference >= std::numeric_limits<std::int32_t>::min()
        && secondsSinceReference <= std::numeric_limits<std::int32_t>::max();
}

plist_t dateNodeFromXmlText(std::chrono::sys_seconds value)
{
    const auto day = std::chrono::floor<std::chrono::days>(value);
    const std::chrono::year_month_day date(day);
    const std::chrono::hh_mm_ss time(value - day);
    char buffer[96];
    const int length = std::snprintf(buffer, sizeof buffer,
                                     "<plist version=\"1.0\"><date>%04d-%02u-%02uT%02d:%02d:%02lldZ</date></plist>",
                                     static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                                     static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                                     static_cast<int>(time.minutes().count()),
                                     static_cast<long long>(time.seconds().count()));
    const std::string text(buffer, static_cast<std::size_t>(length));
    plist_t node = nullptr;
    plist_from_xml(text.data(), static_cast<std::uint32_t>(text.size()), &node);
    if (!node || plist_get_node_type(node) != PLIST_DATE)
        throw std::runtime_error("libplist did not read the date " + text);
    return node;
}

// The date's whole seconds since 1970, cut toward 1 January 2001 as the
// library's XML text has them; nothing when they are not a date in the calendar.
std::optional<std::int64_t> dateSecondsFromXmlText(plist_t node)
{
    const std::unique_ptr<void, decltype(&plist_free)> alone(plist_copy(node), &plist_free);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(alone.get(), &xml, &length);
    const FreedText owner(xml);
    const std::string_view text(xml ? xml : "", xml ? length : 0);
    const std::size_t start = text.find("<date>");
    if (start == std::string_view::npos)
        return std::nullopt;
    long long year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char zone = 0;
    if (std::sscanf(text.data() + start + 6, "%lld-%u-%uT%u:%u:%u%c", &year, &month, &day, &hour, &minute, &second,
                    &zone) != 7
        || zone != 'Z' || year < -32767 || year > 32767 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(year)), std::chrono::month(month),
                                           std::chrono::day(day)};
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date).time_since_epoch() / std::chrono::days(1) * 86400LL + hour * 3600LL
        + minute * 60LL + second;
}

} // namespace

std::optional<PropertyListValue> PropertyListValue::parse(std::string_view bytes, std::string* refusal)
{
    switch (propertyListShape(bytes, deepestNesting)) {
    case PropertyListShape::readable:
        break;
    case PropertyListShape::unreadable:
        return std::nullopt;
    case PropertyListShape::tooDeep:
        if (refusal)
            *refusal = "its arrays and dictionaries nest deeper than " + std::to_string(deepestNesting) + " levels";
        return std::nullopt;
    case PropertyListShape::tooLarge:
        if (refusal)
            *refusal = "its objects refer to each other so often that it would hold more values than it has bytes";
        return std::nullopt;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    return PropertyListValue(root);
}

PropertyListValue PropertyListValue::dictionary() { return PropertyListValue(plist_new_dict()); }
PropertyListValue PropertyListValue::array() { return PropertyListValue(plist_new_array()); }
PropertyListValue PropertyListValue::boolean(bool value) { return PropertyListValue(plist_new_bool(value ? 1 : 0)); }
PropertyListValue PropertyListValue::integer(std::int64_t value)
{
    return PropertyListValue(plist_new_uint(static_cast<std::uint64_t>(value)));
}
PropertyListValue PropertyListValue::unsignedInteger(std::uint64_t value)
{
    return PropertyListValue(plist_new_uint(value));
}
PropertyListValue PropertyListValue::real(double value) { return PropertyListValue(plist_new_real(value)); }
PropertyListValue PropertyListValue::string(std::string_view value)
{
    return PropertyListValue(plist_new_string(std::string(value).c_str()));
}
PropertyListValue PropertyListValue::date(Date value)
{
    // In microseconds before the subtraction: in a Date's nanoseconds it overflows near 1677.
    const auto sinceReference =
        std::chrono::floor<std::chrono::microseconds>(value.time_since_epoch()) - referenceDateOffset;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceReference);
    const auto micros = sinceReference - seconds;
    if (!fitsDateCall(seconds.count()))
        return PropertyListValue(dateNodeFromXmlText(std::chrono::floor<std::chrono::seconds>(value)));
    return PropertyListValue(
        plist_new_date(static_cast<std::int32_t>(seconds.count()), static_cast<std::int32_t>(micros.count())));
}
PropertyListValue PropertyListValue::data(std::string_view bytes)
{
    return PropertyListValue(plist_new_data(bytes.data(), bytes.size()));
}

PropertyListValue::PropertyListValue(const PropertyListValue& other) : node_(plist_copy(nodeOf(other.node_))) {}

PropertyListValue& PropertyListValue::operator=(const PropertyListValue& other)
{
    if (this != &other) {
        PropertyListValue copy(other);
        std::swap(node_, copy.node_);
    }
    return *this;
}

PropertyListValue::PropertyListValue(PropertyListValue&& other) noexcept
    : node_(std::exchange(other.node_, nullptr))
{
}

PropertyListValue& PropertyListValue::operator=(PropertyListValue&& other) noexcept
{
    std::swap(node_, other.node_);
    return *this;
}

PropertyListValue::~PropertyListValue()
{
    if (node_)
        plist_free(nodeOf(node_));
}

PropertyListValue::Type PropertyListValue::type() const
{
    switch (plist_get_node_type(nodeOf(node_))) {
    case PLIST_BOOLEAN:
        return Type::boolean;
    case PLIST_UINT:
        return Type::integer;
    case PLIST_REAL:
        return Type::real;
    case PLIST_STRING:
        return Type::string;
    case PLIST_DATE:
        return Type::date;
    case PLIST_DATA:
        return Type::data;
    case PLIST_ARRAY:
        return Type::array;
    case PLIST_DICT:
        return Type::dictionary;
    default:
        return Type::other;
    }
}

std::optional<bool> PropertyListValue::asBoolean() const
{
    if (type() == Type::boolean) {
        std::uint8_t flag = 0;
        plist_get_bool_val(nodeOf(node_), &flag);
        return flag != 0;
    }
    if (type() == Type::integer || type() == Type::real)
        return *asReal() != 0;
    return std::nullopt;
}

std::optional<std::int64_t> PropertyListValue::asInteger() const
{
    if (const auto number = asUnsignedInteger())
        return static_cast<std::int64_t>(*number);
    return std::nullopt;
}

std::optional<std::uint64_t> PropertyListValue::asUnsignedInteger() const
{
    if (type() == Type::integer) {
        std::uint64_t number = 0;
        plist_get_uint_val(nodeOf(node_), &number);
        return number;
    }
    if (type() == Type::real) {
        double number = 0;
        plist_get_real_val(nodeOf(node_), &number);
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(number));
    }
    if (type() == Type::boolean)
        return *asBoolean() ? 1 : 0;
    return std::nullopt;
}

std::optional<double> PropertyListValue::asReal() const
{
    if (type() == Type::real) {
        double number = 0;
        plist_get_real_val(nodeOf(node_), &number);
        return number;
    }
    if (type() == Type::integer)
        return static_cast<double>(*asInteger());
    if (type() == Type::boolean)
        return *asBoolean() ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<std::string> PropertyListValue::asString() const
{
    if (type() != Type::string)
        return std::nullopt;
    char* text = nullptr;
    plist_get_string_val(nodeOf(node_), &text);
    const FreedText owner(text);
    return std::string(text ? text : "");
}

std::optional<PropertyListValue::Date> PropertyListValue::asDate() const
{
    if (type() != Type::date)
        return std::nullopt;
    const std::optional<std::int64_t> sinceEpoch = dateSecondsFromXmlText(nodeOf(node_));
    // Date's own range, less a second for the fraction.
    constexpr std::int64_t earliest = std::chrono::ceil<std::chrono::seconds>(Date::min().time_since_epoch()).count() + 1;
    constexpr std::int64_t latest = std::chrono::floor<std::chrono::seconds>(Date::max().time_since_epoch()).count() - 1;
    if (!sinceEpoch || *sinceEpoch < earliest || *sinceEpoch > latest)
        return std::nullopt;
    const std::chrono::seconds whole(*sinceEpoch - referenceDateOffset.count());
    std::int32_t seconds = 0;
    std::int32_t micros = 0;
    plist_get_date_val(nodeOf(node_), &seconds, &micros);
    // Both cut toward the reference date; the library gives the fraction's
    // size only, and only where its 32-bit seconds hold the date.
    std::chrono::microseconds fraction(0);
    if (fitsDateCall(whole.count()) && seconds == whole.count())
        fraction = std::chrono::microseconds(whole.count() < 0 ? -micros : micros);
    return Date(referenceDateOffset + whole + fraction);
}

std::optional<std::string> PropertyListValue::asData() const
{
    if (type() != Type::data)
        return std::nullopt;
    char* bytes = nullptr;
    std::uint64_t length = 0;
    plist_get_data_val(nodeOf(node_), &bytes, &length);
    const FreedText owner(bytes);
    return std::string(bytes ? bytes : "", bytes ? length : 0);
}

std::vector<std::string> PropertyListValue::keys() const
{
    std::vector<std::string> keys;
    if (type() != Type::dictionary)
        return keys;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(nodeOf(node_), &iterator);
    while (true) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(nodeOf(node_), iterator, &key, &item);
        if (!key)
            break;
        const FreedText owner(key);
        keys.emplace_back(key);
    }
    std::free(iterator);
    return keys;
}

bool PropertyListValue::contains(std::string_view key) const
{
    return type() == Type::dictionary && plist_dict_get_item(nodeOf(node_), std::string(key).c_str());
}

std::optional<PropertyListValue> PropertyListValue::item(std::string_view key) const
{
    if (type() != Type::dictionary)
        return std::nullopt;
    const plist_t found = plist_dict_get_item(nodeOf(node_), std::string(key).c_str());
    if (!found)
        return std::nullopt;
    return PropertyListValue(plist_copy(found));
}

void PropertyListValue::set(std::string_view key, const PropertyListValue& value)
{
    if (type() != Type::dictionary)
        throw std::logic_error("a property-list entry set on a value that is not a dictionary");
    plist_dict_set_item(nodeOf(node_), std::string(key).c_str(), plist_copy(nodeOf(value.node_)));
}

void PropertyListValue::remove(std::string_view key)
{
    if (contains(key))
        plist_dict_remove_item(nodeOf(node_), std::string(key).c_str());
}

std::vector<PropertyListValue> PropertyListValue::elements() const
{
    std::vector<PropertyListValue> elements;
    if (type() != Type::array)
        return elements;
    for (std::uint32_t index = 0; index < plist_array_get_size(nodeOf(node_)); ++index)
        elements.push_back(PropertyListValue(plist_copy(plist_array_get_item(nodeOf(node_), index))));
    return elements;
}

void PropertyListValue::append(const PropertyListValue& value)
{
    if (type() != Type::array)
        throw std::logic_error("a property-list element appended to a value that is not an array");
    plist_array_append_item(nodeOf(node_), plist_copy(nodeOf(value.node_)));
}

std::string PropertyListValue::toXml() const
{
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(nodeOf(node_), &xml, &length);
    if (!xml)
        throw std::runtime_error("The property list could not be written as XML.");
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

std::string PropertyListValue::toBinary() const
{
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(nodeOf(node_), &bytes, &length);
    if (!bytes)
        throw std::runtime_error("The property list could not be written in binary form.");
    std::string data(bytes, length);
    plist_to_bin_free(bytes);
    return data;
}

PropertyListValue PropertyListValue::fromJson(const json& value)
{
    switch (value.type()) {
    case json::value_t::object: {
        PropertyListValue dictionary = PropertyListValue::dictionary();
        for (const auto& [key, item] : value.items())
            dictionary.set(key, fromJson(item));
        return dictionary;
    }
    case json::value_t::array: {
        PropertyListValue array = PropertyListValue::array();
        for (const auto& item : value)
            array.append(fromJson(item));
        return array;
    }
    case json::value_t::boolean:
        return boolean(value.get<bool>());
    case json::value_t::number_unsigned:
        return unsignedInteger(value.get<std::uint64_t>());
    case json::value_t::number_integer:
        return integer(value.get<std::int64_t>());
    case json::value_t::number_float:
        return real(value.get<double>());
    case json::value_t::string:
        return string(value.get<std::string>());
    default:
        return string("");
    }
}

json PropertyListValue::toJson(const JsonOfValue& withoutJsonForm) const { return jsonOf(node_, withoutJsonForm); }

// Containers are walked in place: copying each level's subtree again would
// take time and memory that grow with the square of the depth.
json PropertyListValue::jsonOf(void* node, const JsonOfValue& withoutJsonForm)
{
    const plist_t container = nodeOf(node);
    switch (plist_get_node_type(container)) {
    case PLIST_DICT: {
        json object = json::object();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(container, &iterator);
        const std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
        while (true) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(container, iterator, &key, &item);
            if (!key)
                break;
            const FreedText owner(key);
            object[key] = jsonOf(item, withoutJsonForm);
        }
        return object;
    }
    case PLIST_ARRAY: {
        json array = json::array();
        const std::uint32_t size = plist_array_get_size(container);
        for (std::uint32_t index = 0; index < size; ++index)
            array.push_back(jsonOf(plist_array_get_item(container, index), withoutJsonForm));
        return array;
    }
    default:
        break;
    }
    const PropertyListValue leaf(plist_copy(container));
    switch (leaf.type()) {
    case Type::boolean:
        return *leaf.asBoolean();
    case Type::integer:
        if (const std::int64_t number = *leaf.asInteger(); number < 0)
            return number;
        return *leaf.asUnsignedInteger();
    case Type::real:
        return *leaf.asReal();
    case Type::string:
        return *leaf.asString();
    case Type::date:
    case Type::data:
        if (withoutJsonForm)
            return withoutJsonForm(leaf);
        return nullptr;
    case Type::array:
    case Type::dictionary:
    case Type::other:
        break;
    }
    return nullptr;
}

std::string toXmlPlist(const json& value)
{
    return PropertyListValue::fromJson(value).toXml();
}

std::optional<json> fromPlist(std::string_view bytes)
{
    const auto value = PropertyListValue::parse(bytes);
    if (!value)
        return std::nullopt;
    return value->toJson();
}

} // namespace quarn::plist
