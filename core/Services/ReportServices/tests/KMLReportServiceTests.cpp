/*
 * Exercises the KML report service, first its text conversions on their own and then whole reports
 * written below a temporary folder. The report tests build a table, let the service turn it into a
 * document, and read the result back through Qt's XML reader, xmllint, a golden file or the
 * captured log. One processor-time measurement guards against title handling that grows with the
 * square of its input. Order matters where copying and generating meet: once moveReports has
 * copied files in, generatePluginReport answers with those copies and no longer builds a document
 * from the table.
 */
#include "core/Services/ReportServices/KMLReportService/KMLReportServiceIOS.h"

#include "core/Services/ReportServices/tests/ReportTestSupport.h"
#include "core/tests/CapturedLog.h"
#include "core/Utils/ChildProcess.h"
#include "testing/TemporaryDirectory.h"

#include <QString>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <time.h>

namespace quarn {
namespace {

using testing::makePlugin;
using testing::makeTable;
using testing::contentOf;
using testing::xmllintText;

// What one placemark says, as plain text after XML decoding. The strings start empty, so a missing
// element and an empty one look the same to a test.
struct Placemark {
    std::string name;
    std::string when;
    std::string coordinates;
    std::string description;
};

// Reads the document as XML (failing the test when it is not) and returns its placemarks.
std::vector<Placemark> placemarksOf(const std::string& document)
{
    std::vector<Placemark> placemarks;
    QXmlStreamReader reader(QString::fromStdString(document));
    // Names of the open elements, outermost first. The last entry is the element that owns the
    // current text, and the one before it is its parent.
    std::vector<QString> path;
    // A parse error also makes atEnd() true, so malformed input ends the loop and leaves the
    // placemarks read so far. The hasError() check below is what turns that into a test failure.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            path.push_back(reader.name().toString());
            if (reader.name() == u"Placemark")
                placemarks.emplace_back();
        } else if (reader.isEndElement()) {
            path.pop_back();
        } else if ((reader.isCharacters() || reader.isCDATA()) && !placemarks.empty() && path.size() >= 2) {
            const std::string text = reader.text().toString().toStdString();
            const QString& element = path.back();
            // The parent has to be a Placemark, since other elements can carry a name or
            // description too. Text is appended because one element's content may arrive in
            // several pieces, for example around a CDATA section.
            if (element == u"name" && path[path.size() - 2] == u"Placemark")
                placemarks.back().name += text;
            else if (element == u"when")
                placemarks.back().when += text;
            else if (element == u"coordinates")
                placemarks.back().coordinates += text;
            else if (element == u"description" && path[path.size() - 2] == u"Placemark")
                placemarks.back().description += text;
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return placemarks;
}

// The processor time of the calling thread.
double threadProcessorSeconds()
{
    // Waiting and other threads' work are left out of this clock, so it measures only what the
    // calling thread itself computes.
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Four times the input costs linear work about 4 times the processor time,
// and work that grows with the square 16.
constexpr double mostGrowthOfLinearWork = 8.0;

// How the processor time of `run` grows from `run(false)` to `run(true)`, whose
// input is four times as large: the quotient of the fastest of up to three
// runs of each, the two in turn so that the machine's load weighs on both,
// stopping once it is below mostGrowthOfLinearWork. The last run is a larger one.
double growthOf(const std::function<void(bool large)>& run)
{
    // Starting at infinity lets the first measurement win the std::min. It also makes the loop
    // start: infinity < 8 * infinity is false, and the negated condition is therefore true.
    double smaller = std::numeric_limits<double>::infinity();
    double larger = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 3 && !(larger < mostGrowthOfLinearWork * smaller); ++round) {
        // The smaller input goes first in each round. A caller that keeps the output of `run` is
        // thereby left with that of the larger input.
        for (const bool large : {false, true}) {
            const double start = threadProcessorSeconds();
            run(large);
            double& fastest = large ? larger : smaller;
            fastest = std::min(fastest, threadProcessorSeconds() - start);
        }
    }
    return larger / smaller;
}

struct CoordinateCase {
    double value;
    const char* text;
};

// Whole numbers gain ".0", and other values get the fewest digits that read back as the same
// double, which is 17 for 0.1 + 0.2. The change to an exponent lies between 0.0001, still written
// out, and 0.00001, which becomes "1e-05".
TEST(KMLNumbers, ShortestTextWithOneDecimalAndExponentsForTinyValues)
{
    for (const CoordinateCase& example : {CoordinateCase{12, "12.0"}, CoordinateCase{-180, "-180.0"},
                                          CoordinateCase{0, "0.0"}, CoordinateCase{51.5007, "51.5007"},
                                          CoordinateCase{0.1 + 0.2, "0.30000000000000004"},
                                          CoordinateCase{0.0001, "0.0001"}, CoordinateCase{0.00001, "1e-05"},
                                          CoordinateCase{-0.000012345, "-1.2345e-05"}})
        EXPECT_EQ(KMLReportServiceIOS::coordinateText(example.value), example.text) << example.value;
}

// Surrounding white space and a single sign are accepted, but the rest must be one number to its
// end. Words that floating-point parsers commonly take, such as "nan" and "inf", are refused, and
// so is "1e999", which is too large for a double.
TEST(KMLNumbers, CoordinatesAreReadWholeAndFinite)
{
    EXPECT_EQ(KMLReportServiceIOS::parseCoordinate(" 51.5007\n"), 51.5007);
    EXPECT_EQ(KMLReportServiceIOS::parseCoordinate("+12"), 12.0);
    EXPECT_EQ(KMLReportServiceIOS::parseCoordinate("-0.5e-3"), -0.0005);
    for (const char* text : {"", "n/a", "12abc", "1,5", "nan", "NaN", "inf", "-infinity", "1e999", "+-1", "--1"})
        EXPECT_FALSE(KMLReportServiceIOS::parseCoordinate(text)) << text;
}

TEST(KMLNumbers, TimesAreUTCWithMilliseconds)
{
    const Date date = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1} + std::chrono::hours{8} +
                      std::chrono::minutes{15} + std::chrono::milliseconds{250};
    EXPECT_EQ(KMLReportServiceIOS::timestampText(date), "2024-03-01T08:15:00.250Z");
    // xmlEscaped reports through this counter how many characters it had to replace with U+FFFD.
    // Escaping the five markup characters is no replacement, so the count stays 0 here.
    std::size_t replaced = 0;
    EXPECT_EQ(KMLReportServiceIOS::xmlEscaped("a&b<c>\"d'", replaced), "a&amp;b&lt;c&gt;&quot;d&apos;");
    EXPECT_EQ(replaced, 0u);
}

class KMLReportServiceTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so neither files nor a service that has
    // already copied reports carry over from one test to the next.
    testing::TemporaryDirectory folder;
    KMLReportServiceIOS service;

