#include "platform/plist/PropertyListValue.h"

#include "platform/plist/PropertyListShape.h"

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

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

// Calls visit with each key of the dictionary and its own entry (no copy), in order.
template <typename Visit>
void forEachEntry(plist_t dictionary, Visit&& visit)
{
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(dictionary, &iterator);
    const std::unique_ptr<void, decltype(&std::free)> iteratorOwner(iterator, &std::free);
    while (true) {
        char* key = nullptr;
        plist_t item = nullptr;
        plist_dict_next_item(dictionary, iterator, &key, &item);
        if (!key)
            return;
        const FreedText owner(key);
        visit(static_cast<const char*>(key), item);
    }
}

// libplist 2.2 keeps a date as a 64-bit float of seconds since 2001, but its
// date calls take and give 32-bit seconds (and drop the sign of a fraction when
// the whole seconds are 0), and its XML text has whole seconds cut toward 2001.
// A date therefore goes in and out of the library as a binary list of that one
// date, whose object holds the float itself: "bplist00", the date's marker and
// big-endian float, a one-byte offset table, and the trailer.
constexpr std::size_t kLoneDateOffset = 8;
constexpr unsigned char kDateMarker = 0x33;

plist_t dateNode(double secondsSinceReference)
{
    std::string bytes = "bplist00";
    bytes += static_cast<char>(kDateMarker);
    const auto bits = std::bit_cast<std::uint64_t>(secondsSinceReference);
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes += static_cast<char>((bits >> shift) & 0xff);
    const std::size_t tableStart = bytes.size();
    bytes += static_cast<char>(kLoneDateOffset);
    bytes.append(6, '\0');
    bytes += '\x01'; // offset size
    bytes += '\x01'; // reference size
    for (const std::uint64_t number : {std::uint64_t{1}, std::uint64_t{0}, std::uint64_t{tableStart}})
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += static_cast<char>((number >> shift) & 0xff);
    plist_t node = nullptr;
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &node);
    if (!node || plist_get_node_type(node) != PLIST_DATE)
        throw std::runtime_error("libplist did not read a date");
    return node;
}

double dateSeconds(plist_t node)
{
    const std::unique_ptr<void, decltype(&plist_free)> alone(plist_copy(node), &plist_free);
    char* bytes = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(alone.get(), &bytes, &length);
    const std::unique_ptr<char, decltype(&plist_to_bin_free)> owner(bytes, &plist_to_bin_free);
    if (!bytes || length < kLoneDateOffset + 9 || static_cast<unsigned char>(bytes[kLoneDateOffset]) != kDateMarker)
        throw std::runtime_error("libplist did not write a date");
    std::uint64_t bits = 0;
    for (std::size_t index = kLoneDateOffset + 1; index < kLoneDateOffset + 9; ++index)
        bits = bits << 8 | static_cast<unsigned char>(bytes[index]);
    return std::bit_cast<double>(bits);
}

// A date before 2001 with a fraction of a second, which libplist's XML text
// would put in the next second.
bool isCutUpward(plist_t node)
{
    if (plist_get_node_type(node) != PLIST_DATE)
        return false;
    const double seconds = dateSeconds(node);
    return seconds < 0 && std::floor(seconds) != seconds;
}

plist_t wholeSecondDate(plist_t node) { return dateNode(std::floor(dateSeconds(node))); }

bool holdsDateCutUpward(plist_t node)
{
    if (isCutUpward(node))
        return true;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        for (std::uint32_t index = 0; index < plist_array_get_size(node); ++index)
            if (holdsDateCutUpward(plist_array_get_item(node, index)))
                return true;
    } else if (plist_get_node_type(node) == PLIST_DICT) {
        bool holds = false;
        forEachEntry(node, [&](const char*, plist_t item) { holds = holds || holdsDateCutUpward(item); });
        return holds;
    }
    return false;
}

// Puts, in the container, each date before 2001 with a fraction at its whole second.
void wholeSecondsBefore2001(plist_t container)
{
    if (plist_get_node_type(container) == PLIST_ARRAY) {
        for (std::uint32_t index = 0; index < plist_array_get_size(container); ++index) {
            const plist_t item = plist_array_get_item(container, index);
            if (isCutUpward(item))
                plist_array_set_item(container, wholeSecondDate(item), index);
            else
                wholeSecondsBefore2001(item);
        }
    } else if (plist_get_node_type(container) == PLIST_DICT) {
        std::vector<std::string> keys;
        forEachEntry(container, [&](const char* key, plist_t item) {
            if (isCutUpward(item))
                keys.emplace_back(key);
            else
                wholeSecondsBefore2001(item);
        });
        for (const std::string& key : keys)
            plist_dict_set_item(container, key.c_str(), wholeSecondDate(plist_dict_get_item(container, key.c_str())));
    }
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
    return PropertyListValue(
        dateNode(static_cast<double>(seconds.count()) + static_cast<double>(micros.count()) / 1e6));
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
    const double sinceReference = dateSeconds(nodeOf(node_));
    if (!std::isfinite(sinceReference))
        return std::nullopt;
    // Date's own range, less a second for the fraction.
    constexpr std::int64_t earliest = std::chrono::ceil<std::chrono::seconds>(Date::min().time_since_epoch()).count() + 1;
    constexpr std::int64_t latest = std::chrono::floor<std::chrono::seconds>(Date::max().time_since_epoch()).count() - 1;
    const double whole = std::floor(sinceReference);
    const double sinceEpoch = whole + static_cast<double>(referenceDateOffset.count());
    if (sinceEpoch < static_cast<double>(earliest) || sinceEpoch > static_cast<double>(latest))
        return std::nullopt;
    // The nearest microsecond, kept inside the second that the date falls in.
    const auto micros = std::min<long long>(std::llround((sinceReference - whole) * 1e6), 999'999);
    return Date(std::chrono::seconds(static_cast<std::int64_t>(sinceEpoch)) + std::chrono::microseconds(micros));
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
    if (type() == Type::dictionary)
        forEachEntry(nodeOf(node_), [&](const char* key, plist_t) { keys.emplace_back(key); });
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
    // The XML text holds whole seconds; a date is written as the second it falls in.
    plist_t node = nodeOf(node_);
    const std::unique_ptr<void, decltype(&plist_free)> adjusted(
        holdsDateCutUpward(node) ? (isCutUpward(node) ? wholeSecondDate(node) : plist_copy(node)) : nullptr,
        &plist_free);
    if (adjusted) {
        wholeSecondsBefore2001(adjusted.get());
        node = adjusted.get();
    }
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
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
        forEachEntry(container, [&](const char* key, plist_t item) { object[key] = jsonOf(item, withoutJsonForm); });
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
