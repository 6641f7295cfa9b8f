/*
 * Tests the service that runs two command-line programs, the ileapp parser and the dictpull plugin
 * lister, as child processes. The helpers that build arguments and read progress are checked with
 * tables, without starting a process. The run tests keep the support folder and the bundle in a
 * temporary folder and mostly install a shell script as the parser, so real processes and exit
 * codes are involved. What the service sends to the main thread waits in a queue, and parse()
 * empties that queue on the test's thread until the completion handler has run. The last test uses
 * the bundle's own programs and reads their reports back through the file parser.
 */
#include "core/Services/FileParserService.h"
#include "core/Services/_Mocks/MockIleapService.h"
#include "core/Services/iOS-Services/IleapService.h"
#include "core/Services/iOS-Services/tests/BackupFixture.h"
#include "core/Utils/MainThread.h"
#include "core/tests/CapturedLog.h"
#include "core/tests/TestFiles.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sstream>
#include <thread>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

TEST(IleapService, ArgumentListsAndToolNames)
{
    struct Case {
        std::string input;
        std::string output;
        fs::path profile;
    };
    // Paths go to the parser as they are: no quoting, no decoding.
    for (const Case& c : std::vector<Case>{{"/Backups/Phone", "/Reports", "/Support/selected_plugins.ilprofile"},
                                           {"/Backups/My%20Phone", "/Re ports/it's", "/S/p.ilprofile"},
                                           {"", "", ""},
                                           {"-i", "; rm -rf ~", "$(reboot)"}}) {
        // Each value stays one list element, so spaces, quotes and shell characters reach the
        // parser as they are. An empty value still keeps its place after its flag; otherwise the
        // next flag would be taken for the value.
        EXPECT_EQ(IleapService::ileappArguments(c.input, c.output, c.profile),
                  (std::vector<std::string>{"-t", "itunes", "-i", c.input, "-o", c.output, "-m", c.profile.string()}));
    }
    EXPECT_EQ(IleapService::dictpullArguments("/Bundle/artifacts", "/Support folder"),
              (std::vector<std::string>{"-i", "/Bundle/artifacts", "-o", "/Support folder"}));

    EXPECT_EQ(IleapService::toolName("ileapp", MacArchitecture::intel), "ileapp_x86_64");
    EXPECT_EQ(IleapService::toolName("ileapp", MacArchitecture::appleSilicon), "ileapp_arm64");
    // An unknown architecture gets the arm64 name, the same as Apple silicon.
    EXPECT_EQ(IleapService::toolName("dictpull", MacArchitecture::unknown), "dictpull_arm64");
}

TEST(IleapService, ProgressIsTheFirstBracketedCountOfAChunk)
{
    using Progress = IleapService::Progress;
    // The expected value is empty when the chunk yields no progress at all, which differs from a
    // progress of zero.
    struct Case {
        std::string chunk;
        std::optional<Progress> expected;
    };
    // The fraction is the first number divided by the second and is not capped: "[5/4]" gives
    // 1.25. The count is rebuilt from the parsed numbers, so "[007/010]" is reported as "7/10".
    // The name needs white space before it and ends at the first character that cannot belong to
    // it, which is why "name-with-dashes" gives "name" and "-dash" gives nothing.
    for (const Case& c : std::vector<Case>{
             {"[3/10] Name completed.", Progress{0.3, "3/10", "Name"}},
             {"[2/8] callHistory", Progress{0.25, "2/8", "callHistory"}},
             {"parsing\n[1/4]\t deviceInfo failed.\n", Progress{0.25, "1/4", "deviceInfo"}},
             {"[1/2] first completed.\n[2/2] second completed.\n", Progress{0.5, "1/2", "first"}},
             {"[[1/2] name-with-dashes", Progress{0.5, "1/2", "name"}},
             {"[5/4] over", Progress{1.25, "5/4", "over"}},
             {"[007/010] padded", Progress{0.7, "7/10", "padded"}},
             // The first match decides, even when its numbers are refused.
             {"[1/0] a\n[1/2] b", std::nullopt},
             {"[2/0] nothing", std::nullopt},
             {"[99999999999999999999/2] overflow", std::nullopt},
             {"[3/10]Name", std::nullopt},
             {"[3/10] ", std::nullopt},
             {"[3/10] -dash", std::nullopt},
             {"[a/10] x", std::nullopt},
             {"[-1/4] x", std::nullopt},
             {"[3 /10] x", std::nullopt},
             {"[3/10", std::nullopt},
             {"3/10 Name", std::nullopt},
             {"", std::nullopt}}) {
        EXPECT_EQ(IleapService::progress(c.chunk), c.expected) << c.chunk;
    }
}

