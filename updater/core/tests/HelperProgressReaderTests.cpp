/*
 * Checks what two readers make of the restore helper's output: one turns percentages into progress
 * reports, the other decides whether the copy ended with success. Both are driven by tables of
 * cases whose text chunks go to a fresh reader in order, since output may arrive cut anywhere. A
 * last test feeds one progress reader from two threads at once.
 */
#include "updater/core/Services/ImageRestoreService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace quarn::updater {
namespace {

// `reports` is the full list expected from all chunks together; an empty one means that the text
// must give no report at all.
struct ChunkCase {
    std::string name;
    std::vector<std::string> chunks;
    std::vector<RestoreProgress> reports;
};

// GoogleTest finds this by argument type and shows the case's name in place of the struct's raw
// bytes.
void PrintTo(const ChunkCase& c, std::ostream* out) { *out << c.name; }

std::vector<RestoreProgress> reportsFor(const std::vector<std::string>& chunks)
{
    std::vector<RestoreProgress> reports;
    HelperProgressReader reader([&reports](const RestoreProgress& report) { reports.push_back(report); });
    for (const auto& chunk : chunks)
        reader.handleHelperOutput(chunk);
    return reports;
}

class HelperOutputTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(HelperOutputTest, ReportsEachNewHigherFigure)
{
    const auto reports = reportsFor(GetParam().chunks);
    // Stops the test on a difference, because the loop below indexes both lists with one counter.
    ASSERT_EQ(reports.size(), GetParam().reports.size());
    for (std::size_t index = 0; index < reports.size(); ++index) {
        EXPECT_EQ(reports[index].stage, GetParam().reports[index].stage);
        EXPECT_EQ(reports[index].text, GetParam().reports[index].text);
        EXPECT_NEAR(reports[index].fraction, GetParam().reports[index].fraction, 1e-12);
    }
}

// Holds numbers of its own, such as 2026 and 4242, which must not be taken for progress.
const std::string logPrefix = "2026-03-01 09:15:02.123 HALVEX Image-Restore[4242:4243] ";

// The expected fractions follow 0.2 + 0.4 * percentage / 100: 12.5 gives 0.25, 100 gives 0.6 and
// 150, which is not capped, 0.8. The text drops the decimals, so 12.5 shows as 12%. A report needs
// a figure above the last one: after 10, neither 10, 5 nor 0 gives another, and a first 0 gives
// none. In the log lines, the second chunk repeats 25 and still has its 100 reported.
INSTANTIATE_TEST_SUITE_P(Chunks, HelperOutputTest,
    ::testing::Values(
        ChunkCase{"FigureBeforePercentSign", {"  12.5% done"}, {{"write", "Writing: 12%", 0.25}}},
        ChunkCase{"OpeningParenthesisIsNoNumber", {"copied 1024 bytes (45%)"}, {}},
        ChunkCase{"RepeatsAndDropsGiveNothing", {"10%", "10%", "5%", "0%"}, {{"write", "Writing: 10%", 0.24}}},
        ChunkCase{"OnlyTheFirstFigureOfAChunk", {"50% then 60%"}, {{"write", "Writing: 50%", 0.4}}},
        ChunkCase{"NoUpperBound", {"150%"}, {{"write", "Writing: 150%", 0.8}}},
        ChunkCase{"LineBreakBeforeTheFigure", {"copy\n45%"}, {}},
        ChunkCase{"UnicodeSpaceSeparatorsAroundTheFigure", {"\u00A0\u2009\t12.5\u3000\u202F%"},
            {{"write", "Writing: 12%", 0.25}}},
        ChunkCase{"ZeroWidthSpaceIsNoSpaceSeparator", {"\u200B45%"}, {}},
        ChunkCase{"ZeroIsTheStart", {"0%"}, {}},
        ChunkCase{"HelperLogLines",
            {logPrefix + "Percentage: 25\n", logPrefix + "Percentage: 25\n" + logPrefix + "Percentage: 100\n"},
            {{"write", "Writing: 25%", 0.3}, {"write", "Writing: 100%", 0.6}}},
        ChunkCase{"OtherHelperMessages", {logPrefix + "Terminating task: /bin/sh -c dc3dd\n", "Percentage: x\n"}, {}},
        ChunkCase{"FiguresNoIntegerCanShow", {"inf%", "1e300%", "nan%"}, {}}),
    [](const auto& info) { return info.param.name; });

struct TerminationCase {
    std::string name;
    std::vector<std::string> standardError;
    bool copyEndedWithSuccess;
};

void PrintTo(const TerminationCase& c, std::ostream* out) { *out << c.name; }

class HelperTerminationTest : public ::testing::TestWithParam<TerminationCase> {};

TEST_P(HelperTerminationTest, OnlyTheCopysOwnEndWithZeroTellsAWrittenDrive)
{
    HelperTerminationReader reader;
    for (const auto& chunk : GetParam().standardError)
        reader.handleStandardError(chunk);
    // Asked only after the last chunk, since a later one can change the answer: a status of "0"
    // followed by "7" is no longer zero.
    EXPECT_EQ(reader.copyEndedWithSuccess(), GetParam().copyEndedWithSuccess);
}

// The status must be zero as a whole: "10" and "07" both fail, so matching only its start or its
// end would not do. The very long line checks that what follows its line break is still read.
INSTANTIATE_TEST_SUITE_P(StandardError, HelperTerminationTest,
    ::testing::Values(
        TerminationCase{"WholeLine",
            {logPrefix + "Terminating task: /bin/sh -c dc3dd\n" + logPrefix + "Termination status: 0\n"}, true},
        TerminationCase{"LineSplitAcrossChunks", {logPrefix + "Termination sta", "tus: ", "0", "\n"}, true},
        TerminationCase{"LastLineWithoutItsLineBreak", {logPrefix + "Termination status: 0"}, true},
        TerminationCase{"AFailedCopy", {logPrefix + "Termination status: 1\n"}, false},
        TerminationCase{"AStatusThatOnlyBeginsWithZero", {logPrefix + "Termination status: 0", "7\n"}, false},
        TerminationCase{"AStatusEndingInZero", {logPrefix + "Termination status: 10\n"}, false},
        TerminationCase{"AWholeCopysPercentageIsNoEnd", {logPrefix + "Percentage: 100\n"}, false},
        TerminationCase{"NothingGivenToCopy", {logPrefix + "Error: Source or destination file/device not specified.\n"},
            false},
        TerminationCase{"NoOutput", {}, false},
        TerminationCase{"TheLineAfterALongOne",
            {std::string(100000, 'x'), "\n", logPrefix + "Termination status: 0\n"}, true}),
    [](const auto& info) { return info.param.name; });

TEST(HelperProgressReader, TwoStreamsReportRisingFractionsOnly)
{
    std::vector<double> fractions;
    // The vector has no lock of its own, so this test also relies on the reader not running the
    // callback in two threads at once.
    HelperProgressReader reader([&fractions](const RestoreProgress& report) { fractions.push_back(report.fraction); });
    // One thread sends 1, 3, … 99 and the other 2, 4, … 100. Their interleaving differs from run
    // to run, so only the order and the last value can be checked.
    auto feed = [&reader](int first) {
        for (int percentage = first; percentage <= 100; percentage += 2)
            reader.handleHelperOutput(std::to_string(percentage) + "%");
    };
    std::thread standardOutput(feed, 1);
    std::thread standardError(feed, 2);
    standardOutput.join();
    standardError.join();

    ASSERT_FALSE(fractions.empty());
    // Searches for a neighbouring pair that stays equal or falls; finding none means strictly
    // rising. The last must be 0.6, as 100 is the highest figure sent and nothing after it may be
    // reported.
    EXPECT_EQ(std::ranges::adjacent_find(fractions, std::ranges::greater_equal()), fractions.end());
    EXPECT_DOUBLE_EQ(fractions.back(), 0.6);
}

} // namespace
} // namespace quarn::updater
