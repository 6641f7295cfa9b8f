/*
 * Builds small documents through the public calls of Document, Table, Image and Typesetter, writes
 * them into a temporary folder, and checks the PDF as a reader would get it: its text, page count,
 * fonts, image encodings and rendered pixels. numberedDocument() and numberedRows() supply the
 * common page and table, and a test then changes just the part it is about. Texts searched for
 * carry a closing semicolon where they are numbered, so one match means one line drawn. The
 * failure tests look at the exception and at what is left in the folder. The last two tests write
 * no PDF: they load the font configuration into fontconfig and ask it which files and cache
 * folders it ends up with.
 */
#include "core/Services/ReportServices/PDF/PDFDocument.h"
#include "core/Services/ReportServices/PDF/PDFTypography.h"
#include "core/Services/ReportServices/PDF/tests/PDFTestSupport.h"
#include "core/Services/ReportServices/MarkupEscaping.h"
#include "testing/EnvironmentVariableKept.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace quarn::pdf {

// Lets a test put its own step into the drawing of a document. It stands outside the unnamed
// namespace below, so its name belongs to quarn::pdf and can be declared in another file.
struct DocumentTestAccess {
    static void afterEachPage(Document& document, std::function<void(cairo_t*)> pageDrawn)
    {
        // Replaces whatever step was set before; passing nullptr leaves an empty function, which
        // takes the step away again.
        document.pageDrawn_ = std::move(pageDrawn);
    }
};