TEST(MockIleapService, KnowsNothingRunsNothingAndNeverCallsBack)
{
    MockIleapService mock;
    mock.executeParsePluginsDirectoryScript();
    EXPECT_TRUE(mock.fetchArtifacts().empty());
    // One flag serves the progress, completion and termination callbacks, so a call through any of
    // them fails the test.
    bool called = false;
    mock.executeILeapp("/in", "/out", {}, [&](double, const std::string&, const std::string&) { called = true; },
                       [&](std::exception_ptr) { called = true; });
    mock.terminateILeapp([&] { called = true; });
    EXPECT_FALSE(called);
    EXPECT_EQ(mock.writeArtifactsToFile({}, "selected_plugins", false), std::nullopt);
}

// A service whose support folder and bundle are temporary folders, with the
// main thread's work queued until the test runs it.
class IleapServiceRunTest : public ::testing::Test {
protected:
    // What the handlers of one run delivered. A null error means success, so it cannot also tell
    // whether the run has ended; completed does that, and parse() waits on it.
    struct Result {
        bool completed = false;
        std::exception_ptr error;
        std::vector<IleapService::Progress> progress;
    };

    void SetUp() override
    {
        // Set before a test makes its service, so that handlers meant for the main thread land in
        // this queue and run only when the test asks for them.
        mainThread::setExecutor(mainThread_);
        fs::create_directories(support());
        fs::create_directories(bundle());
    }
    // Takes the queue out again, so that later tests do not post their work to it.
    void TearDown() override { mainThread::setExecutor(nullptr); }

    fs::path support() const { return folder_ / "Support"; }
    fs::path bundle() const { return folder_ / "QuarnCore_QuarnCore.bundle"; }

    // The parser as a script that records how it was started.
    void installParser(const std::string& body) const
    {
        // The quoted "$@" prints one argument per line, so "/Out put" stays a single line in argv.
        // The arguments are written before the body runs, which means that a missing argv file
        // shows that the script never started.
        writeFile(bundle() / "ileapp_x86_64", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (folder_ / "argv").string()
                                                  + "\"\n" + body);
        // A newly written file lacks the execute permission, and the service could not start it.
        fs::permissions(bundle() / "ileapp_x86_64", fs::perms::owner_all);
    }

    IleapService makeService(const fs::path& bundleFolder)
    {
        // The architecture is fixed to intel, so the service looks for ileapp_x86_64, the name
        // installParser() writes, on whatever machine the tests run. The stream stands in for
        // standard output and lets tests compare what the service prints.
        return IleapService(AppType::vesk, support(), FileManagerService(), Bundle::at(bundleFolder).value(),
                            [] { return MacArchitecture::intel; }, standardOutput_);
    }
    IleapService makeService() { return makeService(bundle()); }

    // Runs a parse to its end, the progress handler stopping the parser when asked.
    Result parse(IleapService& service, const std::vector<Artifact>& selected, const fs::path& backup = "/in",
                 const fs::path& reports = "/out", std::function<void()> onProgress = {})
    {
        Result result;
        // The handlers write to the local result and run on this thread, from within runNext()
        // below, so no lock is needed.
        service.executeILeapp(backup.string(), reports.string(), selected,
            [&](double fraction, const std::string& count, const std::string& plugin) {
                EXPECT_TRUE(mainThread_->isMainThread());
                result.progress.push_back({fraction, count, plugin});
                // Runs inside the progress handler, while the script that printed the line may
                // still be working. The termination test depends on this.
                if (onProgress)
                    onProgress();
            },
            [&](std::exception_ptr error) {
                EXPECT_TRUE(mainThread_->isMainThread());
                result.completed = true;
                result.error = error;
            });
        // 600 rounds of 100 ms limit the wait to about a minute. That is longer than the 30 s the
        // termination test's script sleeps, so a parser that was not stopped still completes here
        // and is caught by the time check there.
        for (int waited = 0; !result.completed && waited < 600; ++waited)
            mainThread_->runNext(std::chrono::milliseconds(100));
        EXPECT_TRUE(result.completed) << "the parse did not complete";
        return result;
    }

    // The constructor arguments are positional. Besides the key, only two are filled, both derived
    // from it: "first" gives "first.json" and "first".
    static Artifact artifact(const std::string& key)
    {
        return Artifact(key, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, key + ".json", key,
                        std::nullopt, std::nullopt);
    }

