/*
 * Pins down how parseCommandLine() sorts a command line into run, help, about or rejected, and
 * what the outcome then carries: the argument pairs, the error message and the usage table. The
 * tests go through parse(), which builds argc and argv as a process would get them. Two tables of
 * named cases cover the option forms and the treatment of values by their bytes; single tests look
 * at the outcome's contents.
 */
#include "image-restore/CommandLine/CommandLineParser.h"

#include <gtest/gtest.h>

namespace halvex {
namespace {

using Kind = CommandLineOutcome::Kind;

CommandLineOutcome parse(std::vector<std::string> arguments)
{
    // The program name goes in before any pointer is taken, because inserting can move the strings
    // and leave earlier c_str() pointers dangling.
    arguments.insert(arguments.begin(), "HALVEX Image-Restore");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    // The closing null matches a real argv and isn't counted: argc comes from the strings, so a
    // line without arguments still gives 1.
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(arguments.size()), argv.data());
}

struct KindCase {
    const char* name;
    std::vector<std::string> arguments;
    Kind expected;
    // GoogleTest finds this function by its name and prints the case's name on failure rather than
    // the bytes of the struct.
    friend void PrintTo(const KindCase& kindCase, std::ostream* stream) { *stream << kindCase.name; }
};

class CommandLineKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(CommandLineKinds, EachOptionFormIsReadAsTheLibraryDefines)
{
    const CommandLineOutcome outcome = parse(GetParam().arguments);
    EXPECT_EQ(outcome.kind, GetParam().expected) << outcome.errorMessage;
}

// Help and About still need both required options: --help alone is rejected, and when both are
// asked for, help wins. A long name may be cut short while it stays unambiguous, so --s and --d
// are enough. The byte limit accepts 512 and refuses 511, which is less than one sector. The case
// names become part of the test names, so they have to be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineKinds,
    ::testing::Values(
        KindCase{"BothRequired", {"--source", "/tmp/a.dd", "--destination", "/dev/disk4"}, Kind::run},
        KindCase{"AttachedValues", {"--source=/tmp/a.dd", "--destination=/dev/disk4"}, Kind::run},
        KindCase{"UniquePrefix", {"--source", "a", "--dest", "b"}, Kind::run},
        KindCase{"NonOptionIgnored", {"stray", "--source", "a", "--destination", "b", "another"}, Kind::run},
        KindCase{"WithBytes", {"--source", "a", "--destination", "b", "--bytes", "1,048,576"}, Kind::run},
        KindCase{"HelpLong", {"--help", "--source", "a", "--destination", "b"}, Kind::help},
        KindCase{"HelpShort", {"-h", "--source", "a", "--destination", "b"}, Kind::help},
        KindCase{"AboutLong", {"--about", "--source", "a", "--destination", "b"}, Kind::about},
        KindCase{"AboutShort", {"-?", "--source", "a", "--destination", "b"}, Kind::about},
        KindCase{"HelpWinsOverAbout", {"-?", "-h", "--source", "a", "--destination", "b"}, Kind::help},
        KindCase{"HelpAlone", {"--help"}, Kind::rejected},
        KindCase{"AboutAlone", {"-?"}, Kind::rejected},
        KindCase{"NoArguments", {}, Kind::rejected},
        KindCase{"DestinationMissing", {"--source", "a"}, Kind::rejected},
        KindCase{"UnknownShort", {"-x", "--source", "a", "--destination", "b"}, Kind::rejected},
        KindCase{"UnknownLong", {"--target", "b", "--source", "a", "--destination", "b"}, Kind::rejected},
        KindCase{"ShortestPrefix", {"--s", "a", "--d", "b"}, Kind::run},
        KindCase{"MissingValue", {"--destination", "b", "--source"}, Kind::rejected},
        KindCase{"Repeated", {"--source", "a", "--source", "c", "--destination", "b"}, Kind::rejected},
        KindCase{"ValueForFlag", {"--help=yes", "--source", "a", "--destination", "b"}, Kind::rejected},
        KindCase{"BytesNotANumber", {"--source", "a", "--destination", "b", "--bytes", "lots"}, Kind::rejected},
        KindCase{"BytesBelowOneSector", {"--source", "a", "--destination", "b", "--bytes", "511"}, Kind::rejected},
        KindCase{"BytesZero", {"--source", "a", "--destination", "b", "--bytes", "0"}, Kind::rejected},
        KindCase{"BytesFraction", {"--source", "a", "--destination", "b", "--bytes", "1024.5"}, Kind::rejected},
        KindCase{"BytesNegative", {"--source", "a", "--destination", "b", "--bytes=-1024"}, Kind::rejected},
        KindCase{"BytesOneSector", {"--source", "a", "--destination", "b", "--bytes", "512"}, Kind::run}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineParser, UsageTableListsTheVisibleOptionsOnly)
{
    const CommandLineOutcome outcome = parse({"--source", "a", "--destination", "b"});
    EXPECT_EQ(outcome.usage.rfind("Allowed options", 0), 0u);
    for (const char* text : {"-h [ --help ]", "Display Help/Usage Window", "-? [ --about ]", "Display About Window",
                             "--source arg", "Source file or device", "--destination arg",
                             "Destination file or device", "--bytes arg", "Limit copy to specific number of bytes"})
        EXPECT_NE(outcome.usage.find(text), std::string::npos) << text;
    // The parser accepts this option, as a later test shows, but leaves it out of the table.
    EXPECT_EQ(outcome.usage.find("NSDocumentRevisionsDebugMode"), std::string::npos);
}

TEST(CommandLineParser, ErrorsCarryTheLibraryReasonAndTheTable)
{
    const CommandLineOutcome unknown = parse({"-x", "--source", "a", "--destination", "b"});
    // Only the option's name is looked for, so the wording around it may change without failing
    // the test.
    EXPECT_NE(unknown.errorMessage.find("-x"), std::string::npos);
    EXPECT_FALSE(unknown.usage.empty());

    const CommandLineOutcome repeated = parse({"--source", "a", "--source", "c", "--destination", "b"});
    EXPECT_NE(repeated.errorMessage.find("--source"), std::string::npos);

    // 100 is a valid number but below one 512-byte sector, so the refusal comes from the check on
    // the size.
    const CommandLineOutcome bytes = parse({"--source", "a", "--destination", "b", "--bytes", "100"});
    EXPECT_NE(bytes.errorMessage.find("--bytes"), std::string::npos);
}

TEST(CommandLineParser, RecordHoldsThePairsInFillOrderAndNoFlags)
{
    // The arguments come in the reverse of the expected order, so the test fails if the pairs
    // simply follow the command line.
    const CommandLineOutcome outcome = parse({"--bytes", "2,048", "--destination", "/dev/disk4", "--source", "/tmp/s"});
    ASSERT_EQ(outcome.kind, Kind::run);
    const ArgumentsRecord::Entries expected{{"source", "/tmp/s"}, {"destination", "/dev/disk4"}, {"bytes", "2,048"}};
    EXPECT_EQ(outcome.arguments.pairs, expected);
    EXPECT_TRUE(outcome.arguments.flags.empty());
    EXPECT_EQ(outcome.arguments.value("pairs.source"), "/tmp/s");
    // The limit is kept as typed, comma included: checking it as a number doesn't rewrite it.
    EXPECT_EQ(outcome.arguments.value("pairs.bytes"), "2,048");
    EXPECT_EQ(outcome.arguments.value("pairs.NSDocumentRevisionsDebugMode"), std::nullopt);
    EXPECT_EQ(outcome.arguments.value("flags.source"), std::nullopt);
}

TEST(CommandLineParser, EmptyValuesFollowTheirOwnRules)
{
    // An empty limit means no limit; an empty source is kept and reads as "not specified" later.
    const CommandLineOutcome outcome = parse({"--source", "", "--destination", "b", "--bytes", ""});
    ASSERT_EQ(outcome.kind, Kind::run) << outcome.errorMessage;
    EXPECT_EQ(outcome.arguments.value("pairs.source"), "");
    EXPECT_EQ(outcome.arguments.value("pairs.bytes"), std::nullopt);
}

TEST(CommandLineParser, HiddenOptionValueEntersThePairs)
{
    // The option takes three dashes on the command line, but its key in the pairs has none.
    const CommandLineOutcome outcome = parse({"--source", "a", "--destination", "b", "---NSDocumentRevisionsDebugMode", "YES"});
    ASSERT_EQ(outcome.kind, Kind::run) << outcome.errorMessage;
    EXPECT_EQ(outcome.arguments.value("pairs.NSDocumentRevisionsDebugMode"), "YES");
    EXPECT_NE(outcome.arguments.description().find("NSDocumentRevisionsDebugMode = \"YES\""), std::string::npos);
}

struct ValueCase {
    const char* name;
    std::vector<std::string> arguments;
    // The option named in the refusal; none when every value is taken whole.
    const char* refusedOption;
    friend void PrintTo(const ValueCase& valueCase, std::ostream* stream) { *stream << valueCase.name; }
};

class ValueOutsideSevenBitAscii : public ::testing::TestWithParam<ValueCase> {};

// A value is taken whole when it is UTF-8 text, such as a path under a home
// folder named "josé"; bytes that are not UTF-8 refuse the command line.
TEST_P(ValueOutsideSevenBitAscii, IsTakenWholeAsUtf8OrRefused)
{
    const std::vector<std::string>& arguments = GetParam().arguments;
    const CommandLineOutcome outcome = parse(arguments);
    if (GetParam().refusedOption == nullptr) {
        ASSERT_EQ(outcome.kind, Kind::run) << outcome.errorMessage;
        // The accepted cases list options and values in turn, so the loop steps by two. substr(2)
        // drops the dashes: "--source" is looked up as "pairs.source". A new accepted case has to
        // keep to this form.
        for (std::size_t option = 0; option + 1 < arguments.size(); option += 2)
            EXPECT_EQ(outcome.arguments.value("pairs." + arguments[option].substr(2)), arguments[option + 1]);
        return;
    }
    EXPECT_EQ(outcome.kind, Kind::rejected);
    EXPECT_EQ(outcome.errorMessage,
              std::string("the argument for option '") + GetParam().refusedOption + "' is not UTF-8 text");
    // A refusal leaves no pairs, not even those whose values were valid, such as the source when
    // the destination is refused.
    EXPECT_TRUE(outcome.arguments.pairs.empty());
    EXPECT_EQ(outcome.usage.rfind("Allowed options", 0), 0u);
}

// The refused values break UTF-8 in different ways: E9 lacks its continuation bytes, 80 has no
// lead byte, C3 is cut off, C0 AF spells "/" in two bytes where one is enough, ED A0 80 is the
// surrogate U+D800, F4 90 80 80 would be U+110000, past the last code point U+10FFFF, and FF
// occurs in no UTF-8 text. In these literals a \x escape takes in every hex digit after it, so the
// next character mustn't be one.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueOutsideSevenBitAscii,
    ::testing::Values(
        ValueCase{"TwoByteCharacters", {"--source", "/Users/jos\xC3\xA9/tmp/quarn_src.dd", "--destination", "/dev/disk4"},
                  nullptr},
        ValueCase{"ThreeAndFourByteCharacters",
                  {"--source", "/tmp/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x92\xBE.dd", "--destination", "/Volumes/Daten \xC3\x9F"},
                  nullptr},
        ValueCase{"ALatin1Byte", {"--source", "/tmp/r\xE9sum\xE9.dd", "--destination", "/dev/disk4"}, "--source"},
        ValueCase{"ALoneContinuationByte", {"--source", "a", "--destination", "/dev/disk\x80"}, "--destination"},
        ValueCase{"ACutSequence", {"--source", "jos\xC3", "--destination", "b"}, "--source"},
        ValueCase{"AnOverlongSlash", {"--source", "..\xC0\xAF..", "--destination", "b"}, "--source"},
        ValueCase{"ASurrogate", {"--source", "\xED\xA0\x80", "--destination", "b"}, "--source"},
        ValueCase{"BeyondUnicode", {"--source", "\xF4\x90\x80\x80", "--destination", "b"}, "--source"},
        ValueCase{"InTheByteLimit", {"--source", "a", "--destination", "b", "--bytes", "1024\xFF"}, "--bytes"},
        ValueCase{"InTheHiddenOption",
                  {"--source", "a", "--destination", "b", "---NSDocumentRevisionsDebugMode", "\xFF"},
                  "---NSDocumentRevisionsDebugMode"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace halvex
