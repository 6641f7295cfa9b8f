/*
 * Pins down the small helpers for JSON values, text, paths, lists and waiting, mostly with tables
 * of inputs and expected results that a loop walks. The JSON getter tests share one constant
 * object, while the others build their own input. Some reach beyond plain values: they set the
 * boot environment flag, change the system time zone, run a real shell or cancel a wait from a
 * second thread.
 */
#include "core/Extensions/ArrayExtensions.h"
#include "core/Extensions/CollectionExtensions.h"
#include "core/Extensions/DictionaryExtensions.h"
#include "core/Extensions/PipeExtensions.h"
#include "core/Extensions/StringExtensions.h"
#include "core/Extensions/TaskExtensions.h"
#include "core/Extensions/URLExtensions.h"
#include "core/Services/AuthenticationService.h"

#include "core/tests/DateTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>

using namespace quarn;
using nlohmann::json;

namespace {

// The limits sit side by side: "max" is the largest signed 64-bit integer, "pastMax" is one more,
// and "unsignedMax" is a JSON number that only an unsigned 64-bit integer can hold.
const json sample = json::parse(R"({
    "number": 42, "negative": -7, "text": "42", "plus": "+42", "minus": "-7", "padded": " 42",
    "fraction": 4.2, "fractionText": "4.2", "empty": "", "sign": "-", "nines": "99999999999999999999",
    "max": "9223372036854775807", "pastMax": "9223372036854775808", "unsignedMax": 18446744073709551615,
    "flag": true, "trueText": "true", "five": 5, "object": {"a": 1}, "list": [1, "b"]
})");

// A text counts as an integer only as a whole: one optional sign, then digits that fit 64 signed
// bits. So "+42" gives 42, while " 42" and "4.2" give nothing, and a value out of range is refused
// rather than clamped or wrapped.
TEST(DictionaryExtensions, IntegerGettersReadNumbersAndStrictDecimalTexts)
{
    struct Case {
        const char* key;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"number", 42}, {"negative", -7}, {"text", 42}, {"plus", 42}, {"minus", -7},
        {"max", 9223372036854775807}, {"padded", std::nullopt}, {"fraction", std::nullopt},
        {"fractionText", std::nullopt}, {"empty", std::nullopt}, {"sign", std::nullopt},
        {"nines", std::nullopt}, {"pastMax", std::nullopt}, {"unsignedMax", std::nullopt},
        {"flag", std::nullopt}, {"missing", std::nullopt}, {"object", std::nullopt},
    };
    // Both getters must agree on each key. The key is printed because a failed EXPECT lets the
    // loop go on.
    for (const auto& testCase : cases) {
        EXPECT_EQ(intValue(sample, testCase.key), testCase.expected) << testCase.key;
        EXPECT_EQ(int64Value(sample, testCase.key), testCase.expected) << testCase.key;
    }
    EXPECT_EQ(parseDecimalInteger("+-5"), std::nullopt);
    EXPECT_EQ(parseDecimalInteger("+"), std::nullopt);
}

TEST(DictionaryExtensions, OtherGettersGiveTheirFallbackForOtherTypes)
{
    EXPECT_EQ(stringValue(sample, "text"), "42");
    EXPECT_EQ(stringValue(sample, "five"), "");
    EXPECT_EQ(stringValue(sample, "missing"), "");
    EXPECT_TRUE(boolValue(sample, "flag"));
    EXPECT_FALSE(boolValue(sample, "trueText"));
    EXPECT_FALSE(boolValue(sample, "missing"));
    EXPECT_EQ(dictionaryValue(sample, "object"), json::parse(R"({"a": 1})"));
    EXPECT_EQ(dictionaryValue(sample, "list"), std::nullopt);
    EXPECT_EQ(arrayValue(sample, "list"), json::parse(R"([1, "b"])"));
    EXPECT_EQ(arrayValue(sample, "object"), std::nullopt);
    // An array has no keys, even when one of its elements equals the key. The getter must give its
    // fallback here, where a plain lookup by key in nlohmann::json would throw.
    EXPECT_EQ(stringValue(json::array({"text"}), "text"), "");
}

