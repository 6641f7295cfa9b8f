#include "platform/plist/PropertyListTree.h"
#include "platform/plist/PropertyListValue.h"
#include "testing/BinaryPropertyList.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quarn::plist {
namespace {

using Type = PropertyListValue::Type;

const std::string kHoldsNul =
    "one of its strings or keys holds the character U+0000, which this reader's strings cannot hold";

PropertyListValue everyType()
{
    PropertyListValue root = PropertyListValue::dictionary();
    root.set("flag", PropertyListValue::boolean(true));
    root.set("count", PropertyListValue::integer(-3));
    root.set("size", PropertyListValue::unsignedInteger(1ULL << 40));
    root.set("ratio", PropertyListValue::real(1.5));
    root.set("name", PropertyListValue::string("QUARN Tessel Data"));
    root.set("when", PropertyListValue::date(PropertyListValue::Date(std::chrono::seconds(978307200 + 60))));
    root.set("bytes", PropertyListValue::data(std::string("\0\xFF", 2)));
    PropertyListValue list = PropertyListValue::array();
    list.append(PropertyListValue::string("disk4"));
    root.set("list", list);
    return root;
}

TEST(PropertyListValueTest, XmlAndBinaryFormsReadBackEveryTypeInOrder)
{
    for (const std::string& bytes : {everyType().toXml(), everyType().toBinary()}) {
        const auto root = PropertyListValue::parse(bytes);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->keys(),
                  (std::vector<std::string>{"flag", "count", "size", "ratio", "name", "when", "bytes", "list"}));
        EXPECT_EQ(root->item("flag")->asBoolean(), true);
        EXPECT_EQ(root->item("count")->asInteger(), -3);
        EXPECT_EQ(root->item("size")->asUnsignedInteger(), 1ULL << 40);
        EXPECT_EQ(root->item("ratio")->asReal(), 1.5);
        EXPECT_EQ(root->item("name")->asString(), "QUARN Tessel Data");
        EXPECT_EQ(root->item("when")->asDate(), PropertyListValue::Date(std::chrono::seconds(978307260)));
        EXPECT_EQ(root->item("bytes")->asData(), std::string("\0\xFF", 2));
        ASSERT_EQ(root->item("list")->elements().size(), 1u);
        EXPECT_EQ(root->item("list")->elements()[0].asString(), "disk4");
        EXPECT_EQ(root->item("name")->asInteger(), std::nullopt) << "a text is no number";
    }
}

// A binary dictionary may hold a key twice, which libplist's XML reader keeps
// once, in its first place with its last value: the binary list reads as its
// XML form to every reader, at the top and nested, and is written out so.
TEST(PropertyListValueTest, ABinaryDictionaryThatRepeatsAKeyReadsAsItsXmlForm)
{
    const testing::RepeatedKeys lists;
    const auto fromXml = PropertyListValue::parse(lists.xml);
    ASSERT_TRUE(fromXml);
    for (const std::string& bytes : {lists.xml, lists.binary}) {
        SCOPED_TRACE(bytes.starts_with("bplist") ? "binary" : "XML");
        const auto root = PropertyListValue::parse(bytes);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->keys(), (std::vector<std::string>{"a", "b", "Nested"}));
        EXPECT_EQ(root->item("a")->asInteger(), 3);
        EXPECT_EQ(root->item("Nested")->keys(), std::vector<std::string>{"a"});
        EXPECT_EQ(root->item("Nested")->item("a")->asInteger(), 3);
        std::vector<std::pair<std::string, std::int64_t>> entries;
        root->forEachEntry([&](const std::string& key, const PropertyListValue& value) {
            entries.emplace_back(key, value.asInteger().value_or(-1));
        });
        EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::int64_t>>{{"a", 3}, {"b", 2}, {"Nested", -1}}));
        EXPECT_EQ(root->toXml(), fromXml->toXml());
    }
    // The copy keeps what the binary form alone tells: an integer from 2^63 is unsigned.
    using testing::BinaryObject;
    const auto wide = PropertyListValue::parse(testing::binaryPropertyList(
        {{BinaryObject::Kind::dictionary, {1, 1, 2, 3}, {}},
         {BinaryObject::Kind::string, {}, "n"},
         testing::integerObject(1),
         testing::integerObject(~std::uint64_t{0}, 16)}));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->toJson().dump(), R"({"n":18446744073709551615})");
}

// A keyed archive's UID reads with its number: as {"CF$UID": n} in the JSON
// view, the dictionary the XML form writes for it, so that a list rewritten
// as XML reads the same.
TEST(PropertyListValueTest, AUidReadsAsTheDictionaryTheXmlFormHoldsForIt)
{
    using testing::BinaryObject;
    const auto root = PropertyListValue::parse(testing::binaryPropertyList(
        {{BinaryObject::Kind::dictionary, {1, 2, 3, 4}, {}},
         {BinaryObject::Kind::string, {}, "top"},
         {BinaryObject::Kind::string, {}, "list"},
         testing::uidObject(7),
         {BinaryObject::Kind::array, {3}, {}}}));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->item("top")->type(), Type::uid);
    const nlohmann::json view = {{"top", {{"CF$UID", 7}}}, {"list", {{{"CF$UID", 7}}}}};
    EXPECT_EQ(root->toJson(), view);
    EXPECT_EQ(fromPlist(root->toXml()), view);
}

PropertyListValue::Date utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0)
{
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / month / day) + hours(hour) + minutes(minute) + seconds(second);
}

std::optional<PropertyListValue::Date> dateOfXml(const std::string& text)
{
    const auto root = PropertyListValue::parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                               "<dict><key>when</key><date>" + text + "</date></dict></plist>");
    return root ? root->item("when")->asDate() : std::nullopt;
}

