#include "core/Services/ReportServices/PDF/tests/PDFTestSupport.h"
#include "core/Services/ReportServices/PDFReportService/PDFReportService.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/_Mocks/MockTableRenderable.h"
#include "core/tests/CapturedLog.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>
#include <poppler/cpp/poppler-toc.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>

#include <time.h>

namespace quarn {
namespace {

namespace fs = std::filesystem;
namespace tools = quarn::testing::pdf;

class FixtureTable final : public TableRenderable {
public:
    FixtureTable(std::vector<std::string> headers, TableRows rows) : headers_(std::move(headers)), rows_(std::move(rows)) {}
    const std::vector<std::string>& headers() const override { return headers_; }
    const TableRows& rows() const override { return rows_; }

private:
    std::vector<std::string> headers_;
    TableRows rows_;
};

std::shared_ptr<const TableRenderable> messages(int count, const std::string& text = "Hello")
{
    TableRows rows;
    for (int row = 0; row < count; ++row)
        rows.push_back(std::make_shared<ResultTableRow>(
            std::to_string(700 + row), RowData{{"Sender", "sender" + std::to_string(row) + "@example.com"},
                                               {"Text", text + " " + std::to_string(row)},
                                               {"Record No.", std::to_string(700 + row)}}));
    return std::make_shared<FixtureTable>(std::vector<std::string>{"Sender", "Text"}, std::move(rows));
}

const CaseInformation caseInfo{{"Case Number", "2024-117"}, {"Examiner", "Ann Berg"}, {"Agency", "Lab 3"}};

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.insert(item.path().filename().string());
    return names;
}

std::vector<std::string> bookmarkTitles(const fs::path& file)
{
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.string()));
    std::unique_ptr<poppler::toc> toc(document->create_toc());
    std::vector<std::string> titles;
    for (auto* item : toc ? toc->root()->children() : std::vector<poppler::toc_item*>{}) {
        const auto bytes = item->title().to_utf8();
        titles.emplace_back(bytes.begin(), bytes.end());
    }
    return titles;
}

class PDFReportServiceTest : public ::testing::Test {
protected:
    PDFReportService writer{FileManagerService(), [] { return std::optional<fs::path>(QUARN_TOCSMITH); }};
    quarn::testing::TemporaryDirectory output;
    fs::path reportFolder() const { return output / "Reports/PDF Reports"; }
};

TEST_F(PDFReportServiceTest, CaseReportGoesStraightIntoTheOutputFolderWithItsInformationAndPageNumbers)
{
    CaseInformation manyFields = caseInfo;
    for (int field = 0; field < 16; ++field)
        manyFields.emplace_back("Field " + std::to_string(field), "Value " + std::to_string(field));
    const fs::path file = writer.generateCaseReport(output.path(), "Case 117", std::nullopt, "Burglary 117",
                                                    "not printed", manyFields);

    EXPECT_EQ(file, output / "Case 117.pdf");
    EXPECT_FALSE(fs::exists(output / "Reports"));
    const auto info = tools::documentInfo(file);
    EXPECT_EQ(info.at("Title"), "Case Information Report");
    EXPECT_EQ(info.at("Author"), "QUARN VESK");
    EXPECT_EQ(info.at("Subject"), "Plugin Report");
    EXPECT_EQ(info.at("Keywords"), "plugin, report, pdf");
    EXPECT_EQ(info.at("Pages"), "2");
    EXPECT_NE(tools::pageText(file, 1, true).find("1 - 2"), std::string::npos);
    EXPECT_NE(tools::pageText(file, 2, true).find("2 - 2"), std::string::npos);
    const std::string first = tools::pageText(file, 1);
    EXPECT_NE(first.find("Burglary 117"), std::string::npos);
    EXPECT_NE(first.find("Case Information"), std::string::npos);
    EXPECT_LT(first.find("Case Number"), first.find("Examiner"));
    EXPECT_EQ(first.find("not printed"), std::string::npos);
    // The header row is repeated where the table runs onto page 2.
    const std::string second = tools::pageText(file, 2);
    EXPECT_NE(second.find("Fields"), std::string::npos);
    EXPECT_NE(second.find("Details"), std::string::npos);
    EXPECT_NE(second.find("Value 15"), std::string::npos);
}