// A missing collection and a present but empty one count alike. Only the size matters, so a vector
// holding a single 0 is not empty.
TEST(CollectionExtensions, EmptinessOfOptionalAndPlainCollections)
{
    EXPECT_TRUE(isNilOrEmpty(std::optional<std::vector<int>>()));
    EXPECT_TRUE(isNilOrEmpty(std::optional<std::string>("")));
    EXPECT_FALSE(isNilOrEmpty(std::optional(std::vector<int>{1})));
    EXPECT_FALSE(isNotEmpty(std::string()));
    EXPECT_FALSE(isNotEmpty(std::vector<int>()));
    EXPECT_TRUE(isNotEmpty(std::vector<int>{0}));
}

TEST(StringExtensions, ShellSingleQuotingMakesOneWordOfAnyText)
{
    // Each quote in the text closes the word, adds an escaped quote and opens it again, so it's
    // becomes 'it'\''s'. Empty text still gives '', since otherwise the shell would see no
    // argument at all.
    const std::pair<const char*, const char*> cases[] = {
        {"it's", R"('it'\''s')"},
        {"", "''"},
        {"plain", "'plain'"},
        {"a b; rm -rf / $(x) `y` \"z\"", "'a b; rm -rf / $(x) `y` \"z\"'"},
        {"''", R"(''\'''\''')"},
    };
    for (const auto& [text, quoted] : cases)
        EXPECT_EQ(shellSingleQuoted(text), quoted) << text;
}

TEST(StringExtensions, ShellSingleQuotingStaysOnInTheBootEnvironment)
{
    // The flag is static and shared by the whole process, so it is set to false again before other
    // tests run.
    AuthenticationService::isBootEnv = true;
    const std::string quoted = shellSingleQuoted("x'; reboot; '");
    AuthenticationService::isBootEnv = false;

    EXPECT_EQ(quoted, R"('x'\''; reboot; '\''')");
}

TEST(StringExtensions, QuotedTextReachesTheShellUnchanged)
{
    // printf's %s leaves escapes in its argument alone, so any difference in the output comes from
    // the quoting. The text holds a backslash followed by n, not a line break.
    const std::string value = "a'b \"c\" $HOME `id` ; \\n *";
    const std::string command = "printf %s " + shellSingleQuoted(value);
    FILE* shell = popen(command.c_str(), "r");
    ASSERT_NE(shell, nullptr);
    // The output is read before pclose, which closes the stream that the descriptor belongs to.
    const std::string output = readString(fileno(shell));
    pclose(shell);

    EXPECT_EQ(output, value);
}

TEST(StringExtensions, CleaningAndTrimming)
{
    // Spaces, underscores, dots and hyphens are dropped, but a tab stays. Lowercasing reaches past
    // ASCII, as Ä shows.
    EXPECT_EQ(cleanLowercased("  Created_At."), "createdat");
    EXPECT_EQ(cleanLowercased("ÄB-c\td"), "äbc\td");
    EXPECT_EQ(dropFileSchemePrefix("file:///Users/a"), "/Users/a");
    EXPECT_EQ(dropFileSchemePrefix("FILE:///Users/a"), "FILE:///Users/a");
    EXPECT_EQ(trimAsterisks("**a*b**"), "a*b");
    EXPECT_EQ(trimAsterisks("***"), "");
    EXPECT_EQ(decodedURLPath("/tmp/a%20b%C3%A9"), "/tmp/a bé");
    // A text that cannot be decoded comes back as it was: a lone percent sign, digits that are not
    // hexadecimal, or bytes that are not UTF-8, such as a single FF.
    EXPECT_EQ(decodedURLPath("/tmp/100%"), "/tmp/100%");
    EXPECT_EQ(decodedURLPath("/tmp/%zz"), "/tmp/%zz");
    EXPECT_EQ(decodedURLPath("/tmp/%FF"), "/tmp/%FF");
    // The second argument lists the characters to keep besides letters and digits. Others are
    // encoded byte by byte in UTF-8, so é becomes %C3%A9. The percent sign is encoded too, or
    // decoding would not restore the text.
    EXPECT_EQ(percentEncoded("a b'(é)%/", "-._~"), "a%20b%27%28%C3%A9%29%25%2F");
    EXPECT_EQ(percentEncoded("a b'(é)%/", "'()/"), "a%20b'(%C3%A9)%25/");
    EXPECT_EQ(decodedURLPath(percentEncoded("Chat 聊天 (1%)", "")), "Chat 聊天 (1%)");
    EXPECT_EQ(repeated("ab", 3), "ababab");
    EXPECT_EQ(repeated("ab", 0), "");
}