    // Writes a report from the table and returns its text, or an empty string when no file was
    // produced. Every call uses the same folder and report name, so a test compares documents by
    // their returned text, not by their files. EXPECT_TRUE is used because the ASSERT macros
    // cannot return from a function with a result.
    std::string generate(std::vector<std::string> headers, const std::vector<std::vector<std::string>>& rows,
                         std::optional<std::string> description = std::nullopt)
    {
        const auto plugin = makePlugin("Locations", std::move(description), makeTable(std::move(headers), rows));
        const auto url = service.generatePluginReport(folder.path(), "Locations", std::nullopt, {}, *plugin);
        EXPECT_TRUE(url);
        return url ? contentOf(*url) : std::string();
    }
};

TEST_F(KMLReportServiceTest, GeneratedDocumentMatchesTheGoldenFile)
{
    // The second row has no name and an unreadable date but valid coordinates, so it is kept as
    // "Location" without a time. The third has latitude 91, beyond 90, and yields no placemark:
    // three rows give two placemarks.
    const auto plugin = makePlugin(
        "Photos & <Places>", "Where \"photos\" were taken",
        makeTable({"File Name", "Latitude", "Longitude", "Created", "Note"},
                  {{"IMG_1.jpg", "51.5007", "-0.1246", "2024-03-01 08:15:00+0000", "it's <b>big</b> ]]> here"},
                   {"", "12", "0.00001", "not a date", ""},
                   {"IMG_3.jpg", "91", "0", "", "out of range"}}));
    const auto url = service.generatePluginReport(folder.path(), "Photos", std::nullopt, {}, *plugin);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url, folder / "Reports/Mac KML Reports/Photos.kml");
    const std::string document = contentOf(*url);
    testing::expectMatchesGolden(document, "photos.kml");

    const std::vector<Placemark> placemarks = placemarksOf(document);
    ASSERT_EQ(placemarks.size(), 2u);
    EXPECT_EQ(placemarks[0].name, "IMG_1.jpg");
    // KML puts longitude before latitude, the reverse of the table's columns, and the height is
    // written as 0.
    EXPECT_EQ(placemarks[0].coordinates, "-0.1246,51.5007,0");
    EXPECT_EQ(placemarks[0].when, "2024-03-01T08:15:00.000Z");
    // The cell is still escaped after the reader has decoded the XML, because the description is
    // itself HTML. Without that inner escaping "<b>" in a cell would act as markup.
    EXPECT_NE(placemarks[0].description.find("it&apos;s &lt;b&gt;big&lt;/b&gt; ]]&gt; here"), std::string::npos);
    EXPECT_EQ(placemarks[1].name, "Location");
    EXPECT_EQ(placemarks[1].coordinates, "1e-05,12.0,0");
    EXPECT_TRUE(placemarks[1].when.empty());
    // No reports were copied into this folder. That is logged, yet the report is still generated
    // from the table.
    EXPECT_NE(testing::capturedLog().find("Failed to locate KML Report directory."), std::string::npos);
}

