#include "platform/plist/PropertyListValue.h"

#include "platform/plist/PropertyListBuilder.h"
#include "platform/plist/PropertyListEncoding.h"
#include "platform/plist/PropertyListShape.h"
#include "platform/plist/PropertyListText.h"
#include "platform/plist/PropertyListTree.h"
#include "platform/plist/PropertyListXmlShape.h"

#include <plist/plist.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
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

// libplist 2.2 keeps a date as a 64-bit float of seconds since 2001, but its
// date calls take and give 32-bit seconds (and drop the sign of a fraction when
// the whole seconds are 0), and its XML text has whole seconds cut toward 2001.
// It keeps an integer as 64 bits and the width to write it in: 16 bytes, the
// binary form's unsigned integer, for a number from 2^63 read as one, which
// its calls do not tell. A date and such an integer therefore go into the
// library as a binary list of that one object (PropertyListBuilder), and come
// out of it as one (dateSecondsOf, isWideUnsigned).
plist_t loneValue(const std::function<void(PropertyListBuilder&)>& add)
{
    PropertyListBuilder builder;
    add(builder);
    return builder.build();
}

plist_t dateNode(double secondsSinceReference)
{
    return loneValue([&](PropertyListBuilder& builder) { builder.date(secondsSinceReference); });
}

using OwnedNode = std::unique_ptr<void, decltype(&plist_free)>;

// A date before 2001 with a fraction of a second, which libplist's XML text
// would put in the next second.
bool isCutUpward(double secondsSinceReference)
{
    return secondsSinceReference < 0 && std::floor(secondsSinceReference) != secondsSinceReference;
}

bool holdsDateCutUpward(plist_t node)
{
    if (plist_get_node_type(node) == PLIST_DATE && isCutUpward(dateSecondsOf(node)))
        return true;
    Children children(node);
    while (const plist_t child = children.next())
        if (holdsDateCutUpward(child))
            return true;
    return false;
}

// libplist writes a year before 1000 with fewer digits, as in
// "1-01-01T00:00:00Z" for the platform's distant past, which is no date of
// the XML form; the platform's writer fills it to four.
std::string withFourDigitYears(std::string xml)
{
    constexpr std::string_view dateTag = "<date>";
    std::string filled;
    std::size_t copied = 0;
    for (std::size_t tag = xml.find(dateTag); tag != std::string::npos; tag = xml.find(dateTag, tag + 1)) {
        const std::size_t year = tag + dateTag.size();
        const std::size_t digits = std::min(xml.find_first_not_of("0123456789", year), xml.size()) - year;
        if (digits == 0 || digits >= 4 || year + digits == xml.size() || xml[year + digits] != '-')
            continue;
        filled.append(xml, copied, year - copied).append(4 - digits, '0');
        copied = year;
    }
    if (copied == 0)
        return xml;
    return filled.append(xml, copied);
}

} // namespace

// Lends a node of another value's tree for the length of a call, as a value
// that does not free it.
struct PropertyListValue::Lent {
    explicit Lent(void* node) : value(node) {}
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    ~Lent() { value.node_ = nullptr; }

    PropertyListValue value;
};