TEST_F(PDFReportServiceTest, PluginReportPutsTheLegendOnPageOneAndThePluginSectionFromPageTwo)
{
    QuarnReportDataModel plugin("Messages", "Chats of the device", messages(40), "/var/mobile/sms.db", true);
    const auto file = writer.generatePluginReport(output.path(), "Messages", std::nullopt, caseInfo, plugin);

    ASSERT_EQ(file, reportFolder() / "Messages.pdf");
    EXPECT_EQ(tools::documentInfo(*file).at("Title"), "Plugin Report");
    const std::string first = tools::pageText(*file, 1);
    EXPECT_NE(first.find("Timestamp Types"), std::string::npos);
    EXPECT_EQ(first.find("Plugin Decription"), std::string::npos);
    const std::string second = tools::pageText(*file, 2);
    // The whole legend, in its order, on page 1 and nowhere else.
    const std::vector<std::string> legend{"CC", "Content Creation", "FC", "FS Creation", "CM", "Content Modification",
                                          "FS", "FS Change", "DA", "Date Added", "LU", "Last Used"};
    std::size_t at = first.find("Timestamp Types");
    for (const auto& text : legend) {
        at = first.find(text, at);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(second.find(text), std::string::npos) << text;
    }
    EXPECT_NE(second.find("Plugin Decription: Chats of the device"), std::string::npos);
    EXPECT_NE(second.find("'Messages' located at:\n/var/mobile/sms.db"), std::string::npos);
    EXPECT_NE(second.find("Record No."), std::string::npos);
    EXPECT_EQ(second.find("Details ("), std::string::npos);
    EXPECT_NE(second.find("Sender: sender0@example.com\nText: Hello 0"), std::string::npos) << second;
    EXPECT_EQ(second.find("Record No.: 700"), std::string::npos) << "only the table's headers are printed";
    // Forty rows run from page 2 to page 5, under the header repeated on each page.
    ASSERT_EQ(tools::pageCount(*file), 5);
    for (int page = 3; page <= 5; ++page)
        EXPECT_NE(tools::pageText(*file, page).find("Record No."), std::string::npos) << page;
    EXPECT_NE(tools::pageText(*file, 5).find("Text: Hello 39"), std::string::npos);
    EXPECT_NE(tools::pageText(*file, 5, true).find("5 - 5"), std::string::npos);
}

TEST_F(PDFReportServiceTest, PluginReportWithoutLegendDescriptionOrSourceShowsHeadingAndTable)
{
    QuarnReportDataModel plugin("Notes", std::nullopt, messages(1), "", false);
    const auto file = writer.generatePluginReport(output.path(), "Notes", std::nullopt, caseInfo, plugin);
    const std::string text = tools::pageText(*file);
    EXPECT_EQ(text.find("Timestamp Types"), std::string::npos);
    EXPECT_EQ(text.find("Plugin Decription"), std::string::npos);
    EXPECT_EQ(text.find("located at"), std::string::npos);
    EXPECT_EQ(tools::pageCount(*file), 2);
}

TEST_F(PDFReportServiceTest, EvidenceInAnyScriptComesBackUnchangedInEmbeddedNotoFaces)
{
    const std::vector<std::string> cells{"مرحبا بالعالم", "你好，世界", "Party 🎉 time"};
    TableRows rows;
    for (const auto& cell : cells)
        rows.push_back(std::make_shared<ResultTableRow>(cell, RowData{{"Text", cell}}));
    QuarnReportDataModel plugin("Chats", std::nullopt, std::make_shared<FixtureTable>(std::vector<std::string>{"Text"}, rows),
                                "", false);
    const auto file = writer.generatePluginReport(output.path(), "Chats", std::nullopt, caseInfo, plugin);
    const std::string text = tools::pageText(*file);
    for (const auto& cell : cells)
        EXPECT_NE(text.find(cell), std::string::npos) << cell;
    for (const auto& font : tools::fonts(*file)) {
        EXPECT_TRUE(font.embedded) << font.name;
        EXPECT_NE(font.name.find("+NotoSans"), std::string::npos) << font.name;
    }
}

// The box of the pixels of one colour on a page rendered at 72 dpi, in points.
struct Box {
    double left = 1e9;
    double top = 1e9;
    double right = -1;
    double bottom = -1;
};

Box boxOfColour(const tools::RenderedPage& page, tools::RGB colour)
{
    Box box;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const auto pixel = page.pixel(x, y);
            if (std::abs(pixel.red - colour.red) < 12 && std::abs(pixel.green - colour.green) < 12
                && std::abs(pixel.blue - colour.blue) < 12) {
                box.left = std::min<double>(box.left, x);
                box.top = std::min<double>(box.top, y);
                box.right = std::max<double>(box.right, x + 1);
                box.bottom = std::max<double>(box.bottom, y + 1);
            }
        }
    }
    return box;
}

TEST_F(PDFReportServiceTest, DrawsAJPEGLogoOnPageOneAndLogsALogoItCannotRead)
{
    const tools::RGB blue{20, 90, 200};
    tools::writeJPEG(output / "logo.jpg", 64, 32, blue);
    const fs::path withLogo =
        writer.generateCaseReport(output.path(), "With logo", output / "logo.jpg", "Case", std::nullopt, caseInfo);
    EXPECT_EQ(tools::imageEncodings(withLogo, 1), (std::vector<std::string>{"jpeg"}));
    // Fitted to a height of 100 points: the 2:1 picture is 200 × 100, at the
    // left margin, below the header line (its 12-point blank) and its spacing.
    const Box logo = boxOfColour(tools::RenderedPage(withLogo, 1), blue);
    EXPECT_NEAR(logo.left, 32, 1.5);
    EXPECT_NEAR(logo.right - logo.left, 200, 2);
    EXPECT_NEAR(logo.bottom - logo.top, 100, 2);
    EXPECT_GT(logo.top, 20);
    EXPECT_LT(logo.top, 30);

    std::ofstream(output / "broken.png") << "no picture";
    const fs::path withoutLogo =
        writer.generateCaseReport(output.path(), "Without logo", output / "broken.png", "Case", std::nullopt, caseInfo);
    EXPECT_TRUE(tools::imageEncodings(withoutLogo, 1).empty());
    EXPECT_NE(tools::pageText(withoutLogo, 1).find("Case Information"), std::string::npos);
    const std::string log = quarn::testing::capturedLog();
    EXPECT_NE(log.find("PDFReportService: the logo is left out, it cannot be read: "), std::string::npos) << log;
    EXPECT_NE(log.find("broken.png"), std::string::npos) << log;
}

