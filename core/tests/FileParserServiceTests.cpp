/*
 * Drives the CSV parser and the TSV converter through small files written to a temporary folder.
 * Each call returns a future, and get() waits for the work and rethrows its exception in the test,
 * which is how the failure cases are seen. Malformed input to the parser must give an error and
 * never a shortened table, while a folder conversion logs the files that fail and carries on.
 */
#include "core/Services/FileParserService.h"
#include "core/tests/CapturedLog.h"
#include "testing/FileContent.h"
#include "testing/NamedPipe.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using namespace quarn::testing;
using Rows = std::vector<std::vector<std::string>>;

// The folder is declared before the parser and so destroyed after it: the files outlast the
// service that reads them.
class FileParserServiceTest : public ::testing::Test {
protected:
    // Returns the full path of the written file, so the call can stand directly as an argument.
    // The relative path may name a subfolder.
    fs::path put(const fs::path& relative, std::string_view content) { return putFile(folder / relative, content); }

    // Writes the same file name on each call, which is possible because get() has finished the
    // previous read by then.
    FileParserService::CSVTable parse(std::string_view content)
    {
        return parser.parseCSV(put("table.csv", content)).get();
    }

    TemporaryDirectory folder;
    FileParserService parser;
};

TEST_F(FileParserServiceTest, HeaderTitlesAreTrimmedThenUnderscoresAndHyphensBecomeBlanks)
{
    // The third title shows the order of the steps: its outer blanks are trimmed first, and the
    // hyphens then turn into new blanks that stay. In the opposite order the result would be
    // "Start Date".
    const auto table = parse("Record_ID,first-name, -Start Date- \n1,2,3\n");
    EXPECT_EQ(table.headers, (std::vector<std::string>{"Record ID", "first name", " Start Date "}));
    EXPECT_EQ(table.rows, (Rows{{"1", "2", "3"}}));
}

TEST_F(FileParserServiceTest, QuotedFieldsFollowRfc4180)
{
    struct Case {
        std::string_view csv;
        Rows rows;
    };
    // Line feed, carriage return and the pair of both each end a record, but inside quotes they
    // belong to the field. Rows keep their own length and are not padded or cut to the header, and
    // a byte order mark at the start is dropped.
    const Case cases[] = {
        {"h\n\"a,b\"\n", {{"a,b"}}},
        {"h\n\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
        {"h,i\n\"line one\nline two\",x\n", {{"line one\nline two", "x"}}},
        {"h,i\r\n\"cr\r\nlf\",y\r\n", {{"cr\r\nlf", "y"}}},
        {"h\n  padded  \n", {{"  padded  "}}},
        {"h,i,j\n,,\n", {{"", "", ""}}},
        {"h\nshort\nlong,er,row\n", {{"short"}, {"long", "er", "row"}}},
        {"h\ra\rb", {{"a"}, {"b"}}},
        {"\xEF\xBB\xBFh\nv\n", {{"v"}}},
        {"h\n", {}},
    };
    for (const Case& testCase : cases)
        EXPECT_EQ(parse(testCase.csv).rows, testCase.rows) << testCase.csv;
    EXPECT_EQ(parse("\xEF\xBB\xBFh\nv\n").headers, std::vector<std::string>{"h"});
}

TEST_F(FileParserServiceTest, ARecordLongerThanTheReadBufferStaysWhole)
{
    // The quoted field is 200 KiB long, and "end" behind it shows that the parser finds its place
    // again afterwards.
    const std::string longField(200 * 1024, 'x');
    const auto table = parse("h\n\"" + longField + "\",end\n");
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0], (std::vector<std::string>{longField, "end"}));
}