TEST(StringExtensions, AsSingleLineReplacesBreaksAndTheirEscapes)
{
    EXPECT_EQ(asSingleLine("one\ttwo"), "one two");
    EXPECT_EQ(asSingleLine(R"(one\ttwo)"), "one two");
    // The carriage return and the line feed each become a space, hence two after a. The two
    // backslashes and the n that follow b become just one.
    EXPECT_EQ(asSingleLine("a\r\nb\\\\nc"), "a  b c");
}

// The offsets are in seconds: +05:30 is 5 * 3600 + 30 * 60 = 19800. The hyphens within a date must
// not pass for a sign, and an hour of one digit is no offset.
TEST(StringExtensions, ExtractedTimeZoneTakesTheFirstOffsetPattern)
{
    const std::pair<const char*, std::optional<long>> cases[] = {
        {"2024-01-15T10:30:00+05:30", 19800},
        {"ends with -0800", -28800},
        {"2024-12-31T10:30:00-05:00", -18000},
        {"20241231-1030", -37800},
        {"+5:30", std::nullopt},
        {"no offset", std::nullopt},
    };
    const Date moment = test::utcDate(2024, 1, 15);
    for (const auto& [text, seconds] : cases) {
        const auto zone = extractedTimeZone(text);
        // This has to stop the test on a mismatch, because the expected seconds are read below
        // without another check.
        ASSERT_EQ(zone.has_value(), seconds.has_value()) << text;
        if (zone) {
            EXPECT_EQ(zone->offsetFromGMT(moment).count(), *seconds) << text;
        }
    }
}

TEST(StringExtensions, TimeZoneStringNamesTheZoneAndItsOffset)
{
    // Text without an offset falls back to the system's zone, so the test fixes that zone. The
    // date matters as well: New York is at UTC-05:00 in January but at UTC-04:00 in summer.
    test::ScopedSystemTimeZone newYork("America/New_York");
    const Date winter = test::utcDate(2024, 1, 15, 12);
    EXPECT_EQ(timeZoneString("no offset", winter), "EST, UTC-05:00");
    EXPECT_EQ(timeZoneString("2024-01-15T10:30:00+05:30", winter), "GMT+5:30, UTC+05:30");
}

