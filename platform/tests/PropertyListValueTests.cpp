#include "platform/plist/PropertyListValue.h"

#include <gtest/gtest.h>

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