// Every character XML 1.0 cannot hold: the C0 controls but tab, line feed and
// carriage return, U+FFFE, U+FFFF, and byte sequences that are not UTF-8 (a lone
// continuation byte, a cut sequence, an overlong form, a surrogate, a code point
// beyond U+10FFFF, a byte never used). Then characters that must stay as they are.
std::string unholdableCharacters()
{
    std::string text;
    // The loop starts at NUL, so the result must travel as a std::string with its length; a C
    // string would end at the first control.
    for (char control = 0; control < 0x20; ++control) {
        if (control != '\t' && control != '\n' && control != '\r')
            text += control;
    }
    // The bars keep neighbouring sequences apart, so the replacements for each can be counted.
    // U+0085, a genuine U+FFFD and a four-byte character close the text as valid content that must
    // be neither changed nor counted.
    return text + "\xEF\xBF\xBE|\xEF\xBF\xBF|\x80|\xE2\x82|\xC0\xAF|\xED\xA0\x80|\xF4\x90\x80\x80|\xFF|"
                  "tab\tok \xC2\x85 \xEF\xBF\xBD \xF0\x9F\x8E\x89";
}

TEST_F(KMLReportServiceTest, CharactersXMLCannotHoldAreReplacedVisiblyInEveryPlaceAndCountedInTheLog)
{
    const std::string bad = unholdableCharacters();
    const auto plugin = makePlugin("Title" + bad, "Description" + bad,
                                   makeTable({"File Name", "Latitude", "Longitude", "Note" + bad},
                                             {{"Name" + bad, "51.5", "-0.12", "Cell" + bad}}));
    const auto url = service.generatePluginReport(folder.path(), "Controls", std::nullopt, {}, *plugin);
    ASSERT_TRUE(url);
    const std::string document = contentOf(*url);
    testing::expectMatchesGolden(document, "control-characters.kml");

    // The map programs' parser, as strict as theirs.
    ChildProcess xmllint;
    xmllint.launch({"/usr/bin/xmllint", {"--noout", url->string()}, std::nullopt, {}, false});
    const ChildProcess::Output checked = xmllint.collectUntilExit({}, {});
    EXPECT_EQ(checked.exitStatus, 0) << checked.standardError;
    // With --noout a clean parse prints nothing, so this also catches warnings that leave the exit
    // status at 0.
    EXPECT_EQ(checked.standardError, "");

    // Six places: the document's name and description, the placemark's name,
    // and in its table the name cell, the "Note" header and its cell.
    // One U+FFFD for each control and non-character, and for each maximal
    // ill-formed part: an overlong lead byte, a surrogate's and an out-of-range
    // lead byte stand alone, so their continuation bytes count one each.
    const auto replacements = [](int count) {
        std::string text;
        for (int index = 0; index < count; ++index)
            text += "\xEF\xBF\xBD";
        return text;
    };
    // There are 32 control codes below 0x20, and tab, line feed and carriage return are left out:
    // 32 - 3 = 29.
    std::string expected = replacements(29);
    // One count for each barred sequence, in the order of unholdableCharacters(): for instance 2
    // for C0 AF, 3 for the surrogate's ED A0 80 and 4 for F4 90 80 80. They add up to 14, so each
    // place holds 29 + 14 = 43 replacements, and six places give the 258 in the log line.
    for (const int count : {1, 1, 1, 1, 2, 3, 4, 1})
        expected += replacements(count) + "|";
    expected += "tab\tok \xC2\x85 \xEF\xBF\xBD \xF0\x9F\x8E\x89";
    const std::vector<Placemark> placemarks = placemarksOf(document);
    ASSERT_EQ(placemarks.size(), 1u);
    EXPECT_EQ(placemarks[0].name, "Name" + expected);
    EXPECT_NE(placemarks[0].description.find("Note" + expected), std::string::npos);
    EXPECT_NE(placemarks[0].description.find("Cell" + expected), std::string::npos);
    EXPECT_NE(document.find("<name>Title" + expected + "</name>"), std::string::npos);
    EXPECT_NE(document.find("<description>Description" + expected + "</description>"), std::string::npos);
    const std::string log = testing::capturedLog();
    const std::string line = "KMLReportService: 258 characters that XML cannot hold were replaced with U+FFFD";
    const auto first = log.find(line);
    EXPECT_NE(first, std::string::npos) << log;
    // If the line was not found at all, first + 1 wraps round to 0 and this search covers the
    // whole log again, so only the check above fails.
    EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once per report";
}