    testing::TemporaryDirectory folder_;
    std::shared_ptr<MainThreadQueue> mainThread_ = std::make_shared<MainThreadQueue>();
    // Services made by the fixture write here, so it has to outlive them; they are locals of the
    // test bodies. All services of one test share it.
    std::ostringstream standardOutput_;
};

TEST_F(IleapServiceRunTest, RunsTheParserWithTheProfileAndReportsItsProgress)
{
    // Progress on both streams, and a line that is not UTF-8, which is neither
    // logged nor parsed. The pauses keep each line a chunk of its own: a chunk
    // reports only its first progress line.
    installParser("echo '[1/3] first completed.'\nsleep 0.2\n"
                  "printf '\\377[9/9] invalid\\n'\nsleep 0.2\n"
                  "echo '[2/3] second failed.' >&2\nsleep 0.2\n"
                  "echo 'no progress here'\n");
    IleapService service = makeService();

    const Result result = parse(service, {artifact("first"), artifact("second")}, "/Backups/My%20Phone", "/Out put");

    EXPECT_EQ(result.error, nullptr);
    // Two entries from four printed lines: the invalid "[9/9]" line and the line without a count
    // add none. The line from standard error counts like those from standard output.
    EXPECT_EQ(result.progress, (std::vector<IleapService::Progress>{{1.0 / 3, "1/3", "first"},
                                                                     {2.0 / 3, "2/3", "second"}}));
    const fs::path profile = support() / "selected_plugins.ilprofile";
    EXPECT_EQ(readFile(folder_ / "argv"), "-t\nitunes\n-i\n/Backups/My%20Phone\n-o\n/Out put\n-m\n"
                                              + profile.string() + "\n");
    // Compared as parsed JSON, so spacing and the order of the object's keys do not matter, but
    // the order of the plugins does.
    EXPECT_EQ(nlohmann::json::parse(readFile(profile)),
              nlohmann::json::parse(R"({"format_version": 1, "leapp": "ileapp", "plugins": ["first", "second"]})"));
    const std::string log = testing::capturedLog();
    EXPECT_NE(log.find("executeILeapp(inputPath:outputPath:selectedArtifacts:progressHandler:completionHandler:)"),
              std::string::npos);
    EXPECT_NE(log.find("no progress here"), std::string::npos);
    EXPECT_EQ(log.find("[9/9] invalid"), std::string::npos);
    EXPECT_NE(log.find("iLEAPP --> Successfully finished with code: 0\n"), std::string::npos);
    EXPECT_EQ(standardOutput_.str(), "");
}

TEST_F(IleapServiceRunTest, NonZeroExitStatusesAreFailuresWithTheirTexts)
{
    IleapService service = makeService();
    // One service is used for all three runs, which also shows that a failed run does not block
    // the next one.
    for (const int status : {1, 3, 255}) {
        // Emptied before each run, because the output is compared as a whole below and would
        // otherwise still hold the previous status.
        standardOutput_.str("");
        installParser("exit " + std::to_string(status) + "\n");
        const Result result = parse(service, {});
        // Must stop the test here: rethrowing a null exception_ptr is undefined.
        ASSERT_NE(result.error, nullptr);
        // An error of another type is not caught here and leaves the test body, which GoogleTest
        // reports as a failure.
        try {
            std::rethrow_exception(result.error);
        } catch (const FileServiceError& error) {
            EXPECT_EQ(error.domain(), "iLeap Service");
            EXPECT_EQ(error.code(), status);
            EXPECT_EQ(std::string(error.what()), "iLEAPP --> Process exited with code " + std::to_string(status));
        }
        const std::string failureLine = "iLEAPP --> Process failed (exit code: " + std::to_string(status);
        EXPECT_EQ(standardOutput_.str(), failureLine + "\n");
        EXPECT_EQ(testing::capturedLog().find(failureLine), std::string::npos) << "the failure line is not logged";
    }
    // An empty selection still writes a profile and runs the parser.
    EXPECT_EQ(nlohmann::json::parse(readFile(support() / "selected_plugins.ilprofile"))["plugins"],
              nlohmann::json::array());
}

