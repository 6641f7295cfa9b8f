#include "testing/ProgramRun.h"
#include "testing/TemporaryDirectory.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

namespace quarn::testing {
namespace {

// Each test of the report with the messages of its failures, joined; none
// for a test that passed.
std::map<std::string, std::optional<std::string>> failuresIn(const std::filesystem::path& report)
{
    std::ifstream file(report);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::map<std::string, std::optional<std::string>> tests;
    const QJsonObject whole = QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
    for (const auto suite : whole["testsuites"].toArray()) {
        for (const auto test : suite.toObject()["testsuite"].toArray()) {
            std::optional<std::string> failures;
            for (const auto failure : test.toObject()["failures"].toArray())
                failures = failures.value_or("") + failure.toObject()["failure"].toString().toStdString() + "\n";
            tests[test.toObject()["name"].toString().toStdString()] = failures;
        }
    }
    return tests;
}

// What a test of a GUI test program leaves behind that would end the loop of
// a test after it, and what the check after each test says of it.
struct LoopsEnd {
    const char* test;
    const char* failure;
    friend void PrintTo(const LoopsEnd& left, std::ostream* out) { *out << left.test; }
};

class CheckAfterEachTest : public ::testing::TestWithParam<LoopsEnd> {};

// The check fails the test that leaves it and takes it back, so that the next
// test's loop runs until its own timer ends it.
TEST_P(CheckAfterEachTest, FailsATestThatLeavesTheEndOfALaterLoopAndTakesItBack)
{
    const TemporaryDirectory folder;
    const auto report = folder / "report.json";
    const std::string test = GetParam().test;
    const ProgramRun run = runToItsEnd({QUARN_LEFT_BEHIND_PROBE,
                                        "--gtest_filter=LeftBehindProbe." + test + ":LeftBehindProbe.LoopAfterwards",
                                        "--gtest_output=json:" + report.string()},
                                       {{"GTEST_TOTAL_SHARDS", "1"}, {"GTEST_SHARD_INDEX", "0"}});

    EXPECT_EQ(run.status, 1) << run.output;
    const auto failures = failuresIn(report);
    ASSERT_TRUE(failures.contains(test) && failures.contains("LoopAfterwards")) << run.output;
    ASSERT_TRUE(failures.at(test)) << "the check passed the test\n" << run.output;
    EXPECT_THAT(*failures.at(test), ::testing::HasSubstr(GetParam().failure));
    EXPECT_EQ(failures.at("LoopAfterwards"), std::nullopt) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    LeftBehind, CheckAfterEachTest,
    ::testing::Values(LoopsEnd{"ExitOutsideALoop", "left behind an exit asked for outside any loop"},
                      LoopsEnd{"PostedQuit", "left behind a quit posted to the application"}),
    [](const auto& info) { return std::string(info.param.test); });

} // namespace
} // namespace quarn::testing