TEST(StringExtensions, DatabaseValuesAsText)
{
    // A real number keeps its fraction, so 2.0 stays distinct from the integer 2. Bytes that form
    // valid text are shown as text, others as lowercase hexadecimal.
    const std::pair<DatabaseValue, const char*> cases[] = {
        {DatabaseValue{}, ""},
        {DatabaseValue{std::int64_t{-12}}, "-12"},
        {DatabaseValue{1.5}, "1.5"},
        {DatabaseValue{2.0}, "2.0"},
        {DatabaseValue{0.1}, "0.1"},
        {DatabaseValue{std::string("text")}, "text"},
        {DatabaseValue{std::vector<std::uint8_t>{0xff, 0x00}}, "ff00"},
        {DatabaseValue{std::vector<std::uint8_t>{'o', 'k'}}, "ok"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(fromAnyDatabaseValue(value), text);
}

TEST(StringExtensions, HighlightsEveryCaseInsensitiveHitWithoutOverlap)
{
    // A range is a start and a length. The search resumes after each hit, so "aaaa" gives hits at
    // 0 and 2 but not at 1. Positions do not count UTF-8 bytes, or the second é would start at 3
    // with length 2.
    EXPECT_EQ(highlightedRanges("Hello hello", "HELLO"), (std::vector<TextRange>{{0, 5}, {6, 5}}));
    EXPECT_EQ(highlightedRanges("aaaa", "aa"), (std::vector<TextRange>{{0, 2}, {2, 2}}));
    EXPECT_EQ(highlightedRanges("é é", "É"), (std::vector<TextRange>{{0, 1}, {2, 1}}));
    EXPECT_TRUE(highlightedRanges("text", "").empty());
}

TEST(URLExtensions, PathsTableNamesAndReRooting)
{
    EXPECT_EQ(sanitizedPath("file:///tmp/a%20b"), "/tmp/a b");
    EXPECT_EQ(sanitizedPath("./"), "");
    // E9 alone is not valid UTF-8, so the escape stays, though the scheme is still removed.
    EXPECT_EQ(sanitizedPath("file:///tmp/%E9"), "/tmp/%E9");
    EXPECT_EQ(tableName("/cases/1/Calls.csv"), "Calls");
    EXPECT_EQ(tableName("/x/archive.tar.gz"), "archive.tar");
    EXPECT_EQ(relativePath("/Volumes/Disk/a/b.txt", "/tmp/out", "/Volumes/Disk"), "/tmp/out/a/b.txt");
    EXPECT_EQ(relativePath("/Volumes/Disk/a/b.txt", "/tmp/out", "/Volumes/Disk/"), "/tmp/out/a/b.txt");
}

TEST(TaskExtensions, CancellationEndsTheWait)
{
    // The waits last an hour, so a missed cancellation shows as a hanging test. An already stopped
    // token must end them too; safeSleep returns where sleep throws.
    std::stop_source cancelled;
    cancelled.request_stop();
    EXPECT_THROW(quarn::sleep(3600, cancelled.get_token()), CancellationError);
    EXPECT_NO_THROW(safeSleep(3600, cancelled.get_token()));

    std::stop_source later;
    // The request may come before or during the wait, and both must throw. The thread is declared
    // after the source it uses, so it is joined before that source is destroyed.
    std::jthread canceller([&] { later.request_stop(); });
    EXPECT_THROW(quarn::sleep(3600, later.get_token()), CancellationError);
    EXPECT_NO_THROW(quarn::sleep(0.001));
}

TEST(ArrayExtensions, RecognisesDateColumnsByTheirCleanedWords)
{
    // A match may lie inside a word: "updatecount" and "candidateid" both contain "date". The
    // titles come back in their original spelling and order, with duplicates kept.
    const std::vector<std::string> titles{"Name", "Update Count", "Candidate ID", "Size", "Created_At",
                                          "created-at", "  CREATED AT ", "Last.Modified", "Creation"};
    EXPECT_EQ(dateColumns(titles), (std::vector<std::string>{"Update Count", "Candidate ID", "Created_At",
                                                             "created-at", "  CREATED AT ", "Last.Modified"}));
    EXPECT_TRUE(hasDateColumn(titles));
    EXPECT_FALSE(hasDateColumn({"Name", "Size"}));
    EXPECT_FALSE(hasDateColumn({}));
    EXPECT_TRUE(dateColumns({}).empty());
    EXPECT_EQ(dateColumns({"Timestamp", "Timestamp"}), (std::vector<std::string>{"Timestamp", "Timestamp"}));
}

TEST(ArrayExtensions, MovesElements)
{
    using List = std::vector<std::string>;
    // Every occurrence is removed before one is inserted: x, y, x, z shrinks to y, z, and x then
    // goes in at index 1. A value the list lacks is simply inserted.
    List list{"x", "y", "x", "z"};
    moveElement(list, std::string("x"), 1);
    EXPECT_EQ(list, (List{"y", "x", "z"}));
    list = {"y", "z"};
    moveElement(list, std::string("w"), 0);
    EXPECT_EQ(list, (List{"w", "y", "z"}));

    // This variant ignores an absent value and moves only the first occurrence. The index counts
    // in the list after removal: without a, index 2 lies between c and d.
    list = {"a", "b", "c", "d"};
    moveElementIfPresent(list, std::string("a"), 2);
    EXPECT_EQ(list, (List{"b", "c", "a", "d"}));
    moveElementIfPresent(list, std::string("e"), 0);
    EXPECT_EQ(list, (List{"b", "c", "a", "d"}));
    list = {"a", "b", "c", "b"};
    moveElementIfPresent(list, std::string("b"), 1);
    EXPECT_EQ(list, (List{"a", "b", "c", "b"}));
    moveElementIfPresent(list, std::string("b"), 0);
    EXPECT_EQ(list, (List{"b", "a", "c", "b"}));
}

TEST(ArrayExtensions, ChunksKeepEveryElementInOrder)
{
    const std::vector<int> five{1, 2, 3, 4, 5};
    EXPECT_EQ(chunked(five, 2), (std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5}}));
    // A size of zero or less gives no chunks, since steps of that size would never get through the
    // list.
    EXPECT_TRUE(chunked(five, 0).empty());
    EXPECT_TRUE(chunked(five, -3).empty());
    EXPECT_EQ(chunked(std::vector<int>{1, 2, 3}, 10), (std::vector<std::vector<int>>{{1, 2, 3}}));
    EXPECT_TRUE(chunked(std::vector<int>{}, 2).empty());
}

} // namespace
