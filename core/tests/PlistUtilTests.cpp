#include "core/Utils/PlistUtil.h"
#include "core/tests/CapturedLog.h"
#include "testing/BinaryPropertyList.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace quarn::testing;
using Value = PlistUtil::Value;

// A list the platform's reader refuses whole: its sound entries read as
// nothing, as those of any list it cannot read.
const std::string kMalformedValue = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                                    "<key>Name</key><string>Examiner</string><key>Count</key><integer>42abc</integer>"
                                    "<key>Enabled</key><true/></dict></plist>";

class PlistUtilTest : public ::testing::Test {
protected:
    fs::path write(const Value& root, bool binary = false)
    {
        return putFile(file, binary ? root.toBinary() : root.toXml());
    }

    static Value settings()
    {
        Value root = Value::dictionary();
        root.set("Name", Value::string("Examiner"));
        root.set("Count", Value::integer(42));
        root.set("Ratio", Value::real(0.25));
        root.set("Enabled", Value::boolean(true));
        root.set("Empty", Value::string(""));
        return root;
    }

    TemporaryDirectory folder;
    fs::path file = folder / "settings.plist";
};

TEST_F(PlistUtilTest, TypedReadsGiveTheValueOrTheirDefault)
{
    write(settings());
    EXPECT_EQ(PlistUtil::string("Name", file), "Examiner");
    EXPECT_EQ(PlistUtil::integer("Count", file), 42);
    EXPECT_EQ(PlistUtil::doubleValue("Ratio", file), 0.25);
    EXPECT_EQ(PlistUtil::doubleValue("Count", file), 42.0) << "numbers convert";
    EXPECT_TRUE(PlistUtil::boolValue("Enabled", file));
    EXPECT_EQ(PlistUtil::integer("Name", file), 0) << "a text is no integer";
    EXPECT_EQ(PlistUtil::string("Count", file), std::nullopt);
    EXPECT_EQ(PlistUtil::allKeys(file), (std::vector<std::string>{"Name", "Count", "Ratio", "Enabled", "Empty"}));
    EXPECT_TRUE(PlistUtil::contains("Empty", file));
    EXPECT_FALSE(PlistUtil::contains("name", file)) << "keys compare with their letter case";

    for (const fs::path& unusable : {folder / "missing.plist", putFile(folder / "array.plist", Value::array().toXml()),
                                     putFile(folder / "junk.plist", "not a property list"),
                                     putFile(folder / "refused.plist", kMalformedValue)}) {
        EXPECT_FALSE(PlistUtil::boolValue("Enabled", unusable));
        EXPECT_EQ(PlistUtil::integer("Count", unusable), 0);
        EXPECT_EQ(PlistUtil::string("Name", unusable), std::nullopt);
        EXPECT_FALSE(PlistUtil::contains("Name", unusable));
        EXPECT_TRUE(PlistUtil::allKeys(unusable).empty());
    }
}

TEST_F(PlistUtilTest, AChangeKeepsTheOtherKeysAndWritesXml)
{
    write(settings(), true);
    PlistUtil::set("Analyst", "Name", file);
    PlistUtil::set(7, "Count", file);
    PlistUtil::set(PlistUtil::Bytes{0, 1, 255}, "Blob", file);
    PlistUtil::set(std::vector<Value>{Value::string("a"), Value::integer(2)}, "List", file);
    PlistUtil::set(PlistUtil::Dictionary{{"inner", Value::boolean(false)}}, "Nested", file);
    PlistUtil::removeValue("Empty", file);

    EXPECT_TRUE(contentOf(file).starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << contentOf(file);
    EXPECT_EQ(PlistUtil::allKeys(file),
              (std::vector<std::string>{"Name", "Count", "Ratio", "Enabled", "Blob", "List", "Nested"}));
    EXPECT_EQ(PlistUtil::string("Name", file), "Analyst");
    EXPECT_EQ(PlistUtil::integer("Count", file), 7);
    EXPECT_EQ(PlistUtil::doubleValue("Ratio", file), 0.25);
    EXPECT_EQ(PlistUtil::data("Blob", file), (PlistUtil::Bytes{0, 1, 255}));
    const auto list = PlistUtil::array("List", file);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].asString(), "a");
    EXPECT_EQ((*list)[1].asInteger(), 2);
    const auto nested = PlistUtil::dictionary("Nested", file);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->at("inner").asBoolean(), false);
}