namespace {

namespace tools = quarn::testing::pdf;

const Font bodyFont = Font::system(11);

// The page most tests start from: A4, no top margin, 32 points at the left and right, so the
// content is 595.276 - 64 = 531.276 points wide. Tests that measure positions rely on these
// margins.
Document numberedDocument()
{
    Document document(PageFormat::a4(), {0, 32, 24, 32});
    // A blank in white shows nothing but still takes up a header line, which pushes the content
    // down; the image test adds that height to its coordinates.
    document.add(Container::headerLeft, StyledText(" ", Font::boldSystem(12), Color::white()));
    document.pageNumbering = PageNumbering{};
    return document;
}

// Page 1 has to show the total of 2 as well, so the count must be known before the first page is
// finished, not just after the last.
TEST(PDFDocument, WritesDocumentInformationAndNumbersEveryPageWithThePageCount)
{
    quarn::testing::TemporaryDirectory folder;
    Document document = numberedDocument();
    document.info = {"Plugin Report", "QUARN VESK", "Plugin Report", {"plugin", "report", "pdf"}};
    document.add(Container::contentLeft, StyledText("First page", bodyFont, Color::black()));
    document.createNewPage();
    document.add(Container::contentLeft, StyledText("Second page", bodyFont, Color::black()));
    document.write(folder / "numbered.pdf");

    const auto info = tools::documentInfo(folder / "numbered.pdf");
    EXPECT_EQ(info.at("Title"), "Plugin Report");
    EXPECT_EQ(info.at("Author"), "QUARN VESK");
    EXPECT_EQ(info.at("Subject"), "Plugin Report");
    EXPECT_EQ(info.at("Keywords"), "plugin, report, pdf");
    EXPECT_EQ(info.at("Pages"), "2");
    // A4 is 210 × 297 mm; at 72 points to 25.4 mm that gives 595.276 × 841.89.
    EXPECT_EQ(info.at("Page size"), "595.276 x 841.89 pts (A4)");
    EXPECT_NE(tools::pageText(folder / "numbered.pdf", 1, true).find("1 - 2"), std::string::npos);
    EXPECT_NE(tools::pageText(folder / "numbered.pdf", 2, true).find("2 - 2"), std::string::npos);
    EXPECT_EQ(document.pageCount(), 2U);
}

// A table of `rows` numbered rows below one header row, so numberedRows(300) has 301 rows and row
// index n holds number n. Callers overwrite single cells afterwards, and the header words "Number"
// and "Content" must stay out of the body for the header to be counted.
Table numberedRows(std::size_t rows, const std::string& cellPrefix = "Row ")
{
    Table table(rows + 1, 2);
    table.style()->columnHeaderCount = 1;
    table.cell(0, 0).content = StyledText("Number", bodyFont, Color::black());
    table.cell(0, 1).content = StyledText("Content", bodyFont, Color::black());
    for (std::size_t row = 1; row <= rows; ++row) {
        table.cell(row, 0).content = StyledText(std::to_string(row), bodyFont, Color::black());
        // The semicolon ends the number: without it a search for "Row 1" would also match "Row 10"
        // and "Row 100", and the counts of one would fail.
        table.cell(row, 1).content = StyledText(cellPrefix + std::to_string(row) + ";", bodyFont, Color::black());
    }
    // The widths are shares of the table's width and add up to 1.
    table.setWidths({0.2, 0.8});
    table.showHeadersOnEveryPage = true;
    return table;
}

TEST(PDFDocument, LongTableRepeatsItsHeaderOnEveryPageAndPlacesEveryRowOnce)
{
    quarn::testing::TemporaryDirectory folder;
    Document document = numberedDocument();
    document.add(Container::contentLeft, StyledText("Title", Font::boldSystem(22), Color::black()));
    document.addTable(Container::contentLeft, numberedRows(300));
    document.write(folder / "long.pdf");

    const int pages = tools::pageCount(folder / "long.pdf");
    // More than two pages means at least one page that has neither the start nor the end of the
    // table, where a header can only come from repetition.
    ASSERT_GT(pages, 2);
    for (int page = 1; page <= pages; ++page)
        EXPECT_EQ(tools::occurrences(tools::pageText(folder / "long.pdf", page), "Content"), 1U) << page;
    // Rows are counted over the text of all pages together, so a row drawn at the foot of one page
    // and again at the top of the next counts twice and fails, as does a row lost between them.
    const std::string text = tools::pageText(folder / "long.pdf");
    for (int row = 1; row <= 300; ++row)
        ASSERT_EQ(tools::occurrences(text, "Row " + std::to_string(row) + ";"), 1U) << row;
}

// One setting of the split switch, with the name that ends up in the test's name.
struct SplitCase {
    const char* name;
    bool splitCells;
};

class TallRow : public ::testing::TestWithParam<SplitCase> {};

// A row taller than a page is split between its lines whatever the switch says:
// with splitting off it still starts on a page of its own, and no line is lost.
TEST_P(TallRow, IsBrokenBetweenLinesWithoutLosingOrRepeatingOne)
{
    quarn::testing::TemporaryDirectory folder;
    std::string lines;
    // 150 lines of 11-point type need 1650 points even without space between them, nearly twice
    // the 841.89 of an A4 page, so the row cannot fit on one page under either setting.
    for (int line = 1; line <= 150; ++line)
        lines += "Line " + std::to_string(line) + ";\n";
    Table table = numberedRows(2);
    // Row 2 is the tall one; row 1 keeps its short text and marks the first page as already in use
    // when the tall row's turn comes.
    table.cell(2, 1).content = StyledText(lines, bodyFont, Color::black());
    table.shouldSplitCellsOnPageBreak = GetParam().splitCells;
    Document document = numberedDocument();
    document.addTable(Container::contentLeft, table);
    document.write(folder / "tall.pdf");

    ASSERT_GE(tools::pageCount(folder / "tall.pdf"), 3);
    const std::string text = tools::pageText(folder / "tall.pdf");
    for (int line = 1; line <= 150; ++line)
        ASSERT_EQ(tools::occurrences(text, "Line " + std::to_string(line) + ";"), 1U) << line;
    const std::string firstPage = tools::pageText(folder / "tall.pdf", 1);
    EXPECT_NE(firstPage.find("Row 1;"), std::string::npos);
    EXPECT_EQ(firstPage.find("Line 1;") != std::string::npos, GetParam().splitCells);
}

INSTANTIATE_TEST_SUITE_P(SplitSwitch, TallRow,
                         ::testing::Values(SplitCase{"split", true}, SplitCase{"whole", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A header row that leaves no room below it for the next line of the row that
// follows: that row goes on the next page without a copy of the header, and
// the header is repeated on none of the pages it runs onto, so every line is
// drawn once and none past the bottom of its page, over the page number.
TEST(PDFDocument, AHeaderRowWithNoRoomBelowItForTheNextLineIsNotRepeated)
{
    quarn::testing::TemporaryDirectory folder;
    std::string header = "Header line 1;";
    // The line feed goes before each further line, so the header has exactly 49 lines and no empty
    // one at its end that would change its height.
    for (int line = 2; line <= 49; ++line)
        header += "\nHeader line " + std::to_string(line) + ";";
    std::string body = "Body 1;";
    for (int line = 2; line <= 30; ++line)
        body += "\nBody " + std::to_string(line) + ";";
    Table table = numberedRows(1);
    table.cell(0, 1).content = StyledText(header, bodyFont, Color::black());
    // The body is set at 40 points against the header's 11, so the space left under the header can
    // be too low for one body line although an 11-point line might still fit.
    table.cell(1, 1).content = StyledText(body, Font::system(40), Color::black());
    table.shouldSplitCellsOnPageBreak = true;
    Document document = numberedDocument();
    document.addTable(Container::contentLeft, table);
    document.write(folder / "header.pdf");

    const int pages = tools::pageCount(folder / "header.pdf");
    // The header takes one page, and 30 lines of 40 points need at least 1200 points, more than
    // one page holds, so there are three pages or more.
    ASSERT_GE(pages, 3);
    std::vector<std::string> numbers;
    for (int page = 1; page <= pages; ++page)
        numbers.push_back(std::to_string(page));
    // Expects "1", "2", "3" and so on, one for each page. Body text running down over a page
    // number would spoil that page's entry.
    EXPECT_EQ(tools::printedPageNumbers(folder / "header.pdf"), numbers);
    const std::string text = tools::pageText(folder / "header.pdf");
    for (int line = 1; line <= 49; ++line)
        ASSERT_EQ(tools::occurrences(text, "Header line " + std::to_string(line) + ";"), 1U) << line;
    for (int line = 1; line <= 30; ++line)
        ASSERT_EQ(tools::occurrences(text, "Body " + std::to_string(line) + ";"), 1U) << line;
}

TEST(PDFDocument, ScriptsOfEveryKindComeBackUnchangedInEmbeddedNotoFaces)
{
    quarn::testing::TemporaryDirectory folder;
    // Right-to-left Arabic, Chinese, an emoji between Latin words, and a letter outside ASCII:
    // together they need several faces of the family, and the text must come back in its logical
    // order.
    const std::vector<std::string> samples{"مرحبا بالعالم", "你好世界", "Party 🎉 time", "Straße"};
    Table table(samples.size() + 1, 1);
    table.style()->columnHeaderCount = 1;
    table.cell(0, 0).content = StyledText("Samples", Font::system(12, FontWeight::semibold), Color::black());
    for (std::size_t row = 0; row < samples.size(); ++row)
        table.cell(row + 1, 0).content = StyledText(samples[row], bodyFont, Color::black());
    Document document = numberedDocument();
    document.addTable(Container::contentLeft, table);
    document.write(folder / "scripts.pdf");

    const std::string text = tools::pageText(folder / "scripts.pdf");
    for (const auto& sample : samples)
        EXPECT_NE(text.find(sample), std::string::npos) << sample;
    const auto fonts = tools::fonts(folder / "scripts.pdf");
    ASSERT_FALSE(fonts.empty());
    for (const auto& font : fonts) {
        EXPECT_TRUE(font.embedded) << font.name;
        // The plus sign ends the tag that PDF puts before the name of a font embedded as a subset.
        // The emoji font's name would not match here, so this also checks that the emoji is drawn
        // without embedding that font as a visible face.
        EXPECT_NE(font.name.find("+NotoSans"), std::string::npos) << font.name;
    }
}

TEST(PDFDocument, DrawsEmojiInColourOverTheirSearchableText)
{
    quarn::testing::TemporaryDirectory folder;
    // Built without the header line of numberedDocument(), so the emoji sits at the very top of
    // the page, starting at x = 32, where the loops below look for it.
    Document document(PageFormat::a4(), {0, 32, 24, 32});
    document.add(Container::contentLeft, StyledText("👍", Font::system(24), Color::black()));
    document.write(folder / "emoji.pdf");

    EXPECT_NE(tools::pageText(folder / "emoji.pdf").find("👍"), std::string::npos);
    const tools::RenderedPage page(folder / "emoji.pdf", 1, 144);
    int colourful = 0;
    // Half-point steps over 32 × 40 points give 64 × 80 = 5120 samples. More than 50 coloured ones
    // are enough, so the exact shape and position of the picture do not matter.
    for (double y = 0; y < 40; y += 0.5) {
        for (double x = 32; x < 64; x += 0.5) {
            const auto pixel = page.pixel(x, y);
            // Black, white and grey have equal red and blue, so an emoji drawn as plain text would
            // add nothing to the count.
            colourful += pixel.red - pixel.blue > 100 ? 1 : 0; // the thumb's yellow
        }
    }
    EXPECT_GT(colourful, 50);
}

// The two pictures differ in colour and in proportion, so a pixel tells both which picture was
// drawn there and how large it came out.
TEST(PDFDocument, EmbedsAJPEGAsJPEGAndAPNGLosslesslyWithinTheirBox)
{
    quarn::testing::TemporaryDirectory folder;
    tools::writeJPEG(folder / "logo.jpg", 40, 20, {200, 30, 30});
    tools::writePNG(folder / "logo.png", 20, 20, {30, 30, 200});
    Document document = numberedDocument();
    document.addImage(Container::contentLeft,
                      {Image::load(folder / "logo.jpg"), std::nullopt, Size{100, 100}, ImageSizeFit::height, 0.85, 8, true});
    document.addImage(Container::contentLeft,
                      {Image::load(folder / "logo.png"), std::nullopt, Size{100, 100}, ImageSizeFit::height, 0.85, 8, true});
    document.write(folder / "images.pdf");

    EXPECT_EQ(tools::imageEncodings(folder / "images.pdf", 1), (std::vector<std::string>{"jpeg", "image"}));
    // Fitted to the height: the 2:1 JPEG is 200 × 100 points, the PNG 100 × 100 below it.
    const tools::RenderedPage page(folder / "images.pdf", 1);
    const double top = 8 + 12; // the header line and its spacing
    // 150 points to the right is beyond the 100-point width of the given size but inside the 200
    // points the JPEG gets from its height, so a picture squeezed or cut to the box fails here.
    const auto red = page.pixel(32 + 150, top + 50);
    // The bounds are wide because JPEG does not keep colours exactly: a red of 200 must stay above
    // 150 and a blue of 30 below 80.
    EXPECT_GT(red.red, 150);
    EXPECT_LT(red.blue, 80);
    const auto blue = page.pixel(32 + 50, top + 150);
    EXPECT_GT(blue.blue, 150);
    EXPECT_LT(blue.red, 80);
    // To the right of the square PNG the page must still be white; a PNG stretched to the JPEG's
    // width would colour this point.
    const auto outside = page.pixel(32 + 150, top + 150);
    EXPECT_EQ(outside.red, 255);
}

// A font and a line width, in points, that a long token is wrapped to.
struct TokenCase {
    const char* name;
    Font font;
    double width;
};

class LongToken : public ::testing::TestWithParam<TokenCase> {};

// A run of letters with no space (a Base64 value) broken across lines must
// show its characters only: no hyphen drawn at the breaks.
TEST_P(LongToken, IsBrokenAcrossLinesWithoutAnAddedGlyph)
{
    std::string token;
    // The piece has 11 letters, so 55 copies give 605 and the resize cuts them to 600. That is
    // below Typesetter::pieceLength, so the token is laid out in one go.
    while (token.size() < 600)
        token += "QUFBQmNkZWY";
    token.resize(600);
    const Typesetter typesetter;
    const StyledText text(token, GetParam().font, Color::black());
    const TextBlock wrapped = typesetter.typeset(text, GetParam().width, HorizontalAlignment::left);
    // A million points is wider than any line these 600 letters can fill, which gives the glyph
    // count of the same text without breaks.
    const TextBlock unwrapped = typesetter.typeset(text, 1e6, HorizontalAlignment::left);
    ASSERT_GT(wrapped.lineCount(), 3U);
    ASSERT_EQ(unwrapped.lineCount(), 1U);
    // One glyph for each letter: no ligature joins two, so a difference in the wrapped text can
    // come only from its breaks.
    EXPECT_EQ(unwrapped.glyphCount(), 600U);
    // The wrapped text has at least four lines and so three breaks; a hyphen at each would make
    // 603 glyphs or more.
    EXPECT_EQ(wrapped.glyphCount(), unwrapped.glyphCount());
}

// 531 is the width between the margins of numberedDocument(), rounded down. The first and last
// cases are narrower: 0.82 × 531 - 8 = 427.42 and 0.85 × 531 - 8 = 443.35 points.
INSTANTIATE_TEST_SUITE_P(Texts, LongToken,
                         ::testing::Values(TokenCase{"tableCell", Font::system(12), 0.82 * 531 - 8},
                                           TokenCase{"heading", Font::boldSystem(22), 531},
                                           TokenCase{"contentsEntry", Font::system(12), 0.85 * 531 - 8}),
                         [](const auto& info) { return std::string(info.param.name); });

// A paragraph of the content column that runs over many pages (words with a
// line feed now and then, then a token of 200 000 letters with no blank) is
// written in time and read back by pdftotext with every letter once, in order.
TEST(PDFDocument, AParagraphOfManyPagesIsWrittenInTimeWithEveryLetterOnce)
{
    quarn::testing::TemporaryDirectory folder;
    const std::string letters = tools::scatteredLetters(300000);
    std::string paragraph;
    for (std::size_t index = 0; index < letters.size(); ++index) {
        paragraph += letters[index];
        // A blank follows every 7th of the first 100000 letters, and it is a line feed where the
        // index is also 6 modulo 500, which happens at 6, 3506, 7006 and so on. The stretches
        // between line feeds are thus about 4000 bytes long, more than one piece of the
        // Typesetter, and the last 200000 letters have no break at all.
        if (index < 100000 && index % 7 == 6)
            paragraph += index % 500 == 6 ? '\n' : ' ';
    }
    Document document = numberedDocument();
    document.add(Container::contentLeft, StyledText(paragraph, bodyFont, Color::black()));
    // The limit is there to catch layout time that grows with the square of the length, which this
    // paragraph would make very long.
    tools::finishedWithin(std::chrono::seconds(120), [&] { return document.write(folder / "long.pdf"); });

    std::string text = tools::pageText(folder / "long.pdf", std::nullopt, true);
    std::erase_if(text, [](char c) { return c < 'a' || c > 'z'; }); // blanks, line feeds and page numbers
    EXPECT_EQ(text.size(), letters.size());
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts of 300000 letters; the
    // message gives the position of the first difference instead.
    EXPECT_TRUE(text == letters) << "the letters on the pages differ from the paragraph's from letter "
                                 << std::mismatch(text.begin(), text.end(), letters.begin(), letters.end()).first - text.begin();
}

TEST(PDFDocument, RefusesAFileThatIsNoPicture)
{
    quarn::testing::TemporaryDirectory folder;
    {
        // The stream is a temporary, closed at the end of its statement, so the bytes are in the
        // file before load() opens it.
        std::ofstream(folder / "logo.png") << "not a picture";
    }
    EXPECT_THROW(Image::load(folder / "logo.png"), ImageError);
    EXPECT_THROW(Image::load(folder / "missing.png"), ImageError);
    // Starts with the first bytes of a real JPEG and then breaks off, so a look at the signature
    // alone would accept it and the error has to come from reading on.
    std::ofstream(folder / "broken.jpg", std::ios::binary) << "\xff\xd8\xff\xe0 truncated";
    EXPECT_THROW(Image::load(folder / "broken.jpg"), ImageError);
}

TEST(PDFDocument, AFailedWriteLeavesNoFileBehind)
{
    quarn::testing::TemporaryDirectory folder;
    Document document = numberedDocument();
    document.add(Container::contentLeft, StyledText("Text", bodyFont, Color::black()));
    // The parent folder does not exist, and write() must report that rather than create it.
    EXPECT_THROW(document.write(folder / "missing folder" / "report.pdf"), std::filesystem::filesystem_error);
    std::filesystem::create_directory(folder / "report.pdf"); // a folder where the file should go
    EXPECT_THROW(document.write(folder / "report.pdf"), std::filesystem::filesystem_error);
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder.path()))
        names.push_back(item.path().filename().string());
    // The one name left is the folder made above. A partly written or temporary file from either
    // attempt would appear beside it.
    EXPECT_EQ(names, (std::vector<std::string>{"report.pdf"}));
}

// The names directly inside the folder, in no particular order; the contents of subfolders are not
// listed.
std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    return names;
}

// Three pages, so a failure on the second has a good page before it and one after it that would go
// missing.
Document threePages()
{
    Document document = numberedDocument();
    document.add(Container::contentLeft, StyledText("First page", bodyFont, Color::black()));
    document.createNewPage();
    document.add(Container::contentLeft, StyledText("Second page", bodyFont, Color::black()));
    document.createNewPage();
    document.add(Container::contentLeft, StyledText("Third page", bodyFont, Color::black()));
    return document;
}

// Once cairo has failed it draws nothing more: the rest of the document would
// be missing from a file that looks whole.
TEST(PDFDocument, ADrawingFailureFailsTheWriteWithCairosErrorAndLeavesNoFile)
{
    quarn::testing::TemporaryDirectory folder;
    Document document = threePages();
    int page = 0;
    DocumentTestAccess::afterEachPage(document, [&](cairo_t* context) {
        // A scale of zero cannot be inverted, so cairo puts the context into an error state that
        // lasts, and ignores the drawing calls that follow.
        if (++page == 2)
            cairo_scale(context, 0, 0);
    });
    try {
        document.write(folder / "report.pdf");
        FAIL() << "no error";
    } catch (const DocumentError& error) {
        EXPECT_STREQ(error.what(), (std::string("The PDF document cannot be drawn: ")
                                    + cairo_status_to_string(CAIRO_STATUS_INVALID_MATRIX)).c_str());
    }
    EXPECT_TRUE(namesIn(folder.path()).empty());
    // The step counts pages through this variable, so it has to start again from 0; otherwise the
    // count would already be past 2 and data() would meet no failure.
    page = 0;
    EXPECT_THROW((void)document.data(), DocumentError);

    // The same document is written once more without the step: a failed attempt must leave nothing
    // in it that spoils the next, and write() gives the number of pages.
    DocumentTestAccess::afterEachPage(document, nullptr);
    EXPECT_EQ(document.write(folder / "report.pdf"), 3U);
    EXPECT_EQ(tools::pageCount(folder / "report.pdf"), 3);
}

// A picture sized to no area shows nothing; the rest of the document follows.
TEST(PDFDocument, APictureOfNoAreaIsLeftOutAndEverythingAfterItIsDrawn)
{
    quarn::testing::TemporaryDirectory folder;
    tools::writePNG(folder / "logo.png", 20, 20, {30, 30, 200});
    Document document = numberedDocument();
    // The caption belongs to the picture but must still appear. Scaling the picture to zero would
    // stop cairo as in the test above, so the text after it and the second page show that this did
    // not happen.
    document.addImage(Container::contentLeft,
                      {Image::load(folder / "logo.png"), "Caption", Size{0, 0}, ImageSizeFit::height, 0.85, 8, true});
    document.add(Container::contentLeft, StyledText("After the picture", bodyFont, Color::black()));
    document.createNewPage();
    document.add(Container::contentLeft, StyledText("Second page", bodyFont, Color::black()));
    EXPECT_EQ(document.write(folder / "empty picture.pdf"), 2U);

    ASSERT_EQ(tools::pageCount(folder / "empty picture.pdf"), 2);
    const std::string first = tools::pageText(folder / "empty picture.pdf", 1, true);
    EXPECT_NE(first.find("Caption\nAfter the picture\n"), std::string::npos) << first;
    const std::string second = tools::pageText(folder / "empty picture.pdf", 2, true);
    EXPECT_NE(second.find("Second page\n"), std::string::npos) << second;
    EXPECT_NE(second.find("2 - 2\n"), std::string::npos) << second;
}

// Each maximal ill-formed part of a text's UTF-8 is drawn as U+FFFD wherever the
// text goes: document information, header and footer slots, content, captions
// and the names of sections.
TEST(PDFDocument, IllFormedUtf8IsWrittenAsReplacementCharactersInEveryText)
{
    quarn::testing::TemporaryDirectory folder;
    tools::writePNG(folder / "logo.png", 20, 20, {30, 30, 200});
    Document document = numberedDocument();
    // Four kinds of fault: FF, which UTF-8 does not use; C3 followed by "(", where just the C3 is
    // replaced and the bracket stays; E2 82, a character cut off at the end; and 80, a
    // continuation byte with nothing before it.
    document.info = {"Title\xFF", "Author\xC3\x28", "Subject\xE2\x82", {"key\x80word", "pdf"}};
    document.add(Container::footerLeft, StyledText("Footer\xF0\x9F\x98", bodyFont, Color::black()));
    document.markSection("Section\xC0\xAF");
    document.add(Container::contentLeft, StyledText("Content\xFFtext", bodyFont, Color::black()));
    document.addImage(Container::contentLeft,
                      {Image::load(folder / "logo.png"), "Caption\xED\xA0\x80", std::nullopt, ImageSizeFit::height});
    document.add(Container::contentLeft, StyledText("Last line", bodyFont, Color::black()));
    document.write(folder / "ill-formed.pdf");

    const std::string replacement = "\uFFFD";
    const auto info = tools::documentInfo(folder / "ill-formed.pdf");
    EXPECT_EQ(info.at("Title"), "Title" + replacement);
    EXPECT_EQ(info.at("Author"), "Author" + replacement + "(");
    EXPECT_EQ(info.at("Subject"), "Subject" + replacement); // one for the maximal part E2 82
    EXPECT_EQ(info.at("Keywords"), "key" + replacement + "word, pdf");
    const std::string text = tools::pageText(folder / "ill-formed.pdf", 1, true);
    EXPECT_NE(text.find("Content" + replacement + "text\n"), std::string::npos) << text;
    // C0 and AF, and ED A0 80 (a surrogate), are each a part of one byte.
    EXPECT_NE(text.find("Caption" + replacement + replacement + replacement + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Last line\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Footer" + replacement), std::string::npos) << text;
    // Turns a section into its destination name and back without reading the file, so the
    // replacement is checked in the name itself; C0 and AF give one U+FFFD each.
    const auto section = sectionMark(destinationName({7, "Section\xC0\xAF"}));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->title, "Section" + replacement + replacement);
}

// The files of the packages scripts/setup installs for the reports' type.
std::set<std::string> filesOfSetupsFontPackages()
{
    std::set<std::string> files;
    for (const char* package : {"fonts-noto-core", "fonts-noto-cjk", "fonts-noto-color-emoji"}) {
        const auto listed = tools::run("/usr/bin/dpkg-query", {"-L", package});
        EXPECT_EQ(listed.exitStatus, 0) << package;
        std::istringstream lines(listed.output);
        for (std::string line; std::getline(lines, line);)
            files.insert(line);
    }
    return files;
}

// Another package's face beside them (Noto Sans Mono of fonts-noto-mono, say)
// would join the fallback and change the pages: the layout sees only files of
// the packages scripts/setup installs, whatever else the machine has.
TEST(PDFTypography, TheFontConfigurationAcceptsOnlyFilesOfTheFontPackagesSetupInstalls)
{
    const std::string text(reportFontConfiguration());
    // FcConfigCreate gives an empty configuration, so the fonts found below come from the text
    // alone and not from the machine's settings.
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcConfigCreate(), FcConfigDestroy);
    ASSERT_EQ(FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue), FcTrue);
    ASSERT_EQ(FcConfigBuildFonts(config.get()), FcTrue);
    std::set<std::string> accepted;
    // The set belongs to the configuration and must not be freed here; it can be null when there
    // are no fonts, which the loop checks for.
    const FcFontSet* fonts = FcConfigGetFonts(config.get(), FcSetSystem);
    for (int index = 0; fonts != nullptr && index < fonts->nfont; ++index) {
        FcChar8* file = nullptr;
        // The string stays the pattern's own, so it is copied. A .ttc file holds several faces
        // under one path, which the set joins into one entry.
        if (FcPatternGetString(fonts->fonts[index], FC_FILE, 0, &file) == FcResultMatch)
            accepted.insert(reinterpret_cast<const char*>(file));
    }

