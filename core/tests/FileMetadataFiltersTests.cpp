/*
 * Builds a temporary folder of small documents, some sound and some broken, and checks which of
 * them the signature, name, date and keyword filters let through. The PDF and zip files are put
 * together here, so the text each one holds is known exactly. A test wraps a path in a metadata
 * record and hands it to a filter, which opens the file itself where it needs the content. The
 * last test needs no files: it feeds the RTF and HTML converters directly, first in one piece and
 * then byte by byte.
 */
#include "core/Utils/FileMetadataFilters.h"

#include "core/Utils/TextExtraction/DocumentText.h"
#include "core/Utils/TextExtraction/HtmlText.h"
#include "core/Utils/TextExtraction/RtfText.h"
#include "core/Utils/Utils.h"
#include "core/tests/DateTestSupport.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace quarn {
namespace {

using namespace std::chrono_literals;

// Binary mode keeps the bytes as given. The stream is a temporary, so it is flushed and closed
// when the statement ends and the file is complete on return.
void writeFile(const fs::path& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// A PDF of one page per text, in the standard Helvetica face.
std::string pdfWithPages(const std::vector<std::string>& pages)
{
    // The element at index i becomes PDF object i + 1, so the order of the push_back calls below
    // must match the object numbers written into the references.
    std::vector<std::string> objects;
    std::string kids;
    // Objects 1 to 3 are the catalog, the page tree and the font. Each page then takes two
    // numbers, the page and its content stream: two pages are 4 and 6, their contents 5 and 7, and
    // kids reads "4 0 R 6 0 R ".
    const std::size_t firstPage = 4;
    for (std::size_t index = 0; index < pages.size(); ++index)
        kids += std::to_string(firstPage + 2 * index) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t index = 0; index < pages.size(); ++index) {
        // The text goes into a PDF string literal unescaped, so it must hold no backslash and no
        // unbalanced parenthesis.
        const std::string content = "BT /F1 12 Tf 72 720 Td (" + pages[index] + ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                          "/Contents " + std::to_string(firstPage + 2 * index + 1) + " 0 R >>");
        // Length counts the content alone, without the line feeds that set it off from the stream
        // keywords.
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t index = 0; index < objects.size(); ++index) {
        // Taken before the object is appended, so the offset points at its first digit, as the
        // cross-reference table requires.
        offsets.push_back(pdf.size());
        pdf += std::to_string(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    // Entry 0 heads the list of free objects, which is why the table has one entry more than there
    // are objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const auto offset : offsets) {
        // A cross-reference entry is exactly 20 bytes, including the blank and line feed at its
        // end; the 21st is for the terminating null.
        char line[21];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// An ASSERT that fails in here leaves only this helper: the failure is recorded, but the caller
// goes on.
void writeZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        // The final 0 leaves the buffer with the caller: libzip neither copies nor frees it, so
        // entries must outlive the zip_close call.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0); // reads the buffers, which live until here
}

// All six dates are the same, and the size, inode and extension stay empty. The filters therefore
// get only the path, the name and one date to work with, and the file need not exist.
FileMetadataModel recordFor(const fs::path& path, Date added = test::utcDate(2024, 5, 1))
{
    return FileMetadataModel(path, path.filename().string(), "", added, added, added, added, added, added, 0, 0);
}

class FileMetadataFiltersTest : public ::testing::Test {
protected:
    // Runs anew before each test, so a test may add files to the folder without touching another.
    void SetUp() override
    {
        writeFile(folder_ / "report.pdf", pdfWithPages({"Harbour shipment manifest", "continues on page two"}));
        writeFile(folder_ / "SCAN.PDF", pdfWithPages({"Container number 4711"}));
        writeFile(folder_ / "broken.pdf", "plain words, no PDF at all");
        // The word "cocaine" is split over two text runs, and the ampersand is written as a
        // reference. Both show how far the markup is interpreted.
        writeZip(folder_ / "letter.docx",
                 {{"[Content_Types].xml", "<Types/>"},
                  {"word/document.xml",
                   "<?xml version=\"1.0\"?><w:document><w:body><w:p><w:r><w:t>Strictly confidential</w:t></w:r>"
                   "<w:r><w:t>coca</w:t></w:r><w:r><w:t>ine</w:t></w:r><w:r><w:t>Fish &amp; Chips</w:t></w:r>"
                   "</w:p></w:body></w:document>"}});
        // A valid zip without word/document.xml; the keyword sits in a part that does not count as
        // the text.
        writeZip(folder_ / "empty.docx", {{"word/styles.xml", "<w:styles>confidential</w:styles>"}});
        // Has the file name of a Word document but is not a zip archive.
        writeFile(folder_ / "fake.docx", "confidential");
        // The text holds a code page escape for é and a Unicode escape for the euro sign with "?"
        // as its fallback. The font, colour and generator groups carry words that must not show up
        // as text.
        writeFile(folder_ / "note.rtf",
                  "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}"
                  "{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator Writer 1.0;}\n"
                  "\\f0\\fs24 Caf\\'e9 au lait costs \\u8364?5\\par Second line}");
        writeFile(folder_ / "page.html",
                  "<html><head><title>Secret title</title><style>p{color:red}</style></head><body>\n"
                  "<p>Fish &amp; Chips</p><p>&Eacute;t&#233; &#x263A; sun<br>rise</p><!-- hidden > remark -->"
                  "<p>an&nbsp;d  more\n   words</p></body></html>");
        writeFile(folder_ / "notes.txt", "Meeting at the DOCKS, café on the corner");
        // The byte E9 opens a three-byte sequence in UTF-8, and nothing follows it, so the whole
        // file is invalid as UTF-8.
        writeFile(folder_ / "latin1.txt", "Meeting at the docks, caf\xe9");
        // Here é is a plain e followed by a combining acute accent, while notes.txt holds it as
        // one character.
        writeFile(folder_ / "decomposed.txt", "Meeting at the cafe\u0301 on the corner");
        fs::create_symlink(folder_ / "notes.txt", folder_ / "link-to-notes");
        // Opening a pipe for reading blocks until a writer comes, and none does here. A filter
        // that opened it without looking at the file type would hang the test.
        ASSERT_EQ(::mkfifo((folder_ / "pipe.txt").c_str(), 0600), 0);
        fs::create_symlink(folder_ / "pipe.txt", folder_ / "link-to-pipe.txt");
    }

    // Asks the filter that extracts text by kind of document; the narrower passesKeywordFilter has
    // a test of its own.
    bool keyword(const std::string& name, std::vector<std::string> keywords) const
    {
        return passesKeywordFilter1(recordFor(folder_ / name), keywords);
    }

    quarn::testing::TemporaryDirectory folder_;
};

TEST_F(FileMetadataFiltersTest, KeywordTestReadsTheTextOfEachKindOfDocument)
{
    struct Case {
        const char* file;
        const char* keyword;
        bool found;
    };
    // In page.html, runs of blanks and line breaks shrink to one blank, so "more words" is found,
    // while the no-break space stays a character of its own. Entities are resolved before the
    // comparison, and case is ignored for accented letters too.
    const Case cases[] = {
        {"report.pdf", "SHIPMENT", true},
        {"report.pdf", "page two", true},
        {"report.pdf", "manifest continues", false}, // a phrase does not run over a page break
        {"SCAN.PDF", "container number", true},
        {"broken.pdf", "plain words", false},
        {"letter.docx", "confidential", true},
        {"letter.docx", "cocaine", false}, // the halves sit in two elements: "coca ine"
        {"letter.docx", "coca", true},
        {"letter.docx", "Fish & Chips", false}, // references stay as written in the markup
        {"empty.docx", "confidential", false},
        {"fake.docx", "confidential", false},
        {"note.rtf", "café au lait", true},
        {"note.rtf", "costs €5", true},
        {"note.rtf", "Helvetica", false},
        {"note.rtf", "Writer", false},
        {"note.rtf", "red255", false},
        {"note.rtf", "costs €?5", false}, // the \u fallback character is dropped
        {"note.rtf", "second line", true},
        {"page.html", "fish & chips", true},
        {"page.html", "été ☺ sun", true},
        {"page.html", "secret", false},
        {"page.html", "color", false},
        {"page.html", "remark", false},
        {"page.html", "more words", true},
        {"page.html", "an\u00A0d", true},
        {"notes.txt", "docks", true},
        {"notes.txt", "Café", true},
        {"notes.txt", "cafe", false}, // accents count
        {"notes.txt", "cafe\u0301", true},          // other canonical forms match
        {"decomposed.txt", "café", true},
        {"decomposed.txt", "CAFE\u0301 ON", true},
        {"decomposed.txt", "cafe", false},           // a match does not end before a combining mark
        {"decomposed.txt", "corner", true},          // nor is one at the end of the text lost
        {"notes.txt", "", false},
        {"latin1.txt", "docks", false}, // not UTF-8
        {"link-to-notes", "docks", true},
        {"link-to-pipe.txt", "docks", false},
        {"pipe.txt", "docks", false},
        {"missing.txt", "docks", false},
    };
    // The first keyword occurs in none of the files, so a hit also proves that the search goes on
    // to the later keywords and that one match is enough.
    for (const auto& [file, word, found] : cases)
        EXPECT_EQ(keyword(file, {"no such words", word}), found) << file << " / " << word;
    EXPECT_FALSE(keyword("notes.txt", {}));
}

TEST_F(FileMetadataFiltersTest, NarrowerKeywordTestReadsPdfPagesOrUtf8Text)
{
    // Same records, other filter: it knows PDF pages and plain UTF-8 text, and takes RTF as the
    // raw markup it is stored as.
    auto narrow = [this](const char* file, const char* word) {
        return passesKeywordFilter(recordFor(folder_ / file), {word});
    };
    EXPECT_TRUE(narrow("report.pdf", "shipment"));
    EXPECT_TRUE(narrow("broken.pdf", "plain words")); // no PDF: read as text
    EXPECT_FALSE(narrow("letter.docx", "confidential"));
    EXPECT_TRUE(narrow("note.rtf", "\\fonttbl"));
    EXPECT_FALSE(narrow("pipe.txt", "docks"));
}

TEST_F(FileMetadataFiltersTest, KeywordsAcrossAReadBorderOfALargeFileAreFound)
{
    std::string text(3 * documentReadChunkSize, 'x');
    // Four letters lie on each side of the border, so a search within single chunks would miss the
    // word.
    text.replace(documentReadChunkSize - 4, 8, "evidence");                // across the first border
    text.replace(2 * documentReadChunkSize + 100, 9, "é-handset"); // past two chunks
    writeFile(folder_ / "large.txt", text);
    EXPECT_TRUE(keyword("large.txt", {"EVIDENCE"}));
    EXPECT_TRUE(keyword("large.txt", {"é-HANDSET"}));
    // The text around the word is "xevidencex", so joining the chunks must not make up a match.
    EXPECT_FALSE(keyword("large.txt", {"xevidencey"}));

    // A character split by the border still decodes.
    std::string accents(documentReadChunkSize - 1, 'y');
    // The letter é is the two bytes C3 A9: C3 is the last byte of the first chunk and A9 the first
    // of the second.
    accents += "éclair";
    writeFile(folder_ / "accents.txt", accents);
    EXPECT_TRUE(keyword("accents.txt", {"yéclair"}));

    // The combining mark of a letter at the end of one chunk begins the next.
    std::string split(documentReadChunkSize - 4, 'y');
    // The y's and "cafe" fill the first chunk exactly, 4 bytes being left for the word.
    split += "cafe\u0301 y cafe";
    writeFile(folder_ / "split.txt", split);
    // Guards the layout: if the mark did not start the second chunk, the checks below would pass
    // without testing the border.
    ASSERT_EQ(split.substr(documentReadChunkSize, 2), "\u0301");
    EXPECT_TRUE(keyword("split.txt", {"café y"}));
    EXPECT_TRUE(keyword("split.txt", {"ycafe\u0301"}));
    // The only "cafe" that directly follows a y carries the accent in the next chunk, so the match
    // at the chunk's end must wait for what comes after it.
    EXPECT_FALSE(keyword("split.txt", {"ycafe"}));
    EXPECT_TRUE(keyword("split.txt", {"y cafe"})) << "the plain word at the very end";
}

TEST_F(FileMetadataFiltersTest, SignaturesCompareTheLeadingBytesOfRegularFilesOnly)
{
    writeFile(folder_ / "image.png", "\x89PNG\r\n");
    writeFile(folder_ / "short.bin", "\x89PN");
    writeFile(folder_ / "empty.bin", "");
    fs::create_symlink(folder_ / "image.png", folder_ / "link.png");
    auto signature = [this](const char* file, std::vector<std::string> signatures) {
        return passesSignatureFilter(recordFor(folder_ / file), signatures);
    };
    EXPECT_TRUE(signature("image.png", {"\x89PNG"}));
    // The file has three bytes: too few for the first signature, enough for the second.
    EXPECT_TRUE(signature("short.bin", {"\x89PNG", "\x89P"}));
    EXPECT_FALSE(signature("short.bin", {"\x89PNG"}));
    EXPECT_FALSE(signature("image.png", {"", ""})); // nothing is read
    // An empty signature matches any content, but only once another one has caused bytes to be
    // read and the file has some. The next line shows the empty file failing.
    EXPECT_TRUE(signature("notes.txt", {"", "\x89PNG"}));
    EXPECT_FALSE(signature("empty.bin", {"", "\x89PNG"}));
    // Links are not followed here, unlike in the keyword test, which reads link-to-notes.
    EXPECT_FALSE(signature("link.png", {"\x89PNG"}));
    EXPECT_FALSE(signature("pipe.txt", {""
                                        "M"}));
    EXPECT_FALSE(signature("image.png", {}));

    // A file shorter than the requested count yields the bytes it has; a count of zero or a link
    // yields no value at all.
    EXPECT_EQ(readSignature(folder_ / "short.bin", 4), "\x89PN");
    EXPECT_EQ(readSignature(folder_ / "short.bin", 0), std::nullopt);
    EXPECT_EQ(readSignature(folder_ / "link.png", 4), std::nullopt);
}

TEST_F(FileMetadataFiltersTest, FilenameFragmentsIgnoreCase)
{
    // No such file exists: this filter looks at the name alone.
    const auto record = recordFor(folder_ / "Harbour_Manifest.PDF");
    EXPECT_TRUE(passesFilenameFilter(record, {"MANIFEST"}));
    EXPECT_TRUE(passesFilenameFilter(record, {"nothing", "r_m"}));
    EXPECT_FALSE(passesFilenameFilter(record, {"harbourmanifest"}));
    EXPECT_FALSE(passesFilenameFilter(record, {""}));
    // The fragment occurs in the folder's name, not in the file's, so it does not count.
    EXPECT_FALSE(passesFilenameFilter(recordFor(folder_ / "manifest" / "a.txt"), {"manifest"}));
}

TEST_F(FileMetadataFiltersTest, FilteredKeepsRecordsInRangeThatMatchAnyTest)
{
    // One record lies on the day, one 48 hours before and one a millisecond after it, to test the
    // bounds to the millisecond.
    const Date day = test::utcDate(2024, 5, 1, 12);
    const auto notes = recordFor(folder_ / "notes.txt", day);
    const auto early = recordFor(folder_ / "link-to-notes", day - 48h);
    const auto report = recordFor(folder_ / "report.pdf", day + 1ms);
    // The same record stands in the list twice; both copies must be kept, in their places.
    const std::vector records{notes, early, report, notes};
    auto paths = [](const std::vector<FileMetadataModel>& kept) {
        std::vector<std::string> names;
        for (const auto& record : kept)
            names.push_back(record.filename());
        return names;
    };

    // With no signature, fragment or keyword given there is nothing to match, so the result is
    // empty even without date limits.
    EXPECT_TRUE(filtered(records, std::nullopt, std::nullopt, {}, {}, {}).empty());
    EXPECT_EQ(paths(filtered(records, std::nullopt, std::nullopt, {}, {}, {"docks"})),
              (std::vector<std::string>{"notes.txt", "link-to-notes", "notes.txt"}));
    EXPECT_EQ(paths(filtered(records, day, std::nullopt, {}, {}, {"docks"})),
              (std::vector<std::string>{"notes.txt", "notes.txt"}));
    // Both limits are inclusive. The report comes in by its signature and the notes by their
    // keyword, so one matching test is enough.
    EXPECT_EQ(paths(filtered(records, day, day + 1ms, {"%PDF"}, {}, {"docks"})),
              (std::vector<std::string>{"notes.txt", "report.pdf", "notes.txt"}));
    // The name matches, but the record is one millisecond past the upper limit: the date range
    // must hold in addition to a match.
    EXPECT_EQ(paths(filtered(records, std::nullopt, day, {}, {"REPORT"}, {})), std::vector<std::string>{});
    EXPECT_TRUE(filtered({}, std::nullopt, std::nullopt, {"%PDF"}, {"a"}, {"b"}).empty());

    EXPECT_TRUE(passesDateFilter(notes, day, day));
    EXPECT_FALSE(passesDateFilter(notes, std::nullopt, day - 1ms));
}

TEST(TextConvertersTest, HoldStateAcrossPiecesOfAnyLength)
{
    const std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}Na\\'efve \\uc2\\u21512\\'82\\'a0 \\{x\\}\\par end}";
    // Covers a "<" inside a script, a "<" that opens no tag and an "&" that begins no reference;
    // the last two stay in the text as written.
    const std::string html = "<p>A &lt;b&gt; &#x1F600; <script>if (a < b) {}</script>tail 1 < 2 &c</p>";
    std::string rtfWhole, htmlWhole;
    {
        // Converters carry state from call to call, so the whole-text run has its own pair and the
        // piecewise run below starts with fresh ones.
        RtfTextConverter rtfConverter;
        HtmlTextConverter htmlConverter;
        rtfWhole = rtfConverter.convert(rtf);
        htmlWhole = htmlConverter.convert(html);
    }
    EXPECT_EQ(rtfWhole, "Naïve 合 {x}\nend");
    EXPECT_EQ(htmlWhole, "A <b> 😀 tail 1 < 2 &c\n");

    RtfTextConverter rtfConverter;
    HtmlTextConverter htmlConverter;
    std::string rtfPieces, htmlPieces;
    // Pieces of one byte cut through every control word, escape, tag and reference. No closing
    // call is made, so all text must be out after the last byte.
    for (const char character : rtf)
        rtfPieces += rtfConverter.convert(std::string_view(&character, 1));
    for (const char character : html)
        htmlPieces += htmlConverter.convert(std::string_view(&character, 1));
    EXPECT_EQ(rtfPieces, rtfWhole);
    EXPECT_EQ(htmlPieces, htmlWhole);
}

} // namespace
} // namespace quarn