// A binary dictionary may repeat a key: each read gives it once, in its first
// place with its last value, as the file's XML form does.
TEST_F(PlistUtilTest, AKeyThatABinaryFileRepeatsIsReadOnceWithItsLastValue)
{
    const testing::RepeatedKeys lists;
    for (const std::string& bytes : {lists.xml, lists.binary}) {
        SCOPED_TRACE(bytes.starts_with("bplist") ? "binary" : "XML");
        putFile(file, bytes);
        EXPECT_EQ(PlistUtil::allKeys(file), (std::vector<std::string>{"a", "b", "Nested"}));
        EXPECT_EQ(PlistUtil::integer("a", file), 3);
        const auto nested = PlistUtil::dictionary("Nested", file);
        ASSERT_TRUE(nested);
        ASSERT_EQ(nested->size(), 1u);
        EXPECT_EQ(nested->at("a").asInteger(), 3);
    }
}

// A file in the older text form reads like the others, its numbers as the
// strings the form holds; a change rewrites it as XML with the same entries.
TEST_F(PlistUtilTest, AFileInTheTextFormIsReadAndAChangeRewritesItAsXml)
{
    putFile(file, "// settings\n{ textKey = \"textValue\"; num = 12; list = (a, \"b c\"); "
                  "nested = { blob = <00ff>; }; }\n");
    EXPECT_EQ(PlistUtil::allKeys(file), (std::vector<std::string>{"textKey", "num", "list", "nested"}));
    EXPECT_EQ(PlistUtil::string("textKey", file), "textValue");
    EXPECT_EQ(PlistUtil::string("num", file), "12");
    EXPECT_EQ(PlistUtil::integer("num", file), 0) << "the text form has no numbers";

    PlistUtil::set("Analyst", "Name", file);

    EXPECT_TRUE(contentOf(file).starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << contentOf(file);
    EXPECT_EQ(PlistUtil::allKeys(file), (std::vector<std::string>{"textKey", "num", "list", "nested", "Name"}));
    EXPECT_EQ(PlistUtil::string("textKey", file), "textValue");
    EXPECT_EQ(PlistUtil::string("num", file), "12");
    EXPECT_EQ(PlistUtil::string("Name", file), "Analyst");
    const auto list = PlistUtil::array("list", file);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[1].asString(), "b c");
    const auto nested = PlistUtil::dictionary("nested", file);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->at("blob").asData(), std::string("\0\xFF", 2));
}

TEST_F(PlistUtilTest, DatesAndMissingFiles)
{
    // The XML form keeps dates to the second.
    const Date when = Date(std::chrono::seconds(1714572202));
    PlistUtil::set(when, "Created", file);
    EXPECT_EQ(PlistUtil::date("Created", file), when);
    EXPECT_NE(contentOf(file).find("<date>2024-05-01T14:03:22Z</date>"), std::string::npos) << contentOf(file);

    // Beyond the 32-bit seconds around 2001; a date no Date holds is absent and logged.
    const Date later = Date(std::chrono::sys_days(std::chrono::year(2100) / 1 / 1).time_since_epoch());
    PlistUtil::set(later, "Later", file);
    EXPECT_EQ(PlistUtil::date("Later", file), later);
    std::string text = contentOf(file);
    text.replace(text.find("2100-01-01"), 10, "4001-01-01");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(PlistUtil::date("Later", file), std::nullopt);
    EXPECT_NE(capturedLog().find("The date Later of " + file.filename().string() + " lies outside the dates"),
              std::string::npos);

    // A fraction of a second: the XML form gets the second the date falls in,
    // on both sides of 1970 and 2001; a binary file keeps the fraction.
    using namespace std::chrono;
    for (const auto& [fraction, text] :
         {std::pair{Date(sys_days(1999y / 12 / 31).time_since_epoch() + 86399s + 500ms), "1999-12-31T23:59:59Z"},
          std::pair{Date(sys_days(1969y / 12 / 31).time_since_epoch() + 86399s + 500ms), "1969-12-31T23:59:59Z"},
          std::pair{Date(sys_days(2001y / 1 / 1).time_since_epoch() + 250ms), "2001-01-01T00:00:00Z"}}) {
        SCOPED_TRACE(text);
        PlistUtil::set(fraction, "Fraction", file);
        EXPECT_NE(contentOf(file).find(std::string("<key>Fraction</key>\n\t<date>") + text + "</date>"),
                  std::string::npos) << contentOf(file);
        EXPECT_EQ(PlistUtil::date("Fraction", file), floor<seconds>(fraction));
        Value binary = Value::dictionary();
        binary.set("Fraction", Value::date(fraction));
        write(binary, /*binary=*/true);
        EXPECT_EQ(PlistUtil::date("Fraction", file), fraction);
    }

    const fs::path fresh = folder / "fresh.plist";
    PlistUtil::removeValue("Anything", fresh);
    ASSERT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(PlistUtil::allKeys(fresh).empty());
    EXPECT_EQ(Value::parse(contentOf(fresh))->type(), Value::Type::dictionary);
}