TEST_F(KMLReportServiceTest, ColumnsAreFoundByTheirCleanedUpTitles)
{
    // "Platform" holds "lat", so it is taken as the latitude column.
    EXPECT_TRUE(placemarksOf(generate({"Platform", "Latitude", "Longitude"}, {{"iOS", "1", "2"}})).empty());
    // One "Lat/Long" column serves as both coordinates.
    const auto single = placemarksOf(generate({"Lat/Long"}, {{"45.5"}}));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].coordinates, "45.5,45.5,0");
    // Without a name column every placemark is a "Location" with an empty table.
    const auto bare = placemarksOf(generate({"Latitude", "Longitude"}, {{"1", "2"}, {"n/a", "2"}, {"1", "-180.5"}}));
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0].name, "Location");
    EXPECT_EQ(bare[0].description,
              "<table border='1' cellpadding='5' cellspacing='0' style='border-collapse: collapse;'>\n</table>");
    // Every one of 250 000 dashes is erased from a title, in time linear in
    // them: about four times that of 62 500 (each erased alone moved the rest
    // of the title down: the square, minutes for a million).
    std::string document;
    const double growth = growthOf([&](bool large) {
        document = generate({"La" + std::string(large ? 250'000 : 62'500, '-') + "t", "Lon"}, {{"1", "2"}});
    });
    EXPECT_LT(growth, mostGrowthOfLinearWork) << "times the processor time of a quarter of the dashes";
    // `document` comes from the last run, the one with 250 000 dashes. Its placemark shows that
    // the title was reduced to "Lat" and recognised, so the time was not measured on a table that
    // was refused early.
    const auto dashed = placemarksOf(document);
    ASSERT_EQ(dashed.size(), 1u);
    EXPECT_EQ(dashed[0].coordinates, "2.0,1.0,0");
}