TEST_F(FileParserServiceTest, UnreadableFilesAreErrorsNeverShortTables)
{
    try {
        parser.parseCSV(folder / "missing.csv").get();
        FAIL() << "parsed a missing file";
    } catch (const FileServiceError& error) {
        EXPECT_EQ(error.domain(), "CSVParser");
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(std::string(error.what()), "Unable to open file at " + (folder / "missing.csv").string());
    }

    struct Case {
        std::string_view csv;
        CSVReaderError::Case error;
        std::size_t line;
    };
    const Case cases[] = {
        {"", CSVReaderError::Case::noHeaderRow, 1},
        {"h\nok\n\"open\nnever closed\n", CSVReaderError::Case::unterminatedQuotedField, 3},
        {"h\nok\nbad \xFF byte\n", CSVReaderError::Case::invalidUTF8, 3},
    };
    // ADD_FAILURE records a failure without leaving the test, so the remaining cases still run.
    for (const Case& testCase : cases) {
        try {
            parse(testCase.csv);
            ADD_FAILURE() << "parsed " << testCase.csv;
        } catch (const CSVReaderError& error) {
            EXPECT_EQ(error.errorCase(), testCase.error) << error.what();
            EXPECT_EQ(error.line(), testCase.line) << error.what();
        }
    }
}

// A FIFO named like a CSV file would block a reader for ever: only regular files are read.
TEST_F(FileParserServiceTest, OnlyRegularFilesAreRead)
{
    const fs::path fifo = folder / "x.csv";
    makeNamedPipe(fifo);
    fs::create_directory(folder / "folder.csv");
    for (const fs::path& file : {fifo, folder / "folder.csv"}) {
        auto call = parser.parseCSV(file);
        // The wait is bounded, so a parser that blocks on the pipe is reported here before get()
        // is called.
        EXPECT_TRUE(readyWithin(call, fifo, std::chrono::seconds(20))) << file;
        try {
            call.get();
            ADD_FAILURE() << "parsed " << file;
        } catch (const FileServiceError& error) {
            EXPECT_EQ(error.domain(), "CSVParser");
            EXPECT_EQ(error.code(), 1);
            // The message has the same start as for a missing file, with the reason added.
            EXPECT_EQ(std::string(error.what()), "Unable to open file at " + file.string() + ": not a regular file");
        } catch (const std::exception& error) {
            // Any other exception type is reported with the file it came from instead of ending
            // the whole test.
            ADD_FAILURE() << file << ": " << error.what();
        }
    }
}

TEST_F(FileParserServiceTest, TSVBecomesRfc4180CSV)
{
    struct Case {
        std::string_view tsv;
        std::string_view csv;
    };
    // Blank lines vanish, but a line of blanks is kept, and no line break follows the last row.
    // Vertical tab, form feed and the Unicode line separators also end a row. The literals are
    // split after the hex escapes because the letters d, e and f would otherwise be read as
    // further hex digits.
    const Case cases[] = {
        {"a\t\tb\t", "a,,b,"},
        {"h1\th2\r\nv1\tv2\r\n", "h1,h2\nv1,v2"},
        {"\xEF\xBB\xBFh\n\n\nv", "h\nv"},
        {"h\n   \n", "h\n   "},
        {"say \"hi\"\ta,b", "\"say \"\"hi\"\"\",\"a,b\""},
        {"a\vb\fc\xC2\x85" "d\xE2\x80\xA8" "e\xE2\x80\xA9" "f", "a\nb\nc\nd\ne\nf"},
        {"", ""},
    };
    for (const Case& testCase : cases) {
        const fs::path csv =
            parser.convertTSVtoCSV(put("in.tsv", testCase.tsv), folder / "out", "converted").get();
        // The extension is added to the given name, and the missing output folder is created.
        EXPECT_EQ(csv, folder / "out" / "converted.csv");
        EXPECT_EQ(contentOf(csv), testCase.csv) << testCase.tsv;
    }
}

TEST_F(FileParserServiceTest, TSVCellsSurviveTheRoundTripThroughTheParser)
{
    // The titles hold no underscores or hyphens, since the parser would turn those into blanks and
    // the comparison would fail.
    const Rows cells{{"Name", "Note", "Quote"}, {"a,b", "x", "\"q\""}, {"", "tab-free, comma", "end"}};
    std::string tsv;
    for (const auto& row : cells) {
        for (std::size_t index = 0; index < row.size(); ++index)
            tsv += (index ? "\t" : "") + row[index];
        tsv += "\n";
    }
    const fs::path csv = parser.convertTSVtoCSV(put("cells.tsv", tsv), folder.path(), "cells").get();
    const auto table = parser.parseCSV(csv).get();
    EXPECT_EQ(table.headers, cells[0]);
    EXPECT_EQ(table.rows, Rows(cells.begin() + 1, cells.end()));
}