TEST_F(IleapServiceRunTest, StartFailuresAndAnUnwritableProfileFail)
{
    // No parser in the bundle: the start fails and the completion gets its error on the main thread.
    IleapService withoutParser = makeService();
    const Result missing = parse(withoutParser, {artifact("first")});
    ASSERT_NE(missing.error, nullptr);
    EXPECT_THROW(std::rethrow_exception(missing.error), std::system_error);
    EXPECT_NE(testing::capturedLog().find("\n Error: ileapp is not in the resource bundle"), std::string::npos);

    // A profile that cannot be written fails at once, on the calling thread, and starts nothing.
    installParser("exit 0\n");
    // Without its folder the profile cannot be written. The parser was installed just before, so
    // the missing argv file checked at the end means that it was not started, not that there was
    // nothing to start.
    fs::remove_all(support());
    IleapService service = makeService();
    std::exception_ptr failure;
    bool completed = false;
    // Called directly instead of through parse(): nothing empties the queue here, so a completion
    // posted to the main thread would never arrive and the test would fail.
    service.executeILeapp("/in", "/out", {artifact("first")}, {}, [&](std::exception_ptr error) {
        completed = true;
        failure = error;
    });
    ASSERT_TRUE(completed) << "the profile failure is delivered before executeILeapp returns";
    try {
        std::rethrow_exception(failure);
    } catch (const FileServiceError& error) {
        EXPECT_EQ(error.domain(), "IleapService");
        EXPECT_EQ(error.code(), -666);
        EXPECT_EQ(std::string(error.what()), "Failed to write artifacts to selected_plugins.ilprofile.");
    }
    EXPECT_FALSE(fs::exists(folder_ / "argv"));
}