TEST_F(KMLReportServiceTest, CarriageReturnsReadBackAsWritten)
{
    // Holds a lone carriage return, a CR LF pair and a lone line feed. XML parsers turn the first
    // two into a line feed when they stand raw in a document, so they survive only if written as
    // character references.
    const std::string text = "one\rtwo\r\nthree\n";
    const auto plugin = makePlugin("Title " + text, "Description " + text,
                                   makeTable({"File Name", "Latitude", "Longitude"}, {{"Name " + text, "1", "2"}}));
    const auto url = service.generatePluginReport(folder.path(), "Lines", std::nullopt, {}, *plugin);
    ASSERT_TRUE(url);
    // local-name() matches elements in whatever namespace they are; a plain name in XPath 1.0
    // matches only elements in none.
    const std::string document = "/*[local-name()='kml']/*[local-name()='Document']";
    EXPECT_EQ(xmllintText(*url, document + "/*[local-name()='name']"), "Title " + text);
    EXPECT_EQ(xmllintText(*url, document + "/*[local-name()='description']"), "Description " + text);
    EXPECT_EQ(xmllintText(*url, document + "/*[local-name()='Placemark']/*[local-name()='name']"), "Name " + text);
}

TEST_F(KMLReportServiceTest, TableWithoutCoordinatesIsRefused)
{
    const auto plugin = makePlugin("Notes", std::nullopt, makeTable({"Title"}, {{"x"}}));
    try {
        service.generatePluginReport(folder.path(), "Notes", std::nullopt, {}, *plugin);
        // FAIL() records the failure and returns from the test, so a call that does not throw
        // cannot pass unnoticed.
        FAIL() << "no error";
    } catch (const ReportServiceError& error) {
        EXPECT_EQ(error.domain(), "KMLReportService");
        EXPECT_EQ(error.code(), 405);
        EXPECT_STREQ(error.what(),
                     "Data is not suitable for KML report generation. Required columns: Latitude and Longitude.");
    }
}

TEST_F(KMLReportServiceTest, BlankFileNameFailsAsAWriteFailure)
{
    // The table itself is suitable, which leaves the blank name as the only reason to fail. The
    // code is the same 405 as for unsuitable columns, so the message is what tells the two apart.
    const auto plugin = makePlugin("L", std::nullopt, makeTable({"Lat", "Lon"}, {{"1", "2"}}));
    try {
        service.generatePluginReport(folder.path(), "  ", std::nullopt, {}, *plugin);
        FAIL() << "no error";
    } catch (const ReportServiceError& error) {
        EXPECT_EQ(error.code(), 405);
        EXPECT_STREQ(error.what(), "Failed to generate KML report: The filename provided is invalid.");
    }
}