std::optional<PropertyListValue> PropertyListValue::parse(std::string_view bytes, std::string* refusal)
{
    const auto refuse = [&](std::string reason) -> std::optional<PropertyListValue> {
        if (refusal)
            *refusal = std::move(reason);
        return std::nullopt;
    };
    const std::string tooDeep =
        "its arrays and dictionaries nest deeper than " + std::to_string(deepestNesting) + " levels";
    // Bytes that libplist reads as neither XML nor binary may be a list in
    // the text form. Those it takes for one of its forms (binary from
    // "bplist", XML from a '<' after white space) were meant as that form:
    // only a whole list in the text form counts then (`<0fbd>` is one).
    const auto textForm = [&](bool meantAsText) -> std::optional<PropertyListValue> {
        TextFormList list = readTextForm(bytes, deepestNesting, mostValuesIn(bytes.size()));
        switch (list.outcome) {
        case TextFormList::Outcome::read:
            return PropertyListValue(list.root);
        case TextFormList::Outcome::notTextForm:
            break;
        case TextFormList::Outcome::tooDeep:
            return meantAsText ? refuse(tooDeep) : std::nullopt;
        case TextFormList::Outcome::refused:
            return meantAsText ? refuse(std::move(list.refusal)) : std::nullopt;
        }
        return std::nullopt;
    };
    // A byte-order mark begins XML or the text form. An XML list in UTF-8 or
    // UTF-16 is read as the same list in UTF-8, as the platform reads it; no
    // list is read in UTF-32.
    const MarkedEncoding* encoding = markedEncoding(bytes);
    const bool utf16 = encoding && encoding->kind == MarkedEncoding::Kind::utf16;
    const std::string marked = encoding ? "its text is " + std::string(encoding->name) : std::string();
    std::string_view text = bytes;
    std::string converted;
    if (encoding && encoding->kind == MarkedEncoding::Kind::utf32)
        return refuse(marked + ", in which no property list is read");
    if (utf16) {
        std::string problem;
        std::optional<std::string> utf8 = utf8AfterMark(bytes, *encoding, problem);
        if (!utf8)
            return refuse(marked + ", but " + problem);
        converted = std::move(*utf8);
        text = converted;
    } else if (encoding) {
        text.remove_prefix(encoding->mark.size());
    }
    const std::size_t firstMarkup = text.find_first_not_of(" \t\r\n");
    const bool markup = firstMarkup != std::string_view::npos && text[firstMarkup] == '<';
    if (!markup && !bytes.starts_with("bplist"))
        return textForm(true);
    // libplist's own choice of form: binary from "bplist00", XML otherwise.
    const bool binary = bytes.starts_with("bplist00");
    plist_t root = nullptr;
    PropertyListShape shape = PropertyListShape::unreadable;
    if (binary) {
        shape = binaryPropertyListShape(bytes, deepestNesting);
    } else {
        const XmlPropertyList xml = readXmlPropertyList(text, deepestNesting);
        shape = xml.shape;
        root = xml.root;
    }
    switch (shape) {
    case PropertyListShape::readable:
        break;
    case PropertyListShape::unreadable:
        // Markup that is no XML list may still be one in the text form, which is read in UTF-8 only.
        return utf16 ? refuse(marked + " and begins as XML, but is no XML property list") : textForm(false);
    case PropertyListShape::tooDeep:
        return refuse(tooDeep);
    case PropertyListShape::tooLarge:
        return refuse("its objects refer to each other so often that it would hold more than "
                      + std::to_string(mostValuesIn(bytes.size())) + " values");
    case PropertyListShape::tooManyBytes:
        return refuse("its objects refer to each other so often that its strings and data would take more than "
                      + std::to_string(mostBytesIn(bytes.size())) + " bytes");
    case PropertyListShape::internalSubset:
        return refuse("its DOCTYPE has an internal subset, which no property list has");
    case PropertyListShape::integerOutOfRange:
        return refuse("it holds an integer below -9223372036854775808 or above 18446744073709551615");
    case PropertyListShape::malformedInteger:
        return refuse("it holds an <integer> that is not an optional sign and decimal digits, or 0x and "
                      "hexadecimal digits");
    case PropertyListShape::malformedReal:
        return refuse("it holds a <real> that is not a decimal number, nan or infinity");
    case PropertyListShape::malformedDate:
        return refuse("it holds a <date> that is not a date of the form YYYY-MM-DDTHH:MM:SSZ");
    case PropertyListShape::holdsNul:
        return refuse(std::string(kHoldsNulRefusal));
    case PropertyListShape::halfPair:
        return refuse("one of its strings or keys holds half a UTF-16 pair without the other half");
    case PropertyListShape::notUtf8:
        return refuse("one of its strings or keys is not UTF-8");
    case PropertyListShape::notAscii:
        return refuse("one of its ASCII strings or keys holds a byte above 0x7F, which is no ASCII");
    }
    if (!binary)
        return PropertyListValue(root);
    plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root)
        return textForm(false);
    // The scan and libplist's reader are two readings of the bytes: the tree
    // read is held to the limit as well.
    if (nestingOf(root) > deepestNesting) {
        freeTree(root, deepestNesting);
        return refuse(tooDeep);
    }
    if (mayRepeatAKey(root)) {
        const plist_t eachKeyOnce = copyTree(root);
        plist_free(root);
        root = eachKeyOnce;
    }
    return PropertyListValue(root);
}