// The lines of ink on a page between fromX and toX, rendered at 144 dpi: runs
// of pixel rows with a dark pixel, each with its leftmost dark pixel. Rows that
// are dark at toX (rules, black header rows) are not text.
struct InkLine {
    double top;
    double bottom;
    double inkLeft;
};

std::vector<InkLine> inkLines(const fs::path& file, int pageNumber, double fromX, double toX)
{
    const tools::RenderedPage page(file, pageNumber, 144);
    const auto dark = [&](double x, double y) { return page.pixel(x, y).red < 160; };
    std::vector<InkLine> lines;
    bool inLine = false;
    for (double y = 0; y < page.height() * 72.0 / 144; y += 0.5) {
        double left = toX;
        if (!dark(toX, y)) {
            for (double x = fromX; x < toX; x += 0.5) {
                if (dark(x, y)) {
                    left = x;
                    break;
                }
            }
        }
        if (left < toX) {
            if (!inLine)
                lines.push_back({y, y, left});
            lines.back().bottom = y;
            lines.back().inkLeft = std::min(lines.back().inkLeft, left);
        }
        inLine = left < toX;
    }
    return lines;
}

// Right-to-left text in a left-aligned cell starts where left-to-right text
// does: a value, a row's header line and a continuation line in Arabic, each
// beside the same kind of line in Latin letters.
TEST_F(PDFReportServiceTest, RightToLeftLinesOfLeftAlignedCellsStartAtTheLeftLikeLatinOnes)
{
    const CaseInformation values{{"Examiner", "Ann Berg"}, {"Owner", "مرحبا بالعالم"}};
    TableRows rows;
    rows.push_back(std::make_shared<ResultTableRow>("1", RowData{{"Text", "Hello\nWorld"}}));
    rows.push_back(std::make_shared<ResultTableRow>("2", RowData{{"الاسم", "نص عربي"}, {"Text", "Hello\nمرحبا بكم"}}));
    QuarnReportDataModel plugin("Chats", std::nullopt,
                                std::make_shared<FixtureTable>(std::vector<std::string>{"الاسم", "Text"}, rows), "",
                                false);
    const auto file = writer.generatePluginReport(output.path(), "Chats", std::nullopt, values, plugin);
    ASSERT_TRUE(file);

    const double contentRight = 595.2756 - 32 - 3;
    // Label and value table: the value column starts at 0.4 of the width; its
    // lines are "Ann Berg" and the Arabic value (the page number lies below).
    const double valueColumn = 32 + 0.4 * (595.2756 - 64);
    const auto valueLines = inkLines(*file, 1, valueColumn + 2, contentRight);
    ASSERT_GE(valueLines.size(), 2U);
    const double latinValue = valueLines[0].inkLeft;
    EXPECT_LT(latinValue, valueColumn + 16);
    EXPECT_NEAR(valueLines[1].inkLeft, latinValue, 1.5);

    // Plugin table: "  Text: Hello", "World"; "  الاسم: نص عربي", "  Text: Hello", "مرحبا بكم".
    const double detailsColumn = 32 + 0.18 * (595.2756 - 64);
    const auto detailLines = inkLines(*file, 2, detailsColumn + 2, contentRight);
    ASSERT_GE(detailLines.size(), 5U);
    const double latinHeader = detailLines[0].inkLeft;
    const double latinContinuation = detailLines[1].inkLeft;
    EXPECT_LT(latinContinuation, latinHeader);
    EXPECT_NEAR(detailLines[2].inkLeft, latinHeader, 1.5);
    EXPECT_NEAR(detailLines[3].inkLeft, latinHeader, 1.5);
    EXPECT_NEAR(detailLines[4].inkLeft, latinContinuation, 1.5);
}

// A control character has no glyph: it is drawn as a replacement mark, and the
// text layer holds the data's characters only (never the code of the character
// written out in digits, as a box of hexadecimal digits would put there).
TEST_F(PDFReportServiceTest, ControlCharactersInACellAddNoCharactersToThePage)
{
    const std::string cell = "Bell\x07" "Escape\x1B" "Start\x01" "End";
    TableRows rows{std::make_shared<ResultTableRow>("1", RowData{{"Text", cell}})};
    QuarnReportDataModel plugin("Controls", std::nullopt,
                                std::make_shared<FixtureTable>(std::vector<std::string>{"Text"}, rows), "", false);
    const auto file = writer.generatePluginReport(output.path(), "Controls", std::nullopt, caseInfo, plugin);
    ASSERT_TRUE(file);
    const std::string text = tools::pageText(*file, 2, true);
    EXPECT_NE(text.find("Text: " + cell + "\n"), std::string::npos) << text;
    for (const char* digits : {"07", "1B", "01"})
        EXPECT_EQ(text.find(digits), std::string::npos) << digits << " in " << text;
}