TEST_F(FileParserServiceTest, SingleConversionFailures)
{
    EXPECT_THROW(parser.convertTSVtoCSV(folder / "missing.tsv", folder.path(), "x").get(), fs::filesystem_error);
    // The byte C3 must be followed by a continuation byte, and "(" is none, so the text is not
    // valid UTF-8.
    EXPECT_THROW(parser.convertTSVtoCSV(put("bad.tsv", "\xC3("), folder.path(), "x").get(), fs::filesystem_error);
    try {
        // The input is valid here, so the blank name is the only possible cause of the error.
        parser.convertTSVtoCSV(put("ok.tsv", "a"), folder.path(), "  ").get();
        FAIL() << "accepted a blank name";
    } catch (const FileWriterError& error) {
        EXPECT_EQ(error.errorCase(), FileWriterError::Case::invalidFilename);
    }
    // The two failed conversions to "x" above must leave no output behind.
    EXPECT_FALSE(fs::exists(folder / "x.csv"));
}

TEST_F(FileParserServiceTest, AFolderConvertsEveryTSVAndLogsEachFailure)
{
    put("in/a.tsv", "a\tb");
    // The extension is matched without regard to case, so this file is picked up and then fails on
    // its content.
    put("in/b.TSV", "bad \xFF");
    put("in/c.txt", "not a table");
    put("in/report.final.tsv", "r");
    // A folder with a matching name is counted among the inputs and fails like an unreadable file.
    fs::create_directory(folder / "in" / "sub.tsv");

    // The failures do not reach the caller as exceptions; the result lists just the files that
    // were written.
    const auto written = parser.convertTSVtoCSV(folder / "in", folder / "out").get();
    std::vector<std::string> names;
    for (const auto& file : written)
        names.push_back(file.filename().string());
    // A directory is listed in no fixed order, so the names are sorted before comparing.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.csv", "report.final.csv"}));

    const std::string log = capturedLog();
    EXPECT_NE(log.find("✅ Converted TSV: a.tsv → CSV: a.csv"), std::string::npos);
    EXPECT_NE(log.find("❌ Failed to convert b.TSV: "), std::string::npos);
    EXPECT_NE(log.find("❌ Failed to convert sub.tsv: "), std::string::npos);
    // The summary names the function that was called, not the worker lambda it runs in.
    EXPECT_NE(log.find("[FileParserService.cpp] [Line: "), std::string::npos) << log;
    // Four names match, including b.TSV and the folder sub.tsv, and two of them give a CSV file.
    EXPECT_NE(log.find("[Function: convertTSVtoCSV()] \n--\n🏁 Tsv -> Csv, Done\nTsv-file Count: 4\nCsv-file Count: 2"),
              std::string::npos)
        << log;
}

TEST_F(FileParserServiceTest, AFolderWithoutTSVFilesIsAnError)
{
    put("in/c.txt", "x");
    try {
        parser.convertTSVtoCSV(folder / "in", folder / "out").get();
        FAIL() << "converted a folder without TSV files";
    } catch (const FileParserError& error) {
        EXPECT_EQ(error.errorCase(), FileParserError::Case::noFilesFound);
        EXPECT_EQ(std::string(error.what()), "No files found in directory: " + (folder / "in").string());
    }
    // A missing folder is a different error from one without matching files.
    EXPECT_THROW(parser.convertTSVtoCSV(folder / "missing", folder / "out").get(), fs::filesystem_error);
    // Neither failure may create the output folder.
    EXPECT_FALSE(fs::exists(folder / "out"));
}

} // namespace
} // namespace quarn