TEST_F(KMLReportServiceTest, CopiedReportsAreServedByName)
{
    std::filesystem::create_directories(folder / "ileapp/nested");
    // The temporary stream closes at the end of the statement, so the contents are on disk before
    // moveReports looks for them.
    std::ofstream(folder / "ileapp/Photo_Locations.KML") << "<kml/>";
    std::ofstream(folder / "ileapp/readme.txt") << "not a report";
    std::filesystem::create_directories(folder / "Reports/KML Reports");
    // An older file under the same name makes the copy below prove that it overwrites.
    std::ofstream(folder / "Reports/KML Reports/Photo_Locations.KML") << "an older copy";

    // The filter "kml" matches the extension ".KML" regardless of case and keeps readme.txt out.
    // Despite its name the call copies: the source file is still there afterwards.
    service.moveReports(folder / "ileapp", folder.path(), "kml");
    EXPECT_EQ(contentOf(folder / "Reports/KML Reports/Photo_Locations.KML"), "<kml/>");
    EXPECT_FALSE(std::filesystem::exists(folder / "Reports/KML Reports/readme.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "ileapp/Photo_Locations.KML"));

    // Without an extension the filter is off, and the subfolder is brought along as well.
    service.moveReports(folder / "ileapp", folder.path(), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Reports/KML Reports/nested"));

    // From now on the copied files answer, even for a table with coordinates.
    const auto table = makeTable({"Latitude", "Longitude"}, {{"1", "2"}});
    // The requested name finds "Photo_Locations.KML" although case differs and a space stands for
    // the underscore.
    const auto found = service.generatePluginReport(folder.path(), "photo locations", std::nullopt, {},
                                                    *makePlugin("Photos", std::nullopt, table));
    EXPECT_EQ(found, folder / "Reports/KML Reports/Photo_Locations.KML");
    try {
        // A name with no copied file is an error, even though this table could have been turned
        // into a report.
        service.generatePluginReport(folder.path(), "Wi-Fi", std::nullopt, {}, *makePlugin("W", std::nullopt, table));
        FAIL() << "no error";
    } catch (const ReportServiceError& error) {
        EXPECT_EQ(error.code(), 405);
        EXPECT_STREQ(error.what(), "KML file for Wi-Fi not found.");
    }
}

TEST_F(KMLReportServiceTest, NothingToCopyIsAnError)
{
    std::filesystem::create_directories(folder / "empty");
    try {
        service.moveReports(folder / "empty", folder.path(), "kml");
        FAIL() << "no error";
    } catch (const ReportServiceError& error) {
        EXPECT_EQ(error.code(), 404);
        EXPECT_STREQ(error.what(), "KML reports not Found in ILEAPP KML-Reports");
    }
    // The failed call must not leave an empty report folder behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "Reports"));
}

TEST_F(KMLReportServiceTest, FoldersThatCannotBeMadeAreReported)
{
    testing::putFile(folder / "ileapp/a.kml", "<kml/>");
    // A regular file in the folder's place makes creating anything below it fail whatever the
    // user's rights, which withdrawn permissions would not do for root.
    testing::putFile(folder / "Reports", "a file where the folders belong");
    const auto expectError = [](const std::function<void()>& report, int code, const char* description) {
        try {
            report();
            ADD_FAILURE() << "no error";
        } catch (const ReportServiceError& error) {
            EXPECT_EQ(error.code(), code);
            EXPECT_STREQ(error.what(), description);
        }
    };
    expectError([&] { service.moveReports(folder / "ileapp", folder.path(), "kml"); }, 404,
                "KML Report directory not found.");
    const auto plugin = makePlugin("L", std::nullopt, makeTable({"Lat", "Lon"}, {{"1", "2"}}));
    // The error names the Mac KML folder, not a missing copied file, so the failed moveReports
    // before it has not switched the service to serving copies.
    expectError([&] { service.generatePluginReport(folder.path(), "L", std::nullopt, {}, *plugin); }, 405,
                "Failed to create Mac KML Report directory.");
    const std::string log = testing::capturedLog();
    // The entries that end in a colon stop short of the detail after it, so the test does not
    // depend on its wording.
    for (const char* line : {"Failed to create KML Report directory: ", "KMLReportService: kmlDir is nil",
                             "Failed to create Mac KML Report directory: ",
                             "KMLReportService: Failed to create Mac KML Report directory"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(KMLReportServiceTest, CaseAndGlobalReportsWriteNothing)
{
    // The two calls say "nothing written" differently: the case report gives an empty path, the
    // global report a result that tests as false.
    EXPECT_EQ(service.generateCaseReport(folder.path(), "C", std::nullopt, "T", std::nullopt, {}),
              std::filesystem::path());
    EXPECT_FALSE(service.generateGlobalReport(folder.path(), "G", std::nullopt, "T", {}, {}, {}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

} // namespace
} // namespace quarn