// A NUL would end the text of its row: it is drawn, and written in the text
// layer, as U+FFFD (a PDF's text cannot hold a NUL), and the rest of the row
// and the rows after it follow.
TEST_F(PDFReportServiceTest, ANulInACellIsDrawnAsAReplacementCharacterAndTheRestOfTheRowFollows)
{
    using namespace std::string_literals;
    TableRows rows{std::make_shared<ResultTableRow>("1", RowData{{"Text", "nul\0middle"s}, {"Zone", "after"}}),
                   std::make_shared<ResultTableRow>("2", RowData{{"Text", "\0"s}, {"Zone", "next row"}})};
    QuarnReportDataModel plugin("Nul", std::nullopt,
                                std::make_shared<FixtureTable>(std::vector<std::string>{"Text", "Zone"}, rows), "", false);
    const auto file = writer.generatePluginReport(output.path(), "Nul", std::nullopt, caseInfo, plugin);
    ASSERT_TRUE(file);
    const std::string text = tools::pageText(*file, 2, true);
    EXPECT_NE(text.find("Text: nul\uFFFDmiddle\nZone: after\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Text: \uFFFD\nZone: next row\n"), std::string::npos) << text;
}

// A report with an ill-formed UTF-8 sequence and noncharacters in its text, and
// the same report with U+FFFD in their places.
struct IllFormedCase {
    const char* name;
    std::string illFormed;
    std::string replaced;
    std::function<fs::path(PDFReportService&, const fs::path& output, const std::string& text)> write;
};

void PrintTo(const IllFormedCase& report, std::ostream* out)
{
    *out << report.name;
}

class IllFormedText : public ::testing::TestWithParam<IllFormedCase> {};

// An ill-formed part or a noncharacter is drawn as U+FFFD, and the report is
// whole: pages, page numbers, text and bookmarks as in the report that holds
// U+FFFD itself.
TEST_P(IllFormedText, IsDrawnAsAReplacementCharacterAndTheReportFollowsInFull)
{
    quarn::testing::TemporaryDirectory output;
    PDFReportService writer{FileManagerService(), [] { return std::optional<fs::path>(QUARN_TOCSMITH); }};
    const fs::path file = GetParam().write(writer, output / "ill-formed", GetParam().illFormed);
    const fs::path reference = GetParam().write(writer, output / "reference", GetParam().replaced);

    EXPECT_GT(tools::pageCount(reference), 3);
    EXPECT_EQ(tools::pageCount(file), tools::pageCount(reference));
    EXPECT_EQ(tools::printedPageNumbers(file), tools::printedPageNumbers(reference));
    EXPECT_EQ(bookmarkTitles(file), bookmarkTitles(reference));
    const std::string text = tools::pageText(file);
    EXPECT_EQ(text, tools::pageText(reference));
    EXPECT_NE(text.find(GetParam().replaced), std::string::npos) << text;
}

// Forty messages, the first of which reads `first`.
std::shared_ptr<const TableRenderable> messagesStartingWith(const std::string& first)
{
    TableRows rows = messages(40)->rows();
    rows.front() = std::make_shared<ResultTableRow>("700", RowData{{"Sender", "sender0@example.com"}, {"Text", first}});
    return std::make_shared<FixtureTable>(std::vector<std::string>{"Sender", "Text"}, std::move(rows));
}

fs::path pluginReport(PDFReportService& writer, const fs::path& output, const CaseInformation& information,
                      const std::shared_ptr<const TableRenderable>& table)
{
    QuarnReportDataModel plugin("Messages", "Chats of the device", table, "/var/mobile/sms.db", false);
    return writer.generatePluginReport(output, "Messages", std::nullopt, information, plugin).value();
}

// Noncharacters, among them U+FFFE, a byte-swapped byte-order mark, and each as U+FFFD.
const std::string noncharacters = "\uFFFE\uFFFF\uFDD0\U0001FFFE\U0010FFFF";
const std::string replacedNoncharacters = "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD";

INSTANTIATE_TEST_SUITE_P(
    Reports, IllFormedText,
    ::testing::Values(
        IllFormedCase{"cellOfAPluginReport", "bad\xFFmiddle" + noncharacters + "end",
                      "bad\uFFFDmiddle" + replacedNoncharacters + "end",
                      [](PDFReportService& writer, const fs::path& output, const std::string& text) {
                          return pluginReport(writer, output, caseInfo, messagesStartingWith(text));
                      }},
        IllFormedCase{"caseInformationLabel", "Case\xFF" + noncharacters + "No.",
                      "Case\uFFFD" + replacedNoncharacters + "No.",
                      [](PDFReportService& writer, const fs::path& output, const std::string& text) {
                          CaseInformation information = caseInfo;
                          information.emplace_back(text, "2024-117");
                          return pluginReport(writer, output, information, messages(40));
                      }},
        IllFormedCase{"titleOfAGlobalReportsSection", "bad\xC3\x28utf8" + noncharacters,
                      "bad\uFFFD(utf8" + replacedNoncharacters,
                      [](PDFReportService& writer, const fs::path& output, const std::string& text) {
                          QuarnReportDataList plugins;
                          for (int index = 0; index < 62; ++index) {
                              const std::string title = index == 13 ? text : "Plugin " + std::to_string(index);
                              plugins.push_back(std::make_shared<QuarnReportDataModel>(
                                  title, "About " + title, messages(1), "/data/" + title, false));
                          }
                          return writer.generateGlobalReport(output, "Global", std::nullopt, "Case 117", caseInfo,
                                                             plugins, {}).value();
                      }}),
    [](const auto& info) { return std::string(info.param.name); });