PropertyListValue PropertyListValue::dictionary() { return PropertyListValue(plist_new_dict()); }
PropertyListValue PropertyListValue::dictionary(const std::vector<std::pair<std::string, PropertyListValue>>& entries)
{
    PropertyListBuilder builder;
    builder.beginDictionary(entries.size());
    for (const auto& [key, value] : entries) {
        builder.key(key);
        appendCopy(builder, nodeOf(value.node_));
    }
    builder.end();
    return PropertyListValue(builder.build());
}
PropertyListValue PropertyListValue::array() { return PropertyListValue(plist_new_array()); }
PropertyListValue PropertyListValue::boolean(bool value) { return PropertyListValue(plist_new_bool(value ? 1 : 0)); }
PropertyListValue PropertyListValue::integer(std::int64_t value)
{
    return PropertyListValue(plist_new_uint(static_cast<std::uint64_t>(value)));
}
PropertyListValue PropertyListValue::unsignedInteger(std::uint64_t value)
{
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return PropertyListValue(loneValue([&](PropertyListBuilder& builder) { builder.integer(value, true); }));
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
    case PLIST_UID:
        return Type::uid;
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
        // Toward zero as the platform's processor converts, where a C++ cast is
        // undefined: NaN as 0, beyond the signed range at its ends.
        constexpr double beyondLargest = 0x1p63;
        if (std::isnan(number))
            return 0;
        if (number >= beyondLargest)
            return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (number <= -beyondLargest)
            return static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::min());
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
    // Its whole length: libplist's copy of a string aborts where it holds a NUL.
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(nodeOf(node_), &length);
    return std::string(text ? text : "", text ? length : 0);
}