// A file that is no dictionary's list reads as none, and is never replaced:
// a list of another kind, text, a list with a malformed value, and markup
// with no top value (a declaration, a comment, a DOCTYPE, or a list cut
// after its DOCTYPE), whose reading threw out of every read and change.
TEST_F(PlistUtilTest, AFileThatIsNoDictionaryIsNeverReplaced)
{
    std::vector<std::string> contents{Value::array().toXml(), "not a property list", kMalformedValue};
    for (const ListWithoutTopValue& list : listsWithoutTopValue())
        contents.push_back(list.bytes);
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        putFile(file, content);
        EXPECT_TRUE(PlistUtil::allKeys(file).empty());
        EXPECT_EQ(PlistUtil::string("Name", file), std::nullopt);
        EXPECT_FALSE(PlistUtil::boolValue("Enabled", file));
        PlistUtil::set(true, "Enabled", file);
        PlistUtil::removeValue("Enabled", file);
        EXPECT_EQ(contentOf(file), content);
    }
    EXPECT_NE(capturedLog().find("Failed to write plist at settings.plist: "), std::string::npos);
}

// A key or a string holding U+0000 aborted the process in libplist. Such a
// file reads as no list at all, its sound entries as their defaults, and is
// never replaced.
TEST_F(PlistUtilTest, AFileHoldingUPlus0000ReadsAsAbsentAndIsNeverReplaced)
{
    const std::string binary = binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2, 3, 4}, {}},
                                                   {BinaryObject::Kind::string, {}, "Name"},
                                                   {BinaryObject::Kind::utf16String, {}, std::string("\0\xE9\0\0", 4)},
                                                   {BinaryObject::Kind::string, {}, "Examiner"},
                                                   {BinaryObject::Kind::trueValue, {}, {}}});
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                            "<key>Name</key><string>Examiner</string><key>Note</key><string>a"
                            + std::string(1, '\0') + "b</string></dict></plist>";
    for (const std::string& content : {binary, xml}) {
        SCOPED_TRACE(content.starts_with("bplist") ? "binary" : "XML");
        putFile(file, content);
        EXPECT_TRUE(PlistUtil::allKeys(file).empty());
        EXPECT_EQ(PlistUtil::string("Name", file), std::nullopt);
        EXPECT_FALSE(PlistUtil::contains("Name", file));
        PlistUtil::set(true, "Enabled", file);
        EXPECT_EQ(contentOf(file), content);
    }
}

TEST_F(PlistUtilTest, AFailedWriteIsLoggedAndLeavesNoFile)
{
    const fs::path below = folder / "no-such-folder" / "x.plist";
    PlistUtil::set(true, "Enabled", below);
    EXPECT_FALSE(fs::exists(below.parent_path()));
    EXPECT_NE(capturedLog().find("Failed to write plist at x.plist: "), std::string::npos);
}

} // namespace
} // namespace quarn