// One cell of 300 000 letters and no blank (a blob's hex, a long URL) takes
// time in proportion to its length (within 120 s even in the sanitizer build)
// and has every letter on its pages once, in order.
TEST_F(PDFReportServiceTest, ACellOfThreeHundredThousandLettersIsWrittenInTimeWithEveryLetter)
{
    const std::string cell = tools::scatteredLetters(300000);
    TableRows rows{std::make_shared<ResultTableRow>("1", RowData{{"Blob", cell}})};
    QuarnReportDataModel plugin("Blobs", std::nullopt,
                                std::make_shared<FixtureTable>(std::vector<std::string>{"Blob"}, rows), "", false);
    const auto file = tools::finishedWithin(std::chrono::seconds(120), [&] {
        return writer.generatePluginReport(output.path(), "Blobs", std::nullopt, caseInfo, plugin);
    });
    ASSERT_TRUE(file);

    // The cell's lines, in the order drawn, without the line feeds that
    // pdftotext ends them with, the repeated column titles, the page numbers and
    // the case information (no line of which is all small letters).
    std::string text;
    std::istringstream lines(tools::pageText(*file, std::nullopt, true));
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Blob: "))
            line.erase(0, 6);
        if (!line.empty() && std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            text += line;
    }
    EXPECT_EQ(text.size(), cell.size());
    EXPECT_TRUE(text == cell) << "the letters on the pages differ from the cell's from letter "
                              << std::mismatch(text.begin(), text.end(), cell.begin(), cell.end()).first - text.begin();
}

// A cell of one letter (or none) and 20 000 combining marks, as a flood of
// marks in evidence gives.
struct MarkedCell {
    const char* name;
    std::string letter;
    std::string mark;
};

void PrintTo(const MarkedCell& cell, std::ostream* out)
{
    *out << cell.name;
}

class CellOfMarks : public ::testing::TestWithParam<MarkedCell> {
protected:
    static constexpr std::size_t count = 20000;

    // The processor time, on all threads, of writing a plugin report of one cell.
    static double secondsToWrite(const std::string& cell, const fs::path& to)
    {
        const auto processorSeconds = [] {
            timespec now{};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
            return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
        };
        TableRows rows{std::make_shared<ResultTableRow>("1", RowData{{"Text", cell}})};
        QuarnReportDataModel plugin("Texts", std::nullopt,
                                    std::make_shared<FixtureTable>(std::vector<std::string>{"Text"}, rows), "", false);
        PDFReportService writer{FileManagerService(), [] { return std::optional<fs::path>(QUARN_TOCSMITH); }};
        const double start = processorSeconds();
        tools::finishedWithin(std::chrono::seconds(300), [&] {
            return writer.generatePluginReport(to, "Texts", std::nullopt, caseInfo, plugin);
        });
        return processorSeconds() - start;
    }
};

// Shaping attaches each mark to its letter: the report takes time linear in
// the marks, 20 000 about four times as long as 5 000 (shaping each mark
// against every one before it took the square), is a sound PDF and holds
// every mark in its text.
TEST_P(CellOfMarks, IsWrittenInTimeLinearInItsMarksWithEveryMark)
{
    const MarkedCell& example = GetParam();
    quarn::testing::TemporaryDirectory output;
    const auto marked = [&](std::size_t marks) {
        std::string text = example.letter;
        for (std::size_t index = 0; index < marks; ++index)
            text += example.mark;
        return text;
    };
    const std::string quarter = marked(count / 4);
    const std::string whole = marked(count);

    // A report written first loads the fonts, which the measured ones find loaded.
    secondsToWrite(quarter, output / "quarter");
    // Four times the marks cost linear work about 4 times the processor time,
    // and the square 16. The fastest of up to three of each, in turn, so that
    // the machine's load weighs on both, stopping once within the limit.
    constexpr double mostGrowthOfLinearWork = 8;
    double quarterSeconds = std::numeric_limits<double>::infinity();
    double wholeSeconds = std::numeric_limits<double>::infinity();
    for (int round = 0; round < 3 && !(wholeSeconds < mostGrowthOfLinearWork * quarterSeconds); ++round) {
        quarterSeconds = std::min(quarterSeconds, secondsToWrite(quarter, output / "quarter"));
        wholeSeconds = std::min(wholeSeconds, secondsToWrite(whole, output / "marks"));
    }
    EXPECT_LT(wholeSeconds, mostGrowthOfLinearWork * quarterSeconds)
        << wholeSeconds << " s for " << count << " marks, " << quarterSeconds << " s for a quarter of them";

    const fs::path file = output / "marks/Reports/PDF Reports/Texts.pdf";
    const auto check = tools::qpdfCheck(file);
    EXPECT_EQ(check.exitStatus, 0) << check.output;
    // In the order drawn: in reading order, poppler drops a character drawn over
    // the same one (as text set twice to look bold), as the stacks of two lines may be.
    const std::string text = tools::pageText(file, std::nullopt, true);
    EXPECT_EQ(tools::occurrences(text, example.mark), count);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, CellOfMarks,
    ::testing::Values(MarkedCell{"acuteAccentsOnALatinLetter", "e", "\u0301"},
                      MarkedCell{"vowelSignsOnAnArabicLetter", "\u0628", "\u064E"},
                      MarkedCell{"graveAccentsOnNoLetter", "", "\u0300"}),
    [](const auto& info) { return std::string(info.param.name); });