    const std::set<std::string> packaged = filesOfSetupsFontPackages();
    for (const auto& file : accepted)
        EXPECT_TRUE(packaged.contains(file)) << file << " is no file of the packages scripts/setup installs";
    // Without this second check a configuration that accepts no file at all would pass the loop
    // above.
    for (const char* file : {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
                             "/usr/share/fonts/truetype/noto/NotoSans-Bold.ttf",
                             "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf",
                             "/usr/share/fonts/truetype/noto/NotoSansTifinaghSIL-Regular.ttf",
                             "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc",
                             "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"})
        EXPECT_TRUE(accepted.contains(file)) << file;
}

// The layout's caches of its font folders are where the machine's own
// configuration keeps them, in its order: a cache that is missing or stale is
// written where every other program of the account writes it, never into a
// folder of the layout's choosing (another account's home folder, say).
TEST(PDFTypography, KeepsTheCachesOfItsFontFoldersWhereTheMachinesConfigurationDoes)
{
    const quarn::testing::TemporaryDirectory folder;
    // The blank and the ampersand test the escaping: the path has to survive being read from one
    // XML text and written into the other.
    const std::string cache = (folder / "font cache & more").string();
    // The test's cache folder stands before the include of the system's file, so it must come
    // first in the result, with the system's own folders after it.
    quarn::testing::putFile(folder / "fonts.conf",
                            "<?xml version=\"1.0\"?>\n<fontconfig>\n  <cachedir>" + markupEscaped(cache, "&apos;")
                                + "</cachedir>\n  <include>/etc/fonts/fonts.conf</include>\n</fontconfig>\n");
    // Built before the variable is changed, while it still has the value it had outside the test.
    const quarn::testing::EnvironmentVariableKept kept("FONTCONFIG_FILE");
    ::setenv("FONTCONFIG_FILE", (folder / "fonts.conf").c_str(), 1);

    // Has to come after the setenv above, because the cache folders are expected to follow the
    // file that the variable names.
    const std::string text(reportFontConfiguration());
    std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcConfigCreate(), FcConfigDestroy);
    ASSERT_EQ(FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(text.c_str()), FcTrue), FcTrue);
    std::vector<std::string> folders;
    FcStrList* list = FcConfigGetCacheDirs(config.get());
    for (const FcChar8* named; (named = FcStrListNext(list));)
        folders.emplace_back(reinterpret_cast<const char*>(named));
    // Frees the list; the names were copied into `folders` before this.
    FcStrListDone(list);

    // Stops the test here if there are no folders, since front() on an empty vector is undefined.
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), cache);
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/var/cache/fontconfig"), folders.end())
        << "the system's caches are not reused";
}

} // namespace
} // namespace quarn::pdf
