#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn::plist {

// One property-list value of any type (a dictionary or array with everything
// in it), read from and written to the XML and binary forms through libplist
// (the XML form read by PropertyListXmlShape), and read from the older
// text form: the repository's one property-list codec. Copies are deep and
// take time linear in their values, and so does set(). Dictionaries keep
// their keys in insertion order.
class PropertyListValue {
public:
    // A uid is a keyed archive's reference to one of its objects, by number.
    enum class Type { boolean, integer, real, string, date, data, array, dictionary, uid, other };
    using Date = std::chrono::system_clock::time_point;

    // Arrays, dictionaries and sets nested deeper than this are refused unread:
    // libplist's readers and writers go one call deeper per level, and a
    // hostile list would exhaust the stack. Real lists nest a few dozen levels.
    static constexpr std::size_t deepestNesting = 512;

    // An XML, binary or text-form property list (PropertyListText.h), detected
    // from the bytes; nothing when they are none. XML with UTF-8's byte-order
    // mark, or in UTF-16 with its mark, reads as the same list in UTF-8. A
    // dictionary holds each key once: one that a binary list repeats is kept
    // in its first place with its last value, as the XML form reads it.
    // Refused with nothing, and `refusal`, when given, then says why: a list
    // nested deeper than deepestNesting; a binary one whose shared objects
    // would expand it past mostValuesIn or mostBytesIn (PropertyListShape.h),
    // or a text-form one of more values; an XML one whose DOCTYPE has an
    // internal subset; one holding an integer below -2^63 or above 2^64 - 1,
    // which no 64-bit value holds; one holding U+0000 in a string or a key,
    // which libplist cannot hold; one holding half a UTF-16 pair in a string
    // or a key (an XML pair of references reads as its one character); an XML
    // one whose strings or keys are not UTF-8, a binary one whose ASCII
    // strings hold a byte above 0x7F; one in UTF-16 that holds half a pair or
    // ends inside a character, and one in UTF-32; an XML one holding a
    // malformed value, which the platform's reader refuses: an <integer> other
    // than an optional sign and decimal digits (a leading 0 read as decimal
    // all the same) or 0x and hexadecimal digits, a <real> other than a
    // decimal number or nan, inf or infinity (with a sign, in any letter
    // case), a <date> other than YYYY-MM-DDTHH:MM:SSZ; a text-form one not in
    // UTF-8 or with a character its strings cannot hold. An XML list is read
    // in time linear in its size whatever its keys.
    static std::optional<PropertyListValue> parse(std::string_view bytes, std::string* refusal = nullptr);

    static PropertyListValue dictionary();
    // The entries in their order, in time linear in them (set() rebuilds a
    // large dictionary each time); a key given twice keeps its first place
    // and its last value.
    static PropertyListValue dictionary(const std::vector<std::pair<std::string, PropertyListValue>>& entries);
    static PropertyListValue array();
    static PropertyListValue boolean(bool value);
    static PropertyListValue integer(std::int64_t value);
    static PropertyListValue unsignedInteger(std::uint64_t value);
    static PropertyListValue real(double value);
    static PropertyListValue string(std::string_view value);
    // Kept to the microsecond (the binary form holds it as a 64-bit float of
    // seconds since 2001); the XML form writes the whole second it falls in.
    static PropertyListValue date(Date value);
    static PropertyListValue data(std::string_view bytes);

    PropertyListValue(const PropertyListValue& other);
    PropertyListValue& operator=(const PropertyListValue& other);
    PropertyListValue(PropertyListValue&& other) noexcept;
    PropertyListValue& operator=(PropertyListValue&& other) noexcept;
    ~PropertyListValue();

    Type type() const;

    // The value when it has the type; numbers and Booleans convert among each
    // other (a real to an integer drops its fraction, NaN is 0 and a real
    // beyond the signed range its nearer end; true is 1). An integer's
    // 64 bits read as signed or as unsigned: 2^64 - 1 is -1 to asInteger().
    std::optional<bool> asBoolean() const;
    std::optional<std::int64_t> asInteger() const;
    std::optional<std::uint64_t> asUnsignedInteger() const;
    std::optional<double> asReal() const;
    std::optional<std::string> asString() const;
    // The stored instant, to the microsecond; a date outside Date's range
    // (about 1677 to 2262) is absent.
    std::optional<Date> asDate() const;
    std::optional<std::string> asData() const;

    // Dictionaries: keys in order, a copy of an entry, change and removal.
    std::vector<std::string> keys() const;
    bool contains(std::string_view key) const;
    std::optional<PropertyListValue> item(std::string_view key) const;
    // Gives `use` each entry in order, in place, in one walk: a lookup by key
    // in a binary list's dictionary searches it from its start. An entry
    // lives only during its call.
    using EntryUse = std::function<void(const std::string& key, const PropertyListValue& value)>;
    void forEachEntry(const EntryUse& use) const;
    void set(std::string_view key, const PropertyListValue& value);
    void remove(std::string_view key);

    // Arrays.
    std::vector<PropertyListValue> elements() const;
    void append(const PropertyListValue& value);

    // XML form, version 1.0, UTF-8.
    std::string toXml() const;
    std::string toBinary() const;

    // JSON views for the tools that describe their output as JSON: objects are
    // dictionaries, numbers integers or reals. An integer reads as the number
    // the list holds: negative as signed, from 0 to 2^64 - 1 as unsigned. With
    // its top bit set it is a number from 2^63 when the list holds it as one
    // (the binary form's 16-byte integer, XML text of that number, or
    // unsignedInteger()), else the negative number asInteger() gives. A real
    // that is NaN or infinite, which JSON has no number for, reads as the text
    // the XML form writes: "nan", "+infinity" or "-infinity". A uid reads as
    // {"CF$UID": number}, the dictionary the XML form writes for it.
    // Dates and data have no JSON form: each reads as what `withoutJsonForm`
    // makes of it, or as null.
    using JsonOfValue = std::function<nlohmann::json(const PropertyListValue&)>;
    static PropertyListValue fromJson(const nlohmann::json& value);
    nlohmann::json toJson(const JsonOfValue& withoutJsonForm = {}) const;

private:
    struct Lent;

    explicit PropertyListValue(void* node) : node_(node) {}

    static nlohmann::json jsonOf(void* node, const JsonOfValue& withoutJsonForm);

    void* node_; // plist_t, owned
};

// The JSON value as an XML property list.
std::string toXmlPlist(const nlohmann::json& value);

// The JSON view of a property list; nothing when the bytes are not one.
std::optional<nlohmann::json> fromPlist(std::string_view bytes);

} // namespace quarn::plist