// A global report whose plugin title, column title or first cell is taller than a
// page: the table's top row, "Details (<title>)", runs over pages of its own.
struct TallTextCase {
    const char* name;
    std::string title;
    std::string columnTitle;
    std::string firstCell;
};

void PrintTo(const TallTextCase& report, std::ostream* out)
{
    *out << report.name;
}

class TextTallerThanAPage : public ::testing::TestWithParam<TallTextCase> {};

// The text without its blanks and line ends: a text broken over lines and pages reads whole.
std::string withoutBlanks(std::string text)
{
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
    return text;
}

std::string lowercaseRoman(int number)
{
    static const std::pair<int, const char*> numerals[] = {{50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"},
                                                           {5, "v"},  {4, "iv"},  {1, "i"}};
    std::string text;
    for (const auto& [value, numeral] : numerals) {
        for (; number >= value; number -= value)
            text += numeral;
    }
    return text;
}

// The report ends within 120 s (also in the sanitizer build) with every character
// once, in order: the title whole in its heading and in the top row, each page
// holding new lines and numbered without a gap.
TEST_P(TextTallerThanAPage, IsWrittenInTimeWithEveryCharacterOnceOnPagesNumberedWithoutAGap)
{
    const auto& report = GetParam();
    TableRows rows{std::make_shared<ResultTableRow>("1", RowData{{report.columnTitle, report.firstCell}}),
                   std::make_shared<ResultTableRow>("2", RowData{{"Text", "Hello"}})};
    const QuarnReportDataList plugins{std::make_shared<QuarnReportDataModel>(
        report.title, std::nullopt,
        std::make_shared<FixtureTable>(std::vector<std::string>{report.columnTitle, "Text"}, std::move(rows)), "",
        false)};
    quarn::testing::TemporaryDirectory output;
    PDFReportService writer{FileManagerService(), [] { return std::optional<fs::path>(QUARN_TOCSMITH); }};
    const fs::path file = tools::finishedWithin(std::chrono::seconds(120), [&] {
        return writer.generateGlobalReport(output.path(), "Global", std::nullopt, "Case 117", caseInfo, plugins, {})
            .value();
    });

    // Page 1, the contents pages "i", "ii", …, then the report's pages from 2 on.
    const auto numbers = tools::printedPageNumbers(file);
    const auto contentsPages = std::count_if(numbers.begin(), numbers.end(), [](const std::string& number) {
        return !number.empty() && number.front() >= 'a' && number.front() <= 'z';
    });
    std::vector<std::string> expected{"1"};
    for (int page = 1; page <= contentsPages; ++page)
        expected.push_back(lowercaseRoman(page));
    for (int page = 2; expected.size() < numbers.size(); ++page)
        expected.push_back(std::to_string(page));
    EXPECT_EQ(numbers, expected);

    // The report's own pages: the contents pages list the title with its page number among its lines.
    std::string text;
    std::istringstream pages(tools::textAboveFooters(file));
    std::size_t page = 0;
    for (std::string pageText; std::getline(pages, pageText, '\f'); ++page) {
        if (page > 0 && page <= static_cast<std::size_t>(contentsPages))
            continue;
        EXPECT_FALSE(withoutBlanks(pageText).empty()) << "page " << page + 1 << " holds nothing";
        text += withoutBlanks(pageText);
    }
    EXPECT_EQ(tools::occurrences(text, report.title), 2U) << "the heading and the top row only";
    EXPECT_EQ(tools::occurrences(text, report.columnTitle), 1U);
    EXPECT_EQ(tools::occurrences(text, report.firstCell), 1U);
    const std::string section = report.title + "Record No.Details (" + report.title + ")1" + report.columnTitle + ": "
                                + report.firstCell + "2Text: Hello";
    EXPECT_EQ(tools::occurrences(text, withoutBlanks(section)), 1U);
}

const std::string tallTexts = tools::scatteredLetters(3 * 5000);

INSTANTIATE_TEST_SUITE_P(
    GlobalReports, TextTallerThanAPage,
    ::testing::Values(TallTextCase{"titleColumnTitleAndFirstCell", tallTexts.substr(0, 5000),
                                   tallTexts.substr(5000, 5000), tallTexts.substr(10000)},
                      TallTextCase{"titleOfAHundredThousandCharacters", tools::scatteredLetters(100000), "Sender",
                                   "sender0@example.com"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PDFReportServiceTest, GlobalReportGetsAContentsPageAndABookmarkPerPluginAndLeavesNoTemporaryFile)
{
    const QuarnReportDataList plugins{
        std::make_shared<QuarnReportDataModel>("Messages", "Chats", messages(3), "/var/mobile/sms.db", true),
        std::make_shared<QuarnReportDataModel>("Call History", std::nullopt, messages(2), "", false)};
    const auto file = writer.generateGlobalReport(output.path(), "Global", std::nullopt, "Case 117", caseInfo, plugins, {});

    ASSERT_EQ(file, reportFolder() / "Global.pdf");
    EXPECT_EQ(namesIn(reportFolder()), (std::set<std::string>{"Global.pdf"}));
    EXPECT_EQ(tools::documentInfo(*file).at("Title"), "Global Report");
    EXPECT_EQ(tools::pageCount(*file), 4);
    EXPECT_NE(tools::pageText(*file, 2).find("Table of Contents"), std::string::npos);
    EXPECT_EQ(bookmarkTitles(*file), (std::vector<std::string>{"Messages", "Call History"}));
    EXPECT_NE(tools::pageText(*file, 3).find("Details (Messages)"), std::string::npos);
    EXPECT_NE(tools::pageText(*file, 4).find("Details (Call History)"), std::string::npos);
    EXPECT_EQ(tools::pageText(*file).find("Timestamp Types"), std::string::npos);
    EXPECT_NE(tools::pageText(*file, 4, true).find("3 - 3"), std::string::npos);
}

TEST_F(PDFReportServiceTest, ReportNamesAsLongAsTheFileSystemHoldsAreWritten)
{
    const std::string name(255 - std::string(".pdf").size(), 'g');
    const QuarnReportDataList plugins{
        std::make_shared<QuarnReportDataModel>("Messages", std::nullopt, messages(2), "", false)};
    const auto global = writer.generateGlobalReport(output.path(), name, std::nullopt, "Case 117", caseInfo, plugins, {});
    ASSERT_EQ(global, reportFolder() / (name + ".pdf"));
    EXPECT_EQ(namesIn(reportFolder()), (std::set<std::string>{name + ".pdf"}));
    EXPECT_EQ(bookmarkTitles(*global), (std::vector<std::string>{"Messages"}));

    const auto caseReport = writer.generateCaseReport(output.path(), name, std::nullopt, "Case 117", "", caseInfo);
    EXPECT_EQ(caseReport, output / (name + ".pdf"));
    EXPECT_NE(tools::pageText(caseReport, 1).find("Case 117"), std::string::npos);
}

TEST_F(PDFReportServiceTest, GlobalReportListsEveryPluginEvenUntitledAndEveryPageShowsTheNumberPrintedOnIt)
{
    constexpr int pluginCount = 62;
    constexpr int untitled = 30; // from 0
    QuarnReportDataList plugins;
    std::vector<std::string> expectedTitles;
    for (int index = 0; index < pluginCount; ++index) {
        const std::string title = index == untitled ? "" : "Plugin " + std::to_string(index);
        plugins.push_back(std::make_shared<QuarnReportDataModel>(title, std::nullopt, messages(1), "", false));
        expectedTitles.push_back(index == untitled ? "(untitled)" : title);
    }
    const auto file = writer.generateGlobalReport(output.path(), "Global", std::nullopt, "Case 117", caseInfo, plugins, {});
    ASSERT_TRUE(file);

    // The cover, two contents pages, then one page per plugin.
    std::vector<std::string> numbers{"1", "i", "ii"};
    for (int page = 2; page <= pluginCount + 1; ++page)
        numbers.push_back(std::to_string(page));
    EXPECT_EQ(tools::printedPageNumbers(*file), numbers);
    EXPECT_EQ(tools::pageLabels(*file), numbers);
    EXPECT_EQ(bookmarkTitles(*file), expectedTitles);

    const std::string contents = tools::pageText(*file, 2, true) + tools::pageText(*file, 3, true);
    for (int index = 0; index < pluginCount; ++index) {
        const std::string entry = "\n" + expectedTitles[static_cast<std::size_t>(index)] + " " + std::to_string(index + 2) + "\n";
        EXPECT_EQ(tools::occurrences(contents, entry), 1U) << entry << contents;
    }
}

// A stand-in tool that half-writes the output and fails as the real one may.
fs::path failingTool(const fs::path& folder)
{
    const fs::path tool = folder / "failing-tool";
    std::ofstream(tool) << "#!/bin/sh\necho half > \"$4\"\necho 'cannot finish' >&2\nexit 2\n";
    fs::permissions(tool, fs::perms::owner_all);
    return tool;
}

TEST(PDFReportServiceGlobal, AFailingToolGivesItsStatusAndLeavesNeitherTemporaryFileNorPartialReport)
{
    quarn::testing::TemporaryDirectory tools;
    quarn::testing::TemporaryDirectory output;
    PDFReportService writer(FileManagerService(), [&] { return std::optional<fs::path>(failingTool(tools.path())); });
    try {
        writer.generateGlobalReport(output.path(), "Global", std::nullopt, "Case", caseInfo, {}, {});
        FAIL() << "no error";
    } catch (const ReportServiceError& error) {
        EXPECT_EQ(error.domain(), "PDFReportService");
        EXPECT_EQ(error.code(), 2);
        EXPECT_STREQ(error.what(), "PDFReportService --> Process exited with code 2");
    }
    EXPECT_TRUE(namesIn(output / "Reports/PDF Reports").empty());
}

TEST(PDFReportServiceGlobal, AMissingToolCannotBeStartedAndLeavesNoTemporaryFile)
{
    quarn::testing::TemporaryDirectory output;
    PDFReportService writer(FileManagerService(), [] { return std::optional<fs::path>(); });
    EXPECT_THROW(writer.generateGlobalReport(output.path(), "Global", std::nullopt, "Case", caseInfo, {}, {}),
                 std::system_error);
    EXPECT_TRUE(namesIn(output / "Reports/PDF Reports").empty());
}

TEST(PDFReportServiceGlobal, AReportFolderThatCannotBeMadeIsNotFound)
{
    quarn::testing::TemporaryDirectory output;
    std::ofstream(output / "Reports") << "a file where the folder should be";
    PDFReportService writer(FileManagerService(), [] { return std::optional<fs::path>(QUARN_TOCSMITH); });
    QuarnReportDataModel plugin("Notes", std::nullopt, messages(1), "", false);
    for (int kind = 0; kind < 2; ++kind) {
        try {
            if (kind == 0)
                writer.generatePluginReport(output.path(), "Notes", std::nullopt, caseInfo, plugin);
            else
                writer.generateGlobalReport(output.path(), "Global", std::nullopt, "Case", caseInfo, {}, {});
            FAIL() << "no error";
        } catch (const ReportServiceError& error) {
            EXPECT_EQ(error.code(), 404);
            EXPECT_STREQ(error.what(), "PDF Report directory not found.");
        }
    }
}

TEST_F(PDFReportServiceTest, ReportNamesStayInsideTheReportFolder)
{
    QuarnReportDataModel plugin("Notes", std::nullopt, messages(1), "", false);
    const auto file = writer.generatePluginReport(output.path(), "../../escape", std::nullopt, caseInfo, plugin);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parent_path(), reportFolder());
    EXPECT_EQ(namesIn(output.path()), (std::set<std::string>{"Reports"}));
}

TEST_F(PDFReportServiceTest, EachReportStartsANewDocument)
{
    writer.generateCaseReport(output.path(), "First", std::nullopt, "Alpha case", std::nullopt, caseInfo);
    const fs::path second = writer.generateCaseReport(output.path(), "Second", std::nullopt, "Beta case", std::nullopt, {});
    const std::string text = tools::pageText(second);
    EXPECT_EQ(text.find("Alpha case"), std::string::npos);
    EXPECT_EQ(text.find("Examiner"), std::string::npos);
    EXPECT_NE(text.find("Beta case"), std::string::npos);
}

TEST(PDFReportServiceTool, IsLookedUpByTheProcessorsName)
{
    EXPECT_EQ(PDFReportService::tocsmithResourceName(MacArchitecture::appleSilicon), "tocsmith_arm64");
    EXPECT_EQ(PDFReportService::tocsmithResourceName(MacArchitecture::intel), "tocsmith_x86_64");
    EXPECT_EQ(PDFReportService::tocsmithResourceName(MacArchitecture::unknown), "tocsmith_x86_64");
}

// The sample table of previews as a plugin report, kept in <build>/screenshots/reports
// for scripts/screenshots, which pictures its table page. That page shows every cell
// of the table under its header, as the table holds it.
using ReportScreenshot = PDFReportServiceTest;

TEST_F(ReportScreenshot, SamplePDFPluginReportShowsEveryCellOfTheTable)
{
    const fs::path folder = fs::path(QUARN_BINARY_DIR) / "screenshots/reports/pdf";
    fs::remove_all(folder);
    const auto table = std::make_shared<MockTableRenderable>(MockTableRenderable::mock());
    QuarnReportDataModel plugin("Files", "Files of the sample case", table, "/Users", false);
    const auto file = writer.generatePluginReport(folder, "Files", std::nullopt, caseInfo, plugin);

    ASSERT_EQ(file, folder / "Reports/PDF Reports/Files.pdf");
    EXPECT_EQ(tools::pageCount(*file), 2);
    const std::string tablePage = tools::pageText(*file, 2);
    for (const auto& row : table->rows()) {
        std::string lines;
        for (const std::string& header : table->headers())
            lines += (lines.empty() ? "" : "\n") + header + ": " + std::string(row->data().at(header));
        EXPECT_NE(tablePage.find(lines), std::string::npos) << lines << "\nnot in\n" << tablePage;
    }
}

} // namespace
} // namespace quarn