// Dates on both sides of the 32-bit seconds around 2001, in both forms: the
// ones made here, and those of a file written elsewhere.
TEST(PropertyListValueTest, EveryDateOfTheDateRangeReadsAndWritesBackToTheSecond)
{
    struct Case {
        const char* text;
        PropertyListValue::Date date;
    };
    const std::vector<Case> cases{
        {"1700-01-01T00:00:00Z", utc(1700, 1, 1)},
        {"1900-01-01T00:00:00Z", utc(1900, 1, 1)},
        {"1932-12-13T20:45:51Z", utc(1932, 12, 13, 20, 45, 51)},
        {"1932-12-13T20:45:52Z", utc(1932, 12, 13, 20, 45, 52)},
        {"1999-12-31T23:59:59Z", utc(1999, 12, 31, 23, 59, 59)},
        {"2069-01-19T03:14:07Z", utc(2069, 1, 19, 3, 14, 7)},
        {"2069-01-19T03:14:08Z", utc(2069, 1, 19, 3, 14, 8)},
        {"2100-01-01T00:00:00Z", utc(2100, 1, 1)},
        {"2200-01-01T00:00:00Z", utc(2200, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(dateOfXml(c.text), c.date);
        PropertyListValue root = PropertyListValue::dictionary();
        root.set("when", PropertyListValue::date(c.date));
        EXPECT_NE(root.toXml().find(std::string("<date>") + c.text + "</date>"), std::string::npos) << root.toXml();
        for (const std::string& bytes : {root.toXml(), root.toBinary()})
            EXPECT_EQ(PropertyListValue::parse(bytes)->item("when")->asDate(), c.date);
    }
}

// They are written back as they were read: libplist writes a year before
// 1000 with fewer than four digits, as for the distant past of year 1.
TEST(PropertyListValueTest, DatesOutsideTheDateRangeAreAbsentAndWrittenBackAsRead)
{
    for (const char* text : {"4001-01-01T00:00:00Z", "1600-01-01T00:00:00Z", "2263-01-01T00:00:00Z",
                             "0001-01-01T00:00:00Z", "0998-12-05T00:00:00Z", "0000-03-01T00:00:00Z"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(dateOfXml(text), std::nullopt);
        const std::string list = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array><date>)"
            + std::string(text) + "</date></array></plist>";
        const std::string written = PropertyListValue::parse(list)->toXml();
        EXPECT_NE(written.find("<date>" + std::string(text) + "</date>"), std::string::npos) << written;
        EXPECT_TRUE(PropertyListValue::parse(written));
    }
}

// The binary form keeps fractions of a second exactly, on both sides of 1970
// and 2001 and beyond the 32-bit seconds around 2001; the XML form has the
// second a date falls in.
TEST(PropertyListValueTest, BinaryDatesKeepTheirMicroseconds)
{
    using std::chrono::microseconds;
    const std::vector<std::pair<PropertyListValue::Date, const char*>> dates{
        {utc(1999, 12, 31, 23, 59, 58) + microseconds(250'000), "1999-12-31T23:59:58Z"},
        {utc(2024, 2, 29, 12, 0, 0) + microseconds(999'999), "2024-02-29T12:00:00Z"},
        {utc(2000, 12, 31, 23, 59, 59) + microseconds(750'000), "2000-12-31T23:59:59Z"},
        {utc(1999, 12, 31, 23, 59, 59) + microseconds(500'000), "1999-12-31T23:59:59Z"},
        {utc(1969, 12, 31, 23, 59, 59) + microseconds(500'000), "1969-12-31T23:59:59Z"},
        {utc(1900, 1, 1) + microseconds(250'000), "1900-01-01T00:00:00Z"},
        {utc(1899, 12, 31, 23, 59, 59) + microseconds(123'456), "1899-12-31T23:59:59Z"},
        {utc(2100, 1, 1) + microseconds(654'321), "2100-01-01T00:00:00Z"},
        {utc(1700, 6, 1, 12) + microseconds(250'000), "1700-06-01T12:00:00Z"},
    };
    for (const auto& [date, xmlText] : dates) {
        SCOPED_TRACE(xmlText);
        PropertyListValue root = PropertyListValue::dictionary();
        root.set("when", PropertyListValue::date(date));
        PropertyListValue list = PropertyListValue::array();
        list.append(PropertyListValue::date(date));
        root.set("list", list);
        const auto binary = PropertyListValue::parse(root.toBinary());
        EXPECT_EQ(binary->item("when")->asDate(), date);
        EXPECT_EQ(binary->item("list")->elements()[0].asDate(), date);
        const std::string xml = binary->toXml();
        EXPECT_NE(xml.find(std::string("<date>") + xmlText + "</date>"), std::string::npos) << xml;
        EXPECT_EQ(PropertyListValue::parse(xml)->keys(), (std::vector<std::string>{"when", "list"}));
        EXPECT_EQ(PropertyListValue::parse(xml)->item("list")->elements()[0].asDate(),
                  std::chrono::floor<std::chrono::seconds>(date));
        EXPECT_NE(PropertyListValue::date(date).toXml().find(xmlText), std::string::npos) << "a date alone";
    }
}

std::string nestedXml(std::size_t depth, std::string_view between = {})
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)";
    for (std::size_t level = 0; level < depth; ++level)
        xml += "<array>";
    xml += between;
    for (std::size_t level = 0; level < depth; ++level)
        xml += "</array>";
    return xml + "</plist>";
}

// Arrays inside one another, the last one empty.
std::vector<testing::BinaryObject> nestedArrays(std::size_t depth)
{
    std::vector<testing::BinaryObject> objects;
    for (std::size_t level = 1; level <= depth; ++level)
        objects.push_back({testing::BinaryObject::Kind::array, {static_cast<std::uint32_t>(level)}, {}});
    objects.back().references.clear();
    return objects;
}

// The XML list with the DOCTYPE after its XML declaration.
std::string withDoctype(std::string_view doctype, const std::string& xml)
{
    const std::size_t declarationEnd = xml.find("?>") + 2;
    return xml.substr(0, declarationEnd) + std::string(doctype) + xml.substr(declarationEnd);
}

// An array of `count` references to one `true`.
std::string sharedTrues(std::size_t count)
{
    return testing::binaryPropertyList(
        {{testing::BinaryObject::Kind::array, std::vector<std::uint32_t>(count, 1), {}},
         {testing::BinaryObject::Kind::trueValue, {}, {}}});
}

// Nesting up to the limit reads; beyond it, or in a cycle, or with shared
// objects that would multiply into more values than the file has bytes or
// than 2 Mi, the list is refused before libplist reads it (it would overflow
// its stack or fill the memory) and the refusal says why. So is a DOCTYPE
// with an internal subset, which libplist ends at the first "]>" and a count
// of elements may end elsewhere, and an integer no 64 bits hold, which
// libplist would clamp or wrap into another number.
TEST(PropertyListValueTest, ListsTooDeepOrSelfMultiplyingAreRefusedUnread)
{
    const std::string tooDeep = "its arrays and dictionaries nest deeper than 512 levels";
    const auto tooLarge = [](std::size_t mostValues) {
        return "its objects refer to each other so often that it would hold more than " + std::to_string(mostValues)
            + " values";
    };
    const std::string internalSubset = "its DOCTYPE has an internal subset, which no property list has";
    const std::string integerOutOfRange =
        "it holds an integer below -9223372036854775808 or above 18446744073709551615";
    const auto integerXml = [](std::string_view text) {
        return nestedXml(2, "<integer>1</integer><dict><key>n</key><integer>" + std::string(text)
                                + "</integer></dict>");
    };
    const auto wideInteger = [](std::uint64_t high, std::uint64_t low) {
        return testing::binaryPropertyList({{testing::BinaryObject::Kind::array, {1, 2}, {}},
                                            testing::integerObject(1), testing::integerObject(low, 16, high)});
    };
    std::vector<testing::BinaryObject> cycle = nestedArrays(3);
    cycle.back().references = {1};
    std::vector<testing::BinaryObject> doubling; // each level refers twice to the next
    for (std::uint32_t level = 1; level <= 20; ++level)
        doubling.push_back({testing::BinaryObject::Kind::array, {level, level}, {}});
    doubling.push_back({testing::BinaryObject::Kind::string, {}, "leaf"});
    testing::BinaryObject sharedText{testing::BinaryObject::Kind::array, std::vector<std::uint32_t>(1000, 1), {}};
    const std::string doubling20 = testing::binaryPropertyList(doubling);
    constexpr std::size_t mostValues = std::size_t{1} << 21;
    // Markup that holds no elements: a comment, character data, a processing
    // instruction and a declaration's internal subset, with quoted '>'.
    std::string arrays;
    for (int count = 0; count < 600; ++count)
        arrays += "<array>";
    struct Case {
        const char* name;
        std::string bytes;
        std::string refusal; // empty: it reads
    };
    const std::vector<Case> cases{
        {"XML at the limit", nestedXml(512), ""},
        {"XML past the limit", nestedXml(513), tooDeep},
        {"XML 100000 deep", nestedXml(100'000), tooDeep},
        {"binary at the limit", testing::binaryPropertyList(nestedArrays(512)), ""},
        {"binary past the limit", testing::binaryPropertyList(nestedArrays(513)), tooDeep},
        {"binary 100000 deep", testing::binaryPropertyList(nestedArrays(100'000)), tooDeep},
        {"binary cycle", testing::binaryPropertyList(cycle), tooDeep},
        {"binary doubling", doubling20, tooLarge(doubling20.size())},
        {"binary shared true, past 2 Mi values", sharedTrues(mostValues), tooLarge(mostValues)},
        {"binary shared text", testing::binaryPropertyList({sharedText, {testing::BinaryObject::Kind::string, {}, "t"}}),
         ""},
        {"XML markup without elements",
         nestedXml(500, "<string>x</string><!-- " + arrays + " --><string><![CDATA[" + arrays + "]]></string><?pi "
                            + arrays + " ?><dict a=\">" + arrays + "\"/>"),
         ""},
        {"XML past the limit, closers in a comment", nestedXml(513, "<!-- </array></array> -->"), tooDeep},
        {"XML with a public DOCTYPE",
         withDoctype(R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" )"
                     R"("http://www.apple.com/DTDs/PropertyList-1.0.dtd">)", nestedXml(512)), ""},
        {"XML DOCTYPE with a subset ending at the first \"]>\"",
         withDoctype("<!DOCTYPE plist [ [ ]>", nestedXml(600) + "<!-- ] -->"), internalSubset},
        {"XML DOCTYPE with a subset holding a quoted \"]>\"",
         withDoctype("<!DOCTYPE plist [ <!ENTITY x \"]>\"> " + arrays + " ]>", nestedXml(500)), internalSubset},
        {"XML DOCTYPE with a bracket in a quoted identifier",
         withDoctype(R"(<!DOCTYPE plist SYSTEM "a[b">)", nestedXml(1)), internalSubset},
        {"XML integers at the ends of the range",
         nestedXml(1, "<integer>18446744073709551615</integer><integer>-9223372036854775808</integer>"
                      "<integer>0xFFFFFFFFFFFFFFFF</integer><integer>-0x8000000000000000</integer>"), ""},
        {"XML integer 2^64", integerXml("18446744073709551616"), integerOutOfRange},
        {"XML integer of 23 digits", integerXml("99999999999999999999999"), integerOutOfRange},
        {"XML integer below -2^63", integerXml(" \n-9223372036854775809"), integerOutOfRange},
        {"XML hexadecimal integer 2^64", integerXml("0x10000000000000000"), integerOutOfRange},
        {"XML integer 2^64 in character data", integerXml("<![CDATA[18446744073709551616]]>"), integerOutOfRange},
        {"binary 16-byte integer 2^64 - 1", wideInteger(0, ~std::uint64_t{0}), ""},
        {"binary 16-byte integer 2^64", wideInteger(1, 0), integerOutOfRange},
        {"binary 16-byte integer at the top", testing::binaryPropertyList({testing::integerObject(5, 16, 1)}),
         integerOutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        const auto value = PropertyListValue::parse(c.bytes, &refusal);
        EXPECT_EQ(value.has_value(), c.refusal.empty());
        EXPECT_EQ(refusal, c.refusal);
    }

    std::vector<testing::BinaryObject> dangling = nestedArrays(3);
    dangling.back().references = {99};
    std::string refusal;
    EXPECT_EQ(PropertyListValue::parse(testing::binaryPropertyList(dangling), &refusal), std::nullopt);
    EXPECT_EQ(PropertyListValue::parse(testing::binaryPropertyList(nestedArrays(3)).substr(0, 40), &refusal),
              std::nullopt);
    EXPECT_EQ(refusal, "") << "a broken list is no property list, not a refused one";
}

// What libplist itself reads from the bytes, as JSON: integers by their 64
// bits, unsigned; "nothing" when it reads nothing.
std::string libplistReading(const std::string& bytes)
{
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root)
        return "nothing";
    const auto json = [](const auto& self, plist_t node) -> nlohmann::json {
        switch (plist_get_node_type(node)) {
        case PLIST_UINT: {
            std::uint64_t number = 0;
            plist_get_uint_val(node, &number);
            return number;
        }
        case PLIST_ARRAY: {
            nlohmann::json array = nlohmann::json::array();
            Children elements(node);
            while (const plist_t element = elements.next())
                array.push_back(self(self, element));
            return array;
        }
        case PLIST_DICT: {
            nlohmann::json object = nlohmann::json::object();
            Children entries(node);
            std::string key;
            while (const plist_t item = entries.next(&key))
                object[key] = self(self, item);
            return object;
        }
        default:
            return "another value";
        }
    };
    const std::string reading = json(json, root).dump();
    plist_free(root);
    return reading;
}

// The check reads markup as libplist reads it: a quote is a double quote
// only, passed over in a tag and a DOCTYPE but not in a comment. A single
// quote in a tag once hid the integer after it from the check, and a double
// quote in a DOCTYPE hid its internal subset, while libplist read both and
// clamped or wrapped the numbers out of range. Each row gives what libplist
// itself reads from the bytes, and what the check makes of them.
TEST(PropertyListValueTest, XmlMarkupIsReadAsLibplistReadsIt)
{
    const auto list = [](std::string_view doctype, std::string_view top) {
        return R"(<?xml version="1.0" encoding="UTF-8"?>)" + std::string(doctype) + R"(<plist version="1.0">)"
            + std::string(top) + "</plist>";
    };
    const std::string huge = "<integer>99999999999999999999999</integer>";
    const std::string belowLeast = "<integer>-9223372036854775809</integer>";
    const std::string outOfRange = "<array>" + huge + belowLeast + "</array>";
    const std::string integerOutOfRange =
        "it holds an integer below -9223372036854775808 or above 18446744073709551615";
    const std::string internalSubset = "its DOCTYPE has an internal subset, which no property list has";
    struct Case {
        const char* name;
        std::string bytes;
        std::string libplistReads;
        std::string refusal; // empty: read, as libplist reads it
    };
    const std::vector<Case> cases{
        {"a single quote in a tag", list("", "<dict x='><key>n</key>" + huge + "</dict>"),
         R"({"n":18446744073709551615})", integerOutOfRange},
        {"its plain form", list("", "<dict><key>n</key>" + huge + "</dict>"), R"({"n":18446744073709551615})",
         integerOutOfRange},
        {"a single quote in a tag, below -2^63", list("", "<dict x='><key>n</key>" + belowLeast + "</dict>"),
         R"({"n":9223372036854775807})", integerOutOfRange},
        {"its plain form, below -2^63", list("", "<dict><key>n</key>" + belowLeast + "</dict>"),
         R"({"n":9223372036854775807})", integerOutOfRange},
        {"quotes hiding an internal subset", list(R"(<!DOCTYPE plist '"' > <!-- " [ ]>)", outOfRange),
         "[18446744073709551615,9223372036854775807]", internalSubset},
        {"its plain form, an internal subset", list("<!DOCTYPE plist [ ]>", outOfRange),
         "[18446744073709551615,9223372036854775807]", internalSubset},
        {"a '>' in double quotes in a tag", list("", R"(<array x="a>b"><integer>1</integer></array>)"), "[1]", ""},
        {"a '>' in single quotes ends the tag", list("", "<array x='a>b'><integer>1</integer></array>"), "nothing",
         ""},
        {"\"?>\" in double quotes in an instruction",
         list(R"(<?x "?>" <array><array> ?>)", "<array><integer>2</integer></array>"), "[2]", ""},
        {"\"-->\" in double quotes in a comment", list(R"(<!-- "-->" -->)", "<array><integer>3</integer></array>"),
         "nothing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(libplistReading(c.bytes), c.libplistReads);
        std::string refusal;
        const auto value = PropertyListValue::parse(c.bytes, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        if (c.refusal.empty() && c.libplistReads != "nothing") {
            ASSERT_TRUE(value);
            EXPECT_EQ(value->toJson().dump(), c.libplistReads);
        } else {
            EXPECT_FALSE(value);
        }
    }
}

// The platform's reader refuses a list whose <integer>, <real> or <date> is
// malformed, where libplist reads some plausible number or date; so is the
// list refused here, by name. The rest read as the platform reads them: a
// leading 0 is decimal (libplist would read octal), and NaN and the
// infinities, for which JSON has no number, as the XML form writes them.
TEST(PropertyListValueTest, MalformedValuesAreRefusedAndTheRestReadAsThePlatformReadsThem)
{
    const std::string integer = "it holds an <integer> that is not an optional sign and decimal digits, or 0x and "
                                "hexadecimal digits";
    const std::string real = "it holds a <real> that is not a decimal number, nan or infinity";
    const std::string date = "it holds a <date> that is not a date of the form YYYY-MM-DDTHH:MM:SSZ";
    const auto seconds = [](PropertyListValue::Date when) {
        return nlohmann::json(std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count());
    };
    struct Case {
        const char* element;
        std::string refusal;
        nlohmann::json reads; // when not refused; a date as seconds since 1970
    };
    const std::vector<Case> cases{
        {"<integer></integer>", integer, {}},
        {"<integer/>", integer, {}},
        {"<integer>12abc</integer>", integer, {}},
        {"<integer>5 </integer>", integer, {}},
        {"<integer>--5</integer>", integer, {}},
        {"<integer>0x</integer>", integer, {}},
        {"<integer>0x1G</integer>", integer, {}},
        {"<integer>1.0</integer>", integer, {}},
        {"<integer>010</integer>", "", 10},
        {"<integer>-010</integer>", "", -10},
        {"<integer>09</integer>", "", 9},
        {"<integer>+0007</integer>", "", 7},
        {"<integer>0x1F</integer>", "", 31},
        {"<integer>-0x10</integer>", "", -16},
        {"<integer>\n  - 5</integer>", "", -5},
        {"<integer>018446744073709551615</integer>", "", std::numeric_limits<std::uint64_t>::max()},
        {"<real></real>", real, {}},
        {"<real/>", real, {}},
        {"<real>1.5abc</real>", real, {}},
        {"<real>0x1p3</real>", real, {}},
        {"<real>1e</real>", real, {}},
        {"<real>.</real>", real, {}},
        {"<real>-nan</real>", real, {}},
        {"<real>infinit</real>", real, {}},
        {"<real>2.5 </real>", real, {}},
        {"<real>1.5</real>", "", 1.5},
        {"<real> -.5e1</real>", "", -5.0},
        {"<real>5.</real>", "", 5.0},
        {"<real>010</real>", "", 10.0},
        {"<real>nan</real>", "", "nan"},
        {"<real>NaN</real>", "", "nan"},
        {"<real>inf</real>", "", "+infinity"},
        {"<real>+Inf</real>", "", "+infinity"},
        {"<real>INFINITY</real>", "", "+infinity"},
        {"<real>+infinity</real>", "", "+infinity"},
        {"<real>-inf</real>", "", "-infinity"},
        {"<real>-Infinity</real>", "", "-infinity"},
        {"<real>1e400</real>", "", "+infinity"},
        {"<real>-1e400</real>", "", "-infinity"},
        {"<date>garbage</date>", date, {}},
        {"<date/>", date, {}},
        {"<date></date>", date, {}},
        {"<date>2021-1-1T0:0:2Z</date>", date, {}},
        {"<date>2021-01-01T00:00:00</date>", date, {}},
        {"<date>2021-01-01 00:00:00Z</date>", date, {}},
        {"<date>2021-01-01T00:00:00Z </date>", date, {}},
        {"<date>2021-01-01T00:00:00Z<!-- x --></date>", date, {}},
        {"<date>2021-13-01T00:00:00Z</date>", date, {}},
        {"<date>2021-01-00T00:00:00Z</date>", date, {}},
        {"<date>2021-01-01T24:00:00Z</date>", date, {}},
        {"<date>2021-01-01T00:00:62Z</date>", date, {}},
        {"<date>2021-02-30T00:00:00Z</date>", "", seconds(utc(2021, 3, 2))},
        {"<date>2020-12-31T23:59:60Z</date>", "", seconds(utc(2021, 1, 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        std::string refusal;
        const auto root = PropertyListValue::parse(R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0">)"
                                                   "<dict><key>top</key>" + std::string(c.element)
                                                   + "<key>nested</key><array>" + c.element + "</array></dict></plist>",
                                                   &refusal);
        EXPECT_EQ(refusal, c.refusal);
        ASSERT_EQ(root.has_value(), c.refusal.empty());
        if (!root)
            continue;
        const auto dateSeconds = [&](const PropertyListValue& value) { return seconds(*value.asDate()); };
        EXPECT_EQ(root->item("top")->toJson(dateSeconds), c.reads);
        EXPECT_EQ(root->toJson(dateSeconds)["nested"], nlohmann::json::array({c.reads}));
    }

    // The binary form holds NaN and the infinities as they are.
    PropertyListValue reals = PropertyListValue::array();
    for (const double number : {std::nan(""), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), -0.25})
        reals.append(PropertyListValue::real(number));
    const auto binary = PropertyListValue::parse(reals.toBinary());
    EXPECT_EQ(binary->toJson().dump(), R"(["nan","+infinity","-infinity",-0.25])");
    EXPECT_EQ(binary->elements()[1].toJson(), "+infinity");
    EXPECT_EQ(binary->elements()[0].asInteger(), 0) << "as Apple silicon converts NaN";
    EXPECT_EQ(binary->elements()[1].asInteger(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(binary->elements()[2].asInteger(), std::numeric_limits<std::int64_t>::min());
}

// The older text form, which libplist does not read, is read into the same
// values: strings, data, arrays and dictionaries, with comments, quotes,
// escapes and unquoted strings as the platform reads them. A list it cannot
// follow is no list; one too deep or too large, in another encoding or with a
// character that this reader cannot hold or map is refused, saying why.
TEST(PropertyListValueTest, ListsInTheTextFormReadAsThePlatformReadsThem)
{
    const auto nested = [](std::size_t depth, std::string_view open, std::string_view close) {
        std::string text;
        for (std::size_t level = 0; level < depth; ++level)
            text += open;
        text += "x";
        for (std::size_t level = 0; level < depth; ++level)
            text += close;
        return text;
    };
    const std::string tooDeep = "its arrays and dictionaries nest deeper than 512 levels";
    const std::string utf8Only = "; the text form is read in UTF-8 only";
    const std::string nul = kHoldsNul;
    std::string twoMebivalues(2 + 2 * (std::size_t{1} << 21), ','); // "(a,a,...a,)": 1 + 2 Mi values
    twoMebivalues.front() = '(';
    twoMebivalues.back() = ')';
    for (std::size_t at = 1; at + 1 < twoMebivalues.size(); at += 2)
        twoMebivalues[at] = 'a';
    struct Case {
        const char* name;
        std::string text;
        nlohmann::json view;   // null: no list
        std::string refusal;   // with a null view: empty for no list, else the refusal
    };
    const std::vector<Case> cases{
        {"a dictionary, its number a string", R"({ textKey = "textValue"; num = 12; })",
         {{"textKey", "textValue"}, {"num", "12"}}, ""},
        {"keys repeated, containers replaced", "{ a = { x = 1; a = (2, { y = 3; }); }; b = 4; a = { a = 5; a = 6; }; }",
         {{"a", {{"a", "6"}}}, {"b", "4"}}, ""},
        {"an array of every kind, a comma at its end", "( plain, \"two words\", <0fbd 77\n1C>, (), {}, )",
         {"plain", "two words", "0fbd771c", nlohmann::json::array(), nlohmann::json::object()}, ""},
        {"escapes", R"("\"q\" \\ \a\b\f\n\r\t\v \101\102 \U00e9\U20AC \UD83D\UDE00 \x \' \
")", "\"q\" \\ \a\b\f\n\r\t\v AB \u00e9\u20ac \U0001F600 x ' \n", ""},
        {"single quotes", R"('say "hi"')", "say \"hi\"", ""},
        {"an octal escape of up to three digits", R"("\1012\0101")", "A2\b1", ""},
        {"comments and white space", "// a line\r{ /* a block */ a = b; // the end\n\u2028 }/* open",
         {{"a", "b"}}, ""},
        {"unquoted characters", "{ path = /usr/bin:x_y$z-1.2; }", {{"path", "/usr/bin:x_y$z-1.2"}}, ""},
        {"UTF-8 with its mark", "\xEF\xBB\xBF{ name = \"Z\xC3\xBCrich \xF0\x9F\x97\xBA\"; }",
         {{"name", "Z\xC3\xBCrich \xF0\x9F\x97\xBA"}}, ""},
        {"a repeated key, its last value", "{ a = 1; b = 2; a = (3); }", {{"a", {"3"}}, {"b", "2"}}, ""},
        {"a string alone", "  word  ", "word", ""},
        {"data alone", "<00ff>", "00ff", ""},
        {"512 levels", nested(512, "(", ")"), nlohmann::json::parse(nested(512, "[", "]").replace(512, 1, "\"x\"")),
         ""},
        {"513 levels", nested(513, "(", ")"), nullptr, tooDeep},
        {"513 levels of dictionaries", nested(513, "{a=", ";}"), nullptr, tooDeep},
        {"2 Mi values and more", twoMebivalues, nullptr, "it holds more than 2097152 keys and values"},
        {"UTF-16", std::string("\xFF\xFE{\0 \0}\0", 8), nullptr, "its text is UTF-16 (little-endian)" + utf8Only},
        {"UTF-32", std::string("\0\0\xFE\xFF\0\0\0{", 8), nullptr,
         "its text is UTF-32 (big-endian), in which no property list is read"},
        {"Latin-1", "{ a = \"\xE9t\xE9\"; }", nullptr, "its text is not UTF-8 (byte 7)" + utf8Only},
        {"an escape of U+0000", R"("a\U0000")", nullptr,
         nul},
        {"an octal escape of U+0000", R"("a\000")", nullptr,
         nul},
        {"a NUL in a string", std::string("\"a\0\"", 4), nullptr,
         nul},
        {"an octal escape above \\177", R"("\351t\351")", nullptr,
         "one of its strings holds an octal escape above \\177, a NeXTSTEP character that this reader does not map"},
        {"half a UTF-16 pair", R"("\UD83D.")", nullptr,
         "one of its strings holds a \\U escape of half a UTF-16 pair without the other half"},
        {"a lone low half", R"("\UDE00")", nullptr,
         "one of its strings holds a \\U escape of half a UTF-16 pair without the other half"},
        {"no ';' after a value", "{ a = b }", nullptr, ""},
        {"no '=' after a key", "{ a b; }", nullptr, ""},
        {"a key without a value", "{ a; }", nullptr, ""},
        {"data as a key", "{ <0f> = a; }", nullptr, ""},
        {"no ',' between values", "( a b )", nullptr, ""},
        {"a comma alone", "(,)", nullptr, ""},
        {"a string never closed", "{ a = \"open; }", nullptr, ""},
        {"an odd number of hexadecimal digits", "<0fb>", nullptr, ""},
        {"a letter in data", "<0fbg>", nullptr, ""},
        {"a dictionary never closed", "{ a = b;", nullptr, ""},
        {"more after the list", "{ a = b; } c", nullptr, ""},
        {"JSON", R"({"a": 1})", nullptr, ""},
        {"prose", "not a property list", nullptr, ""},
        {"a comment alone", "/* nothing */", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        const auto value = PropertyListValue::parse(c.text, &refusal);
        ASSERT_EQ(value.has_value(), !c.view.is_null()) << refusal;
        EXPECT_EQ(refusal, c.refusal);
        if (!value)
            continue;
        EXPECT_EQ(value->toJson([](const PropertyListValue& data) {
            const std::string bytes = data.asData().value();
            std::string digits;
            for (const unsigned char byte : bytes) {
                digits += "0123456789abcdef"[byte >> 4];
                digits += "0123456789abcdef"[byte & 15];
            }
            return nlohmann::json(digits);
        }), c.view);
    }
    const auto ordered = PropertyListValue::parse("{ z = 1; a = 2; m = 3; }");
    ASSERT_TRUE(ordered);
    EXPECT_EQ(ordered->keys(), (std::vector<std::string>{"z", "a", "m"})) << "a dictionary keeps its order";
}

// An XML list that begins with UTF-8's byte-order mark, or is in UTF-16 with
// its mark (as the platform writes one when asked), was refused: the mark is
// no '<', so the list went to the text form, which refused it without a word
// or as "the text form is read in UTF-8 only". Each reads as the same list in
// UTF-8; one broken under its mark is refused, naming what was found.
TEST(PropertyListValueTest, XmlListsWithAByteOrderMarkReadAsTheSameListInUtf8)
{
    const auto twin = PropertyListValue::parse(testing::xmlListInUtf8());
    ASSERT_TRUE(twin);
    ASSERT_EQ(twin->item("Region")->asString(), "Z\u00FCrich \U0001F5FA");
    for (const testing::MarkedXmlList& list : testing::markedXmlLists()) {
        SCOPED_TRACE(list.name);
        std::string refusal;
        const auto value = PropertyListValue::parse(list.bytes, &refusal);
        EXPECT_TRUE(value) << refusal;
        if (!value)
            continue;
        EXPECT_EQ(value->toBinary(), twin->toBinary()) << value->toJson().dump();
        EXPECT_EQ(fromPlist(list.bytes), twin->toJson());
    }

    const std::string little = testing::utf16WithMark(u"<plist version=\"1.0\"><string>a</string></plist>",
                                                      std::endian::little);
    const std::size_t letter = little.find('a');
    std::string halfPair = little;
    halfPair.replace(letter, 2, "\x3D\xD8"); // U+D83D, the first half of U+1F5FA's pair
    struct Refused {
        const char* name;
        std::string bytes;
        std::string refusal;
    };
    const std::vector<Refused> refused{
        {"UTF-16 with half a pair", halfPair,
         "its text is UTF-16 (little-endian), but byte " + std::to_string(letter)
             + " begins half a UTF-16 pair without the other half"},
        {"UTF-16 ending inside a unit", testing::utf16WithMark(u"<plist/>", std::endian::big) + '\0',
         "its text is UTF-16 (big-endian), but it ends inside a character"},
        {"UTF-16 markup of no list", testing::utf16WithMark(u"<plist><dict><key>A</key></plist>", std::endian::little),
         "its text is UTF-16 (little-endian) and begins as XML, but is no XML property list"},
        {"UTF-16 holding a malformed date",
         testing::utf16WithMark(u"<plist><date>yesterday</date></plist>", std::endian::big),
         "it holds a <date> that is not a date of the form YYYY-MM-DDTHH:MM:SSZ"},
        {"UTF-16 in the text form", testing::utf16WithMark(u"{ a = b; }", std::endian::little),
         "its text is UTF-16 (little-endian); the text form is read in UTF-8 only"},
        {"UTF-8's mark before bytes of no UTF-8", "\xEF\xBB\xBF<plist><string>\xFF</string></plist>",
         "one of its strings or keys is not UTF-8"},
        {"UTF-32", std::string("\xFF\xFE\0\0<\0\0\0", 8),
         "its text is UTF-32 (little-endian), in which no property list is read"},
    };
    for (const Refused& list : refused) {
        SCOPED_TRACE(list.name);
        std::string refusal;
        EXPECT_FALSE(PropertyListValue::parse(list.bytes, &refusal));
        EXPECT_EQ(refusal, list.refusal);
    }
}

// libplist 2.2 keeps keys as C strings: it aborts the process on reading a
// key or a string that holds U+0000, and cuts a binary ASCII string at it.
// Such a list is refused by name in every form, before libplist reads it;
// a NUL where libplist reads no text leaves the list readable.
TEST(PropertyListValueTest, AStringOrKeyHoldingUPlus0000IsRefusedInEveryForm)
{
    using testing::BinaryObject;
    const auto binaryEntry = [](const BinaryObject& key, const BinaryObject& value) {
        return testing::binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2}, {}}, key, value});
    };
    const BinaryObject plainKey{BinaryObject::Kind::string, {}, "k"};
    const auto xmlEntry = [](const std::string& key, const std::string& value) {
        return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>)" + key + "</key><string>"
            + value + "</string></dict></plist>";
    };
    const std::string nul(1, '\0');
    struct Case {
        const char* name;
        std::string list;
        nlohmann::json reads; // null: refused
    };
    const std::vector<Case> cases{
        {"a binary UTF-16 key", binaryEntry({BinaryObject::Kind::utf16String, {}, std::string("\0\xE9\0\0", 4)},
                                            testing::integerObject(1, 1)), nullptr},
        {"a binary ASCII value", binaryEntry(plainKey, {BinaryObject::Kind::string, {}, "a" + nul + "b"}), nullptr},
        {"a binary UTF-16 value", binaryEntry(plainKey, {BinaryObject::Kind::utf16String, {}, std::string("\0a\0\0", 4)}),
         nullptr},
        {"a binary string alone", testing::binaryPropertyList({{BinaryObject::Kind::string, {}, "a" + nul}}), nullptr},
        {"a binary string nested", testing::binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2}, {}},
                                                                plainKey,
                                                                {BinaryObject::Kind::array, {3}, {}},
                                                                {BinaryObject::Kind::string, {}, nul}}),
         nullptr},
        {"an XML value", xmlEntry("k", "a" + nul + "b"), nullptr},
        {"an XML key", xmlEntry("k" + nul, "v"), nullptr},
        {"an XML value in CDATA", xmlEntry("k", "<![CDATA[a" + nul + "b]]>"), nullptr},
        {"a text-form escape of a NUL", "{ k = \"a\\" + nul + "b\"; }", nullptr},
        {"a text-form key", "{ \"k" + nul + "\" = v; }", nullptr},
        {"binary UTF-16 with a zero byte in a unit", binaryEntry(plainKey, {BinaryObject::Kind::utf16String, {}, std::string("\0a", 2)}),
         {{"k", "a"}}},
        {"a binary integer of zero bytes", binaryEntry(plainKey, testing::integerObject(0, 8)), {{"k", 0}}},
        {"an XML comment in a string", xmlEntry("k", "a<!--" + nul + "-->b"), {{"k", "ab"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        const auto value = PropertyListValue::parse(c.list, &refusal);
        if (c.reads.is_null()) {
            EXPECT_FALSE(value) << "read as " << value->toJson().dump();
            EXPECT_EQ(refusal, kHoldsNul);
        } else {
            ASSERT_TRUE(value) << "refused: " << refusal;
            EXPECT_EQ(value->toJson(), c.reads);
        }
    }
}

// The processor time of the calling thread.
double threadProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// How the processor time of `run` grows from `run(false)` to `run(true)`, whose
// input is four times as large: the quotient of the fastest of up to three
// runs of each, the two in turn so that the machine's load weighs on both,
// stopping once it is below `enough`. Linear work gives about 4, work that
// grows with the square 16. What a run returns is let go outside the time of
// the next; the last larger run's is kept.
template <typename Run>
std::pair<double, std::invoke_result_t<Run&, bool>> growthOf(Run run, double enough)
{
    double smaller = std::numeric_limits<double>::infinity();
    double larger = std::numeric_limits<double>::infinity();
    std::optional<std::invoke_result_t<Run&, bool>> last;
    for (int round = 0; round < 3 && !(larger < enough * smaller); ++round) {
        for (const bool large : {false, true}) {
            last.reset();
            const double start = threadProcessorSeconds();
            auto result = run(large);
            const double seconds = threadProcessorSeconds() - start;
            double& fastest = large ? larger : smaller;
            fastest = std::min(fastest, seconds);
            last.emplace(std::move(result));
        }
    }
    return {larger / smaller, std::move(*last)};
}

// Four times the input costs linear work about 4 times the time (a little
// more under the sanitizers as the larger one leaves the caches), and a search
// of what is built for each part of it 12 to 16 times.
constexpr double mostGrowthOfLinearWork = 8.0;

// The four-character key of a number below 62^4, as a preferences list might hold it.
std::string shortKey(std::uint32_t number)
{
    static constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string key(4, '0');
    for (std::size_t at = key.size(); at-- > 0; number /= 62)
        key[at] = digits[number % 62];
    return key;
}

// libplist 2.2 searches a dictionary for every key set in it, so a binary
// dictionary copied to keep a repeated key once, and a dictionary of the
// text form, took a time growing with the square of their keys: a million
// keys took most of a minute. Both are read in time linear in their keys,
// each key once, in its first place with its last value, as a binary
// dictionary of distinct keys is: a million keys take about four times what
// 250 000 do.
TEST(PropertyListValueTest, DictionariesOfAMillionKeysAreReadInLinearTime)
{
    constexpr std::uint32_t keys = 1'000'000;
    // With `repeating`, the last key is the first again.
    const auto binaryList = [](std::uint32_t count, bool repeating) {
        return testing::binaryDictionary(
            count, [&](std::uint32_t index) { return shortKey(repeating && index + 1 == count ? 0 : index); });
    };
    const auto textList = [](std::uint32_t count) {
        std::string text = "{\n";
        for (std::uint32_t index = 0; index < count; ++index)
            text += shortKey(index) + " = " + std::to_string(index % 256) + ";\n";
        return text + shortKey(0) + " = last;\n}\n";
    };
    struct Case {
        const char* name;
        std::function<std::string(std::uint32_t keys)> list;
        std::uint32_t keys; // of the million's list
        std::string first; // its first entry and its last, in the JSON view
        std::string last;
    };
    const std::vector<Case> cases{
        {"binary, each key once", [&](std::uint32_t count) { return binaryList(count, false); }, keys, "0000=0",
         "4C91=63"},
        {"binary, its last key the first", [&](std::uint32_t count) { return binaryList(count, true); }, keys - 1,
         "0000=63", "4C90=62"},
        {"text form, its first key again at its end", textList, keys, "0000=\"last\"", "4C91=\"63\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string smaller = c.list(keys / 4);
        const std::string larger = c.list(keys);
        std::string refusal;
        const auto [growth, root] = growthOf(
            [&](bool large) { return PropertyListValue::parse(large ? larger : smaller, &refusal); },
            mostGrowthOfLinearWork);
        ASSERT_TRUE(root) << refusal;
        EXPECT_LT(growth, mostGrowthOfLinearWork) << "times the processor time of a quarter of the keys";
        std::uint32_t count = 0;
        std::string first;
        std::string last;
        root->forEachEntry([&](const std::string& key, const PropertyListValue& value) {
            if (count == 0 || count + 1 == c.keys)
                (count == 0 ? first : last) = key + "=" + value.toJson().dump();
            if (key != shortKey(count))
                ADD_FAILURE() << "entry " << count << " is " << key;
            ++count;
        });
        EXPECT_EQ(count, c.keys);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

// The number's lowest 16 bits as blocks of "aZ" and "b9", which libplist's
// hash of a key takes for the same two characters: every such key has one hash.
std::string oneHashKey(std::uint32_t number)
{
    std::string key;
    for (int bit = 15; bit >= 0; --bit)
        key += (number >> bit & 1) != 0 ? "b9" : "aZ";
    return key;
}

// libplist's XML reader inserted each key with a search in a table of 4096
// chains, and so did its copy of a dictionary it had read, set() on a large
// dictionary, and the copy that writes dates as whole seconds: keys sharing
// one hash, or a large dictionary, took a time growing with the square of
// the keys. Each now takes about four times as long for 65 536 keys as for
// 16 384.
TEST(PropertyListValueTest, XmlDictionariesAndTheirCopiesTakeLinearTimeWhateverTheirKeys)
{
    constexpr std::uint32_t keys = 1u << 16;
    // The lists and values of a quarter of the keys, and of all of them.
    struct Inputs {
        explicit Inputs(std::uint32_t count)
            : oneHash(testing::xmlDictionary(count, oneHashKey)),
              lastRepeated(testing::xmlDictionary(count, shortKey)),
              fromXml(*PropertyListValue::parse(oneHash)),
              fromBinary(*PropertyListValue::parse(testing::binaryDictionary(count, oneHashKey))),
              withOldDate(fromXml)
        {
            lastRepeated.insert(lastRepeated.rfind("</dict>"), "<key>0000</key><string>last</string>");
            withOldDate.set("when", PropertyListValue::date(PropertyListValue::Date(std::chrono::milliseconds(500))));
        }
        std::string oneHash;
        std::string lastRepeated;
        PropertyListValue fromXml;
        PropertyListValue fromBinary;
        PropertyListValue withOldDate;
    };
    const Inputs smaller(keys / 4);
    const Inputs larger(keys);
    struct Case {
        const char* name;
        std::function<std::size_t(const Inputs&)> run; // the entries of the dictionary it gives
    };
    const auto entriesOf = [](const PropertyListValue& value) { return value.keys().size(); };
    const std::vector<Case> cases{
        {"XML, keys of one hash", [&](const Inputs& in) { return entriesOf(*PropertyListValue::parse(in.oneHash)); }},
        {"XML, its first key again at its end",
         [&](const Inputs& in) { return entriesOf(*PropertyListValue::parse(in.lastRepeated)); }},
        {"a copy of an XML dictionary of keys of one hash",
         [&](const Inputs& in) { return entriesOf(PropertyListValue(in.fromXml)); }},
        {"keys set in a binary one", [&](const Inputs& in) {
             PropertyListValue copy = in.fromBinary;
             copy.set(oneHashKey(7), PropertyListValue::string("set"));
             copy.set("new", PropertyListValue::string("set"));
             return entriesOf(copy) - 1;
         }},
        {"written as XML with a date before 2001", [&](const Inputs& in) {
             const std::string xml = in.withOldDate.toXml();
             std::size_t entries = 0;
             for (std::size_t key = xml.find("<key>"); key != std::string::npos; key = xml.find("<key>", key + 1))
                 ++entries;
             return entries - 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [growth, entries] =
            growthOf([&](bool large) { return c.run(large ? larger : smaller); }, mostGrowthOfLinearWork);
        EXPECT_EQ(entries, keys);
        EXPECT_LT(growth, mostGrowthOfLinearWork) << "times the processor time of a quarter of the keys";
    }
    EXPECT_EQ(PropertyListValue::parse(larger.lastRepeated)->item("0000")->asString(), "last");
}

// A text the generated lists hold: plain, with XML's entities and references,
// in CDATA, in UTF-8 of two to four bytes.
std::string generatedText(std::mt19937& random)
{
    static const std::vector<std::string> pieces{
        "plain", " spaced out ", "&amp;", "&lt;tag&gt;", "&apos;&quot;", "&#65;", "&#x42;", "&#xe9;", "&#8364;",
        "&#x1F600;", "\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "<![CDATA[<b>&amp;</b>]]>", "tab\there",
        "line\nbreak", "0123", "key"};
    std::string text;
    for (std::uint32_t count = random() % 4; count-- > 0;)
        text += pieces[random() % pieces.size()];
    return text;
}

// An XML value of every type, containers nested up to `depth` more levels.
std::string generatedValue(std::mt19937& random, int depth)
{
    static const std::vector<std::string> integers{"0", "-1", "42", "+7", "9223372036854775807",
                                                   "-9223372036854775808", "9223372036854775808",
                                                   "18446744073709551615", "0x7f", " 12"};
    static const std::vector<std::string> reals{"0.5", "-1.25e3", "3", "1e-300", "nan", "-inf", "+Infinity",
                                                "6.02214076e23", " 2.5"};
    static const std::vector<std::string> dates{"2001-01-01T00:00:00Z", "1970-01-01T00:00:00Z",
                                                "2024-02-29T23:59:59Z", "1900-12-31T12:00:00Z",
                                                "2038-01-19T03:14:08Z", "2021-02-30T00:00:60Z"};
    static const std::vector<std::string> data{"", "AA==", "AP8=", "SGVs\nbG8=", " QUJD REVG ", "////"};
    const std::uint32_t kind = random() % (depth > 0 ? 10 : 7);
    switch (kind) {
    case 0:
        return random() % 2 ? "<true/>" : "<false/>";
    case 1:
        return "<integer>" + integers[random() % integers.size()] + "</integer>";
    case 2:
        return "<real>" + reals[random() % reals.size()] + "</real>";
    case 3:
        return "<date>" + dates[random() % dates.size()] + "</date>";
    case 4:
        return "<data>" + data[random() % data.size()] + "</data>";
    case 5:
        return random() % 5 == 0 ? "<string/>" : "<string>" + generatedText(random) + "</string>";
    case 6:
        return random() % 3 == 0 ? "<dict/>" : "<array/>";
    case 7: {
        std::string array = "<array>";
        for (std::uint32_t count = random() % 5; count-- > 0;)
            array += generatedValue(random, depth - 1);
        return array + "</array>";
    }
    default: {
        // Few keys, so that a dictionary often repeats one.
        static const std::vector<std::string> keys{"a", "b", "&amp;c", "d<![CDATA[e]]>", "\xC3\xA9", "&#x1F600;", ""};
        std::string dictionary = "<dict>";
        for (std::uint32_t count = random() % 7; count-- > 0;)
            dictionary += "<key>" + keys[random() % keys.size()] + "</key>" + generatedValue(random, depth - 1);
        return dictionary + "</dict>";
    }
    }
}

// The lists libplist's XML reader read are now read by the project's own:
// a corpus of generated lists of every type, nested, with repeated keys,
// entities, references and CDATA, reads the same values either way.
TEST(PropertyListValueTest, GeneratedXmlListsReadAsLibplistsXmlReaderReadThem)
{
    std::mt19937 random(71);
    for (int list = 0; list < 400; ++list) {
        const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)" "\n"
                                R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "x.dtd">)" "\n"
                                R"(<plist version="1.0">)"
            + generatedValue(random, 5) + "</plist>\n";
        SCOPED_TRACE(xml);
        plist_t theirs = nullptr;
        plist_from_xml(xml.data(), static_cast<std::uint32_t>(xml.size()), &theirs);
        ASSERT_TRUE(theirs);
        char* bytes = nullptr;
        std::uint32_t length = 0;
        plist_to_bin(theirs, &bytes, &length);
        const std::string libplistBinary(bytes, length);
        plist_to_bin_free(bytes);
        plist_free(theirs);
        std::string refusal;
        const auto ours = PropertyListValue::parse(xml, &refusal);
        ASSERT_TRUE(ours) << refusal;
        EXPECT_EQ(ours->toBinary(), libplistBinary) << ours->toJson().dump();
    }
}

// A bytes' mutation: cut at a '>' or anywhere, a byte changed, a range left
// out or given twice, or a piece of markup put in.
std::string mutated(std::string bytes, std::mt19937& random)
{
    static const std::vector<std::string> markup{
        R"(<?xml version="1.0"?>)", "<!-- c -->", "<!DOCTYPE plist>", "<plist>", "</plist>", "<dict>", "</dict>",
        "<array>", "</array>", "<key>a</key>", "<array/>", "<dict/>", "<string>", "]]>", "<![CDATA[", "&amp;",
        "&#", "bplist00", "{", "(", ";", "\"", "<", ">"};
    const auto at = [&] { return bytes.empty() ? std::size_t{0} : random() % (bytes.size() + 1); };
    switch (random() % 6) {
    case 0: {
        const std::size_t close = bytes.find('>', at());
        return bytes.substr(0, close == std::string::npos ? bytes.size() : close + 1);
    }
    case 1:
        return bytes.substr(0, at());
    case 2:
        if (!bytes.empty())
            bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
        return bytes;
    case 3: {
        const std::size_t from = at();
        return bytes.erase(from, random() % 16);
    }
    case 4: {
        const std::size_t from = at();
        return bytes.insert(from, bytes.substr(from, random() % 32));
    }
    default:
        return bytes.insert(at(), markup[random() % markup.size()]);
    }
}

// Markup with no top value (a declaration, a comment or a DOCTYPE alone, or
// cut after them) passed the reader's first pass, and building nothing threw
// an internal std::logic_error out of the reader and every reader above it;
// fuzzing hit it in about 1 of 300 mutated lists. Such a text is refused as
// libplist refuses it, and no list that is cut, changed, shortened,
// lengthened or given stray markup makes the reader throw: it reads a value
// or refuses the bytes.
TEST(PropertyListValueTest, ListsWithoutATopValueOrMutatedAreRefusedWithoutThrowing)
{
    for (const testing::ListWithoutTopValue& list : testing::listsWithoutTopValue()) {
        SCOPED_TRACE(list.name);
        EXPECT_EQ(libplistReading(list.bytes), "nothing");
        std::optional<PropertyListValue> value;
        EXPECT_NO_THROW(value = PropertyListValue::parse(list.bytes));
        EXPECT_FALSE(value);
        std::optional<nlohmann::json> view;
        EXPECT_NO_THROW(view = fromPlist(list.bytes));
        EXPECT_EQ(view, std::nullopt);
    }
    std::mt19937 random(2119);
    std::size_t thrown = 0;
    for (int list = 0; list < 300; ++list) {
        const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>)" "\n"
                                R"(<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "x.dtd">)" "\n"
                                R"(<plist version="1.0">)"
            + generatedValue(random, 4) + "</plist>\n";
        const auto read = PropertyListValue::parse(xml);
        ASSERT_TRUE(read) << xml;
        for (const std::string& original : {xml, read->toBinary()}) {
            for (int mutation = 0; mutation < 8; ++mutation) {
                const std::string bytes = mutated(original, random);
                try {
                    PropertyListValue::parse(bytes);
                    fromPlist(bytes);
                } catch (const std::exception& error) {
                    if (++thrown <= 3)
                        ADD_FAILURE() << "threw \"" << error.what() << "\" for " << ::testing::PrintToString(bytes);
                }
            }
        }
    }
    EXPECT_EQ(thrown, 0U) << "mutated lists made the reader throw";
}

// libstdc++'s hash of a text has a fixed seed, so keys that share its value
// can be made offline (here by running its steps backwards): the builder's
// table of a dictionary's keys, and the tables that find a repeated key, put
// every such key in one slot, and 16 384 of them took over 50 times the
// processor time of random keys. Their hash is keyed per process now: such
// keys read, in XML and in binary with a repeated key, in time linear in
// their number, 16 384 about four times as long as 4 096.
TEST(PropertyListValueTest, KeysSharingAFixedSeedsHashAreReadInLinearTime)
{
    constexpr std::uint32_t count = 16'384;
    const std::vector<std::string> colliding = testing::keysOfOneStdHash(count);
    const std::size_t shared = std::hash<std::string_view>{}(colliding.front());
    ASSERT_EQ(std::count_if(colliding.begin(), colliding.end(),
                            [&](const std::string& key) { return std::hash<std::string_view>{}(key) == shared; }),
              count);
    const auto xml = [&](std::uint32_t keys) {
        return testing::xmlDictionary(keys, [&](std::uint32_t index) { return colliding[index]; });
    };
    // Its first key again at its end: the reader copies it to keep that key once.
    const auto binaryRepeating = [&](std::uint32_t keys) {
        return testing::binaryDictionary(keys + 1, [&](std::uint32_t index) { return colliding[index % keys]; });
    };
    struct Form {
        const char* name;
        std::function<std::string(std::uint32_t keys)> list;
    };
    for (const Form& form : {Form{"XML", xml}, Form{"binary, its first key again at its end", binaryRepeating}}) {
        SCOPED_TRACE(form.name);
        const std::string smaller = form.list(count / 4);
        const std::string larger = form.list(count);
        const auto [growth, root] = growthOf(
            [&](bool large) { return PropertyListValue::parse(large ? larger : smaller); }, mostGrowthOfLinearWork);
        ASSERT_TRUE(root);
        EXPECT_EQ(root->keys().size(), count);
        EXPECT_LT(growth, mostGrowthOfLinearWork) << "times the processor time of a quarter of the keys";
    }
}

// libplist wrote half a UTF-16 pair as another character, or dropped it,
// and took bytes that are no UTF-8 (or no ASCII, in a binary ASCII string)
// as they were: the report held an altered text or invalid UTF-8. Each such
// list is refused by name, in a key or a value, as U+0000 is; a pair given
// as two XML references reads as its one character.
TEST(PropertyListValueTest, HalfAUtf16PairOrBytesOfNoTextAreRefusedInEveryForm)
{
    using testing::BinaryObject;
    const auto binaryEntry = [](const BinaryObject& key, const BinaryObject& value) {
        return testing::binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2}, {}}, key, value});
    };
    const BinaryObject plainKey{BinaryObject::Kind::string, {}, "k"};
    const BinaryObject one = testing::integerObject(1, 1);
    const auto utf16 = [](std::initializer_list<std::uint16_t> units) {
        std::string text;
        for (const std::uint16_t unit : units)
            text += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
        return BinaryObject{BinaryObject::Kind::utf16String, {}, text};
    };
    const auto xmlEntry = [](const std::string& key, const std::string& value) {
        return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>)" + key + "</key><string>"
            + value + "</string></dict></plist>";
    };
    const std::string halfPair = "one of its strings or keys holds half a UTF-16 pair without the other half";
    const std::string notUtf8 = "one of its strings or keys is not UTF-8";
    const std::string notAscii = "one of its ASCII strings or keys holds a byte above 0x7F, which is no ASCII";
    const std::string smile = "\xF0\x9F\x98\x80";
    struct Case {
        const char* name;
        std::string list;
        std::string refusal;
        std::string reads = {}; // the value of "k", when read
    };
    const std::vector<Case> cases{
        {"a binary key of a high half", binaryEntry(utf16({0xD800}), one), halfPair},
        {"a binary key of a low half", binaryEntry(utf16({0xDC00}), one), halfPair},
        {"a binary value of halves apart", binaryEntry(plainKey, utf16({'x', 0xD83D, ' ', 'y', 0xDE00, ' ', 'z'})),
         halfPair},
        {"a binary value of a high half before a pair",
         binaryEntry(plainKey, utf16({0xD83D, 0xD83D, 0xDE00, ' ', 's'})), halfPair},
        {"a binary value ending in a high half", binaryEntry(plainKey, utf16({'a', 0xD83D})), halfPair},
        {"a binary value of a pair", binaryEntry(plainKey, utf16({0xD83D, 0xDE00})), "", smile},
        {"a binary ASCII value with a high byte",
         binaryEntry(plainKey, {BinaryObject::Kind::string, {}, "a\xFF" "b"}), notAscii},
        {"a binary ASCII key with a high byte", binaryEntry({BinaryObject::Kind::string, {}, "k\x80"}, one), notAscii},
        {"an XML pair of references", xmlEntry("k", "&#xD83D;&#xDE00;"), "", smile},
        {"an XML pair of decimal references", xmlEntry("k", "a&#55357;&#56832;b"), "", "a" + smile + "b"},
        {"an XML reference to a high half", xmlEntry("k", "a&#xD800;b"), halfPair},
        {"an XML reference to a low half", xmlEntry("k", "&#xDE00;"), halfPair},
        {"an XML reference to a high half before text", xmlEntry("k", "&#xD83D;x&#xDE00;"), halfPair},
        {"an XML key of a reference to a half", xmlEntry("&#xDBFF;", "v"), halfPair},
        {"XML bytes of an encoded surrogate", xmlEntry("k", "a\xED\xA0\x80" "b"), notUtf8},
        {"XML bytes FF FE", xmlEntry("k", "\xFF\xFE"), notUtf8},
        {"XML bytes of an overlong slash", xmlEntry("k", "\xC0\xAF"), notUtf8},
        {"an XML key of Latin-1 bytes", xmlEntry("caf\xE9", "v"), notUtf8},
        {"XML bytes of no UTF-8 in CDATA", xmlEntry("k", "<![CDATA[\xF5\x80\x80\x80]]>"), notUtf8},
        {"XML UTF-8 and references", xmlEntry("k", "caf\xC3\xA9 &#xE9;&amp;"), "", "caf\xC3\xA9 \xC3\xA9&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string refusal;
        const auto value = PropertyListValue::parse(c.list, &refusal);
        EXPECT_EQ(refusal, c.refusal);
        if (c.refusal.empty()) {
            ASSERT_TRUE(value);
            EXPECT_EQ(value->item("k")->asString(), c.reads);
        } else {
            EXPECT_FALSE(value) << "read as " << value->toJson().dump();
        }
    }
}

// The growth of the peak memory of a child process that parses the bytes, in
// MiB, or -1 where the child failed; the test's own process keeps its peak.
long peakGrowthOfParsing(const std::string& bytes, std::string& refusal)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        std::string why;
        const bool read = PropertyListValue::parse(bytes, &why).has_value();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const std::string report = std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024) + "\n"
            + (read ? "read" : why);
        [[maybe_unused]] const auto written = write(pipeEnds[1], report.data(), report.size());
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string report;
    char buffer[256];
    for (ssize_t count; (count = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, static_cast<std::size_t>(count));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const std::size_t lineEnd = report.find('\n');
    if (!WIFEXITED(status) || lineEnd == std::string::npos)
        return -1;
    refusal = report.substr(lineEnd + 1);
    return std::stol(report.substr(0, lineEnd));
}

// A list of 82 KB that refers to one 64 KiB data object 8000 times expanded
// to 512 MiB in libplist (and the builder wrote each copy once more when a
// key repeated): the bytes a list may expand to are bounded, each shared
// string or data counted each time it is reached. Such a list is refused
// before anything is built; a list a device writes, sharing short texts
// and some data, reads.
TEST(PropertyListValueTest, ListsExpandingPastTheirBoundAreRefusedInBoundedMemory)
{
    using testing::BinaryObject;
    const BinaryObject block{BinaryObject::Kind::data, {}, std::string(64 * 1024, '\xA5')};
    const BinaryObject key{BinaryObject::Kind::string, {}, "k"};
    std::vector<std::uint32_t> repeatedKey(8000, 2);
    repeatedKey.insert(repeatedKey.end(), 8000, 1);
    // A device's list: 100 000 references to a class name, 2000 to a 2 KiB block.
    std::vector<std::uint32_t> deviceReferences;
    for (std::uint32_t index = 0; index < 102'000; ++index)
        deviceReferences.push_back(index % 51 == 0 ? 2 : 1);
    struct Case {
        const char* name;
        std::string list;
        std::string refusal; // empty: it reads
    };
    const std::string tooManyBytes =
        "its objects refer to each other so often that its strings and data would take more than 67108864 bytes";
    const std::vector<Case> cases{
        {"an array of 8000 references to 64 KiB",
         testing::binaryPropertyList({{BinaryObject::Kind::array, std::vector<std::uint32_t>(8000, 1), {}}, block}),
         tooManyBytes},
        {"a key repeated 8000 times, each with 64 KiB",
         testing::binaryPropertyList({{BinaryObject::Kind::dictionary, repeatedKey, {}}, block, key}), tooManyBytes},
        {"a device's list sharing its texts and data",
         testing::binaryPropertyList({{BinaryObject::Kind::array, deviceReferences, {}},
                                      {BinaryObject::Kind::string, {}, "NSMutableDictionaryOfTheArchive"},
                                      {BinaryObject::Kind::data, {}, std::string(2048, '\x5A')}}),
         ""},
    };
    constexpr long mostGrowthMiB = 48;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.list.size(), 400'000u);
        std::string outcome;
        const long growth = peakGrowthOfParsing(c.list, outcome);
        ASSERT_GE(growth, 0) << "the child failed";
        EXPECT_EQ(outcome, c.refusal.empty() ? "read" : c.refusal);
        if (!c.refusal.empty()) {
            EXPECT_LT(growth, mostGrowthMiB) << "MiB more at the peak";
        }
    }
    const auto device = PropertyListValue::parse(cases.back().list);
    ASSERT_TRUE(device);
    const std::vector<PropertyListValue> elements = device->elements();
    ASSERT_EQ(elements.size(), 102'000u);
    EXPECT_EQ(elements[1].asString(), "NSMutableDictionaryOfTheArchive");
    EXPECT_EQ(elements[51].asData(), std::string(2048, '\x5A'));
}

TEST(PropertyListValueTest, CopiesAreDeepAndRemovalWorks)
{
    PropertyListValue original = everyType();
    PropertyListValue copy = original;
    copy.remove("name");
    copy.set("flag", PropertyListValue::boolean(false));
    EXPECT_TRUE(original.contains("name"));
    EXPECT_EQ(original.item("flag")->asBoolean(), true);
    EXPECT_FALSE(copy.contains("name"));
    EXPECT_EQ(copy.item("flag")->asBoolean(), false);

    // Built of entries at once, a repeated key in its first place with its last value.
    const PropertyListValue built = PropertyListValue::dictionary(
        {{"a", PropertyListValue::integer(1)}, {"list", original.item("list").value()}, {"a", copy}});
    EXPECT_EQ(built.keys(), (std::vector<std::string>{"a", "list"}));
    EXPECT_EQ(built.item("a")->item("flag")->asBoolean(), false);
    EXPECT_EQ(built.item("list")->elements().at(0).asString(), "disk4");
}

TEST(PropertyListValueTest, JsonViewsOfTheToolOutputs)
{
    const nlohmann::json value = {{"AllDisks", {"disk0", "disk4"}}, {"Size", 500107862016ULL}, {"Internal", false}};
    EXPECT_EQ(fromPlist(toXmlPlist(value)), value);
    EXPECT_EQ(fromPlist(PropertyListValue::fromJson(value).toBinary()), value);
    EXPECT_EQ(fromPlist("neither XML nor binary"), std::nullopt);
    EXPECT_EQ(PropertyListValue::parse(""), std::nullopt);
}

// Integers nested anywhere read as the numbers the list holds: negative ones
// signed, sizes and numbers from 2^63 unsigned, in both forms and from a
// file's XML text; dates and data read as null, or as the caller's JSON of them.
TEST(PropertyListValueTest, NestedNumbersDatesAndDataInTheJsonView)
{
    PropertyListValue list = PropertyListValue::array();
    list.append(PropertyListValue::integer(-1));
    list.append(PropertyListValue::integer(std::numeric_limits<std::int64_t>::min()));
    list.append(PropertyListValue::unsignedInteger(1ULL << 40));
    list.append(PropertyListValue::date(utc(2023, 11, 15)));
    list.append(PropertyListValue::data(std::string("\0\xFF", 2)));
    list.append(PropertyListValue::unsignedInteger(1ULL << 63));
    list.append(PropertyListValue::unsignedInteger(std::numeric_limits<std::uint64_t>::max()));
    PropertyListValue root = PropertyListValue::dictionary();
    root.set("list", list);
    const std::string fileXml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>list</key>)"
                                "<array><integer>-1</integer><integer>-9223372036854775808</integer>"
                                "<integer>1099511627776</integer><date>2023-11-15T00:00:00Z</date><data>AP8=</data>"
                                "<integer>9223372036854775808</integer><integer>18446744073709551615</integer>"
                                "</array></dict></plist>";
    const std::string fileBinary = PropertyListValue::parse(fileXml)->toBinary();
    for (const std::string& bytes : {root.toXml(), root.toBinary(), fileXml, fileBinary}) {
        const nlohmann::json view = fromPlist(bytes).value();
        // As text: JSON values compare a signed and an unsigned number by their bits.
        EXPECT_EQ(view.dump(), R"({"list":[-1,-9223372036854775808,1099511627776,null,null,9223372036854775808,)"
                               R"(18446744073709551615]})");
        EXPECT_TRUE(view["list"][2].is_number_unsigned()) << "a disk size reads as unsigned";
        const auto described = PropertyListValue::parse(bytes)->toJson([](const PropertyListValue& value) {
            return value.type() == Type::date ? nlohmann::json(value.asDate()->time_since_epoch().count())
                                              : nlohmann::json(value.asData()->size());
        });
        EXPECT_EQ(described["list"][3], utc(2023, 11, 15).time_since_epoch().count());
        EXPECT_EQ(described["list"][4], 2);
    }
}

// libplist's own free recurses once per level: a tree deeper than any list
// parse gives (an XML reader and a scan of its bytes could still part ways)
// is measured and freed without it, dictionaries and wide arrays on its way.
TEST(PropertyListTreeTest, TreesOfAnyDepthAreMeasuredAndFreedWithoutRecursion)
{
    struct Case {
        const char* name;
        std::size_t depth;
        std::size_t leavesPerLevel;
    };
    for (const Case& c : std::vector<Case>{{"a chain", 300'000, 0}, {"wide levels", 5000, 20}}) {
        SCOPED_TRACE(c.name);
        const auto add = [](plist_t container, const std::string& key, plist_t item) {
            if (plist_get_node_type(container) == PLIST_DICT)
                plist_dict_set_item(container, key.c_str(), item);
            else
                plist_array_append_item(container, item);
        };
        const plist_t root = plist_new_array();
        plist_t level = root;
        for (std::size_t depth = 1; depth < c.depth; ++depth) {
            const plist_t child = depth % 3 == 0 ? plist_new_dict() : plist_new_array();
            for (std::size_t leaf = 0; leaf <= c.leavesPerLevel; ++leaf) {
                if (leaf == c.leavesPerLevel / 2)
                    add(level, "next", child);
                if (leaf < c.leavesPerLevel)
                    add(level, "leaf " + std::to_string(leaf), plist_new_uint(leaf));
            }
            level = child;
        }
        EXPECT_EQ(nestingOf(root), c.depth);
        freeTree(root, PropertyListValue::deepestNesting);
    }
    const plist_t lone = plist_new_bool(1);
    EXPECT_EQ(nestingOf(lone), 0U);
    freeTree(lone, PropertyListValue::deepestNesting);
}

} // namespace
} // namespace quarn::plist
