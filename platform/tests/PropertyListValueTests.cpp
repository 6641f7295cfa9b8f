#include "platform/plist/PropertyListValue.h"

#include <gtest/gtest.h>

#include <chrono>

namespace quarn::plist {
namespace {

using Type = PropertyListValue::Type;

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

TEST(PropertyListValueTest, DatesOutsideTheDateRangeAreAbsent)
{
    for (const char* text : {"4001-01-01T00:00:00Z", "1600-01-01T00:00:00Z", "2263-01-01T00:00:00Z"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(dateOfXml(text), std::nullopt);
    }
}

// The binary form keeps fractions of a second, also before 2001.
TEST(PropertyListValueTest, BinaryDatesKeepTheirMicroseconds)
{
    using std::chrono::microseconds;
    for (const PropertyListValue::Date date : {utc(1999, 12, 31, 23, 59, 58) + microseconds(250'000),
                                               utc(2024, 2, 29, 12, 0, 0) + microseconds(999'999)}) {
        PropertyListValue root = PropertyListValue::dictionary();
        root.set("when", PropertyListValue::date(date));
        EXPECT_EQ(PropertyListValue::parse(root.toBinary())->item("when")->asDate(), date);
    }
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
}

TEST(PropertyListValueTest, JsonViewsOfTheToolOutputs)
{
    const nlohmann::json value = {{"AllDisks", {"disk0", "disk4"}}, {"Size", 500107862016ULL}, {"Internal", false}};
    EXPECT_EQ(fromPlist(toXmlPlist(value)), value);
    EXPECT_EQ(fromPlist(PropertyListValue::fromJson(value).toBinary()), value);
    EXPECT_EQ(fromPlist("neither XML nor binary"), std::nullopt);
    EXPECT_EQ(PropertyListValue::parse(""), std::nullopt);
}

} // namespace
} // namespace quarn::plist