TEST_F(IleapServiceRunTest, TerminateStopsTheRunningParserAndCallsBackAtOnce)
{
    // exec replaces the shell with sleep in the same process. A signal sent to the child therefore
    // ends the sleep itself; without exec it could end only the shell and leave sleep holding the
    // output open.
    installParser("echo '[1/2] first completed.'\nexec sleep 30\n");
    IleapService service = makeService();
    int terminations = 0;
    service.terminateILeapp([&] { ++terminations; }); // nothing running: only the callback
    EXPECT_EQ(terminations, 1);

    const auto began = std::chrono::steady_clock::now();
    // Terminating from the progress handler makes sure that the parser has started, since its
    // first line has already arrived.
    const Result result = parse(service, {artifact("first")}, "/in", "/out",
                                [&] { service.terminateILeapp([&] { ++terminations; }); });
    // One call from before the run and one from the single progress line.
    EXPECT_EQ(terminations, 2);
    ASSERT_NE(result.error, nullptr);
    try {
        std::rethrow_exception(result.error);
    } catch (const FileServiceError& error) {
        // For a parser ended by a signal the error's code is the signal's number, not an exit
        // status.
        EXPECT_EQ(error.code(), SIGTERM);
    }
    // A parser left running ends after its 30 s; a stopped one within a few.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

TEST_F(IleapServiceRunTest, PluginListIsReadWhenPresentAndNeverMadeByFetching)
{
    IleapService service = makeService();
    EXPECT_TRUE(service.fetchArtifacts().empty());
    EXPECT_TRUE(service.fetchArtifacts().empty());
    const std::string log = testing::capturedLog();
    const std::string missing = "Could not found extracted_artifacts.json";
    // The first and last positions differ only when the text occurs at least twice. With one
    // occurrence they are equal, and with none both are npos, so either case fails.
    EXPECT_NE(log.find(missing), log.rfind(missing)) << "logged on every call";

    // The outer key is the artifact's file name and the inner key is the artifact's own key, as
    // the checks on key() and fileName() below confirm.
    writeFile(support() / "extracted_artifacts.json",
              R"({"calls.json": {"callHistory": {"name": "Call History", "category": "Calls"}}})");
    // The list exists, so no lister runs (the bundle has none) and the list is loaded.
    service.executeParsePluginsDirectoryScript();
    EXPECT_NE(testing::capturedLog().find("Already have json at app support dir, don't need to run the script"),
              std::string::npos);
    EXPECT_NE(testing::capturedLog().find("Extracted 1 artifacts."), std::string::npos);
    // With the file gone, a fetch that read the disk again would come back empty.
    fs::remove(support() / "extracted_artifacts.json");
    const std::vector<Artifact> artifacts = service.fetchArtifacts(); // the loaded list, not the file
    ASSERT_EQ(artifacts.size(), 1u);
    EXPECT_EQ(artifacts[0].key(), "callHistory");
    EXPECT_EQ(artifacts[0].fileName(), "calls.json");

    // An application bundle without a resource folder has no plugins to list.
    fs::create_directories(folder_ / "Empty.app/Contents");
    IleapService withoutResources = makeService(folder_ / "Empty.app");
    withoutResources.executeParsePluginsDirectoryScript();
    // The whole output is compared, so this also shows that the first service printed nothing to
    // the shared stream.
    EXPECT_EQ(standardOutput_.str(), "artifacts dir not found\n");
}

TEST_F(IleapServiceRunTest, MissingListerIsLogged)
{
    IleapService service = makeService();
    service.executeParsePluginsDirectoryScript();
    const std::string expected = "\n executeParsePluginsDirectoryScript Error: dictpull is not in the resource bundle";
    // 200 rounds of 50 ms allow the lister's thread about 10 s. The loop ends on success or when
    // time runs out, so the text is checked once more afterwards.
    for (int waited = 0; testing::capturedLog().find(expected) == std::string::npos && waited < 200; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the lister starts on its own thread
    EXPECT_NE(testing::capturedLog().find(expected), std::string::npos);
}

// The bundle's own programs: dictpull lists the shipped plugins, and ileapp
// parses a small backup with two of them into reports that the core reads back.
TEST_F(IleapServiceRunTest, ListsThePluginsAndParsesABackupWithTheBundledPrograms)
{
    IleapService service = makeService(QUARN_CORE_BUNDLE);
    service.executeParsePluginsDirectoryScript();
    for (int waited = 0; !fs::exists(support() / IleapService::jsonFileName) && waited < 200; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // nothing waits for the lister by design

    std::vector<Artifact> artifacts = service.fetchArtifacts();
    std::vector<std::string> keys;
    for (const Artifact& artifact : artifacts)
        keys.push_back(artifact.key().value_or(""));
    // Sorted so that the check does not depend on the order in which the list is loaded.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"appPreferences", "callHistory", "deviceInfo"}));

    std::vector<Artifact> selected;
    for (const char* key : {"callHistory", "deviceInfo"})
        selected.push_back(*std::find_if(artifacts.begin(), artifacts.end(),
                                         [&](const Artifact& artifact) { return artifact.key() == key; }));
    EXPECT_EQ(selected[0].name(), "Call History");
    EXPECT_EQ(selected[0].category(), "Calls");

    testing::writeSampleBackup(folder_ / "backup");
    const Result result = parse(service, selected, folder_ / "backup", folder_ / "reports");

    EXPECT_EQ(result.error, nullptr);
    // Lines that reach the service in one chunk report only the first of them.
    const std::vector<IleapService::Progress> expected{{0.5, "1/2", "callHistory"}, {1.0, "2/2", "deviceInfo"}};
    ASSERT_FALSE(result.progress.empty());
    EXPECT_EQ(result.progress.front(), expected.front());
    // Accepts {1/2} alone as well as {1/2, 2/2}, since the second line may share a chunk with the
    // first. std::includes needs both ranges in ascending order of the fraction, which is all it
    // compares.
    EXPECT_TRUE(std::includes(expected.begin(), expected.end(), result.progress.begin(), result.progress.end(),
                              [](const auto& a, const auto& b) { return a.fraction < b.fraction; }));
    const FileParserService parser;
    // The get() waits until the CSV files are written; the reads below depend on them.
    parser.convertTSVtoCSV(folder_ / "reports", folder_ / "csv").get();
    const FileParserService::CSVTable calls = parser.parseCSV(folder_ / "csv/callHistory.csv").get();
    EXPECT_EQ(calls.headers, (std::vector<std::string>{"Timestamp", "Number", "Duration", "Direction", "Source"}));
    EXPECT_EQ(calls.rows, (std::vector<std::vector<std::string>>{
                              {"2023-11-14 22:13:20", "+41 79 555 01 01", "65", "Incoming",
                               "HomeDomain/Library/CallHistory/calls.sqlite"},
                              {"2023-11-14 23:13:20", "+41 79 555 02 02", "0", "Outgoing",
                               "HomeDomain/Library/CallHistory/calls.sqlite"}}));
    const FileParserService::CSVTable device = parser.parseCSV(folder_ / "csv/deviceInfo.csv").get();
    // Stops the test on a wrong count, because the rows are indexed up to 3 below.
    ASSERT_EQ(device.rows.size(), 5u);
    EXPECT_EQ(device.rows[0], (std::vector<std::string>{"DeviceName", "Examiner Test Phone",
                                                        "SystemPreferencesDomain/SystemConfiguration/device.plist"}));
    EXPECT_EQ(device.rows[3][1], "QX1234567890");
    // appPreferences is in the list fetched above but was not selected, so a report for it would
    // mean that the profile was ignored.
    EXPECT_FALSE(fs::exists(folder_ / "reports/appPreferences.tsv")) << "only the selected plugins run";
}

} // namespace
} // namespace quarn