std::optional<PropertyListValue::Date> PropertyListValue::asDate() const
{
    if (type() != Type::date)
        return std::nullopt;
    const double sinceReference = dateSecondsOf(nodeOf(node_));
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
    if (type() != Type::dictionary)
        return keys;
    Children entries(nodeOf(node_));
    std::string key;
    while (entries.next(&key))
        keys.push_back(key);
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

void PropertyListValue::forEachEntry(const EntryUse& use) const
{
    if (type() != Type::dictionary)
        return;
    Children entries(nodeOf(node_));
    std::string key;
    while (const plist_t item = entries.next(&key)) {
        const Lent entry(item);
        use(key, entry.value);
    }
}

void PropertyListValue::set(std::string_view key, const PropertyListValue& value)
{
    if (type() != Type::dictionary)
        throw std::logic_error("a property-list entry set on a value that is not a dictionary");
    // libplist gives a dictionary that passes 500 keys and values set in it
    // a table of a fixed size, into which it then inserts each key with a
    // search, and each key set after: a larger one is built anew instead.
    constexpr std::uint32_t mostEntriesSetInPlace = 249;
    const plist_t dictionary = nodeOf(node_);
    if (plist_dict_get_size(dictionary) < mostEntriesSetInPlace) {
        plist_dict_set_item(dictionary, std::string(key).c_str(), plist_copy(nodeOf(value.node_)));
        return;
    }
    PropertyListBuilder copy;
    copy.beginDictionary(plist_dict_get_size(dictionary) + 1);
    Children entries(dictionary);
    std::string entryKey;
    bool replacing = false;
    while (const plist_t item = entries.next(&entryKey)) {
        copy.key(entryKey);
        const bool replaced = entryKey == key;
        replacing = replacing || replaced;
        appendCopy(copy, replaced ? nodeOf(value.node_) : item);
    }
    if (!replacing) {
        copy.key(key);
        appendCopy(copy, nodeOf(value.node_));
    }
    copy.end();
    PropertyListValue built(copy.build());
    std::swap(node_, built.node_);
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
    Children children(nodeOf(node_));
    while (const plist_t element = children.next())
        elements.push_back(PropertyListValue(plist_copy(element)));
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
    const OwnedNode adjusted(
        holdsDateCutUpward(node) ? copyTree(node, [](double seconds) { return std::floor(seconds); }) : nullptr,
        &plist_free);
    if (adjusted)
        node = adjusted.get();
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    if (!xml)
        throw std::runtime_error("The property list could not be written as XML.");
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return withFourDigitYears(std::move(text));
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

namespace {

void appendJson(PropertyListBuilder& builder, const json& value)
{
    switch (value.type()) {
    case json::value_t::object:
        builder.beginDictionary(value.size());
        for (const auto& [key, item] : value.items()) {
            builder.key(key);
            appendJson(builder, item);
        }
        builder.end();
        return;
    case json::value_t::array:
        builder.beginArray(value.size());
        for (const auto& item : value)
            appendJson(builder, item);
        builder.end();
        return;
    case json::value_t::boolean:
        builder.boolean(value.get<bool>());
        return;
    case json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        builder.integer(number, number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
        return;
    }
    case json::value_t::number_integer:
        builder.integer(static_cast<std::uint64_t>(value.get<std::int64_t>()));
        return;
    case json::value_t::number_float:
        builder.real(value.get<double>());
        return;
    case json::value_t::string:
        builder.string(value.get_ref<const std::string&>());
        return;
    default:
        builder.string("");
        return;
    }
}

} // namespace

PropertyListValue PropertyListValue::fromJson(const json& value)
{
    PropertyListBuilder builder;
    appendJson(builder, value);
    return PropertyListValue(builder.build());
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
        Children entries(container);
        std::string key;
        while (const plist_t item = entries.next(&key))
            object[key] = jsonOf(item, withoutJsonForm);
        return object;
    }
    case PLIST_ARRAY: {
        json array = json::array();
        array.get_ref<json::array_t&>().reserve(plist_array_get_size(container));
        Children elements(container);
        while (const plist_t element = elements.next())
            array.push_back(jsonOf(element, withoutJsonForm));
        return array;
    }
    case PLIST_UINT: {
        std::uint64_t number = 0;
        plist_get_uint_val(container, &number);
        if (number >> 63 != 0 && !isWideUnsigned(container))
            return static_cast<std::int64_t>(number);
        return number;
    }
    case PLIST_UID: {
        std::uint64_t number = 0;
        plist_get_uid_val(container, &number);
        return json{{"CF$UID", number}};
    }
    default:
        break;
    }
    const Lent leaf(node);
    switch (leaf.value.type()) {
    case Type::boolean:
        return *leaf.value.asBoolean();
    case Type::real: {
        // JSON has no number for these: the texts the XML form writes.
        const double number = *leaf.value.asReal();
        if (std::isnan(number))
            return "nan";
        if (std::isinf(number))
            return number > 0 ? "+infinity" : "-infinity";
        return number;
    }
    case Type::string:
        return *leaf.value.asString();
    case Type::date:
    case Type::data:
        if (withoutJsonForm)
            return withoutJsonForm(leaf.value);
        return nullptr;
    case Type::integer:
    case Type::array:
    case Type::dictionary:
    case Type::uid:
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
