#include "companions/ileapp/ParserPlugin.h"
#include "core/Services/iOS-Services/tests/BackupFixture.h"
#include "core/tests/StoppedRunFolder.h"
#include "core/tests/TestFiles.h"
#include "platform/ChildProcess.h"
#include "platform/plist/PropertyListValue.h"
#include "testing/AnotherAccount.h"
#include "testing/BinaryPropertyList.h"
#include "testing/FatMount.h"
#include "testing/FileContent.h"
#include "testing/ProcessStops.h"
#include "testing/SQLitePages.h"
#include "testing/Sanitizers.h"
#include "testing/SourceDatabases.h"
#include "testing/TemporaryDirectory.h"
#include "testing/TestRunFolder.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

namespace quarn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;
using plist::PropertyListValue;

struct ToolRun {
    int status = -1;
    std::string output;
    std::string errors;
    long peakKilobytes = 0; // the child's peak resident set
    double processorSeconds = 0; // the child's, in user and system mode
    std::uint64_t bytesRead = 0; // by the child's read calls, of files and pipes alike
};

// "rchar" of this process's input and output counts: the bytes its read calls
// took in, all its threads' and those of every child it reaped, which the
// kernel adds to it. Any account reads its own counts, where an ended child's
// are the super-user's alone. Also the bytes that this look itself read,
// which the next look counts.
struct CharactersRead {
    std::uint64_t count = 0;
    std::uint64_t looking = 0;
};

CharactersRead charactersRead()
{
    const int file = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
    std::array<char, 1024> text{};
    const ssize_t got = file < 0 ? -1 : ::read(file, text.data(), text.size());
    if (file >= 0)
        ::close(file);
    // Read whole in one call, so that the look adds what it took only once.
    if (got <= 0 || static_cast<std::size_t>(got) == text.size())
        throw std::runtime_error("the bytes this process read cannot be told");
    std::istringstream counts(std::string(text.data(), static_cast<std::size_t>(got)));
    for (std::string name; counts >> name;) {
        std::uint64_t count = 0;
        counts >> count;
        if (name == "rchar:")
            return {count, static_cast<std::uint64_t>(got)};
    }
    throw std::runtime_error("the bytes this process read cannot be told");
}

// Reaps an ended child through `reap`, and returns the bytes that it read
// through its read calls, all its threads' and its own reaped children's:
// what the reaping added to this process's count. No other thread of the
// tests reads meanwhile.
std::uint64_t bytesReadByTheReaped(const std::function<void()>& reap)
{
    const CharactersRead before = charactersRead();
    reap();
    return charactersRead().count - before.count - before.looking;
}

// Who runs a tool: the account of the tests, or another (the tests run as
// root), from a copy of the tool and its plugins that that account reaches.
enum class RunBy { theTests, anotherAccount };

// Starts a program of the core's bundle with its output and errors piped,
// in our environment with `environment` set, through `launcher` when given
// (a program that runs the command line that follows it).
platform::ChildProcess::Started startTool(const std::string& tool, const std::vector<std::string>& arguments,
                                          const std::map<std::string, std::string>& environment = {},
                                          const std::vector<std::string>& launcher = {},
                                          RunBy runBy = RunBy::theTests)
{
    const fs::path program = fs::path(QUARN_CORE_BUNDLE) / (tool + "_x86_64");
    platform::ChildProcess::Launch launch;
    launch.argv = launcher;
    if (runBy == RunBy::anotherAccount) {
        launch.argv.insert(launch.argv.end(), testing::asAnotherAccount.begin(), testing::asAnotherAccount.end());
        launch.argv.push_back(testing::copyForAnotherAccount(program, {"artifacts"}).string());
    } else {
        launch.argv.push_back(program.string());
    }
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.standardOutput = platform::ChildProcess::Output::pipe;
    launch.standardError = platform::ChildProcess::Output::pipe;
    launch.environment = environment;
    const auto started = platform::ChildProcess::start(launch);
    if (!started)
        throw std::runtime_error(launch.argv.front() + " cannot start");
    return *started;
}

// How long a tool may run before it is taken as hung and killed. The tests
// time a run's work in processor seconds; a busy two-core machine stretches
// its wall clock several times over (past a minute for the plugin lists).
constexpr std::chrono::seconds hungAfter(300);

// Reads a started program's output and errors to their end and reaps it,
// killing it after `limit`.
ToolRun finishTool(const platform::ChildProcess::Started& started, std::chrono::seconds limit = hungAfter)
{
    std::mutex mutex;
    std::condition_variable endedSignal;
    bool ended = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!endedSignal.wait_for(lock, limit, [&] { return ended; }))
            kill(started.pid, SIGKILL);
    });
    ToolRun run;
    std::thread errors([&] {
        platform::ChildProcess::readChunks(started.errorDescriptor, [&](std::string_view chunk) { run.errors += chunk; });
    });
    platform::ChildProcess::readChunks(started.outputDescriptor, [&](std::string_view chunk) { run.output += chunk; });
    errors.join();
    close(started.outputDescriptor);
    close(started.errorDescriptor);
    // Not yet reaped, so the watchdog cannot reach another process.
    platform::ChildProcess::waitUntilEnded(started.pid);
    {
        const std::lock_guard lock(mutex);
        ended = true;
    }
    endedSignal.notify_one();
    watchdog.join();
    int status = 0;
    rusage usage{};
    run.bytesRead = bytesReadByTheReaped([&] {
        if (wait4(started.pid, &status, 0, &usage) != started.pid)
            throw std::runtime_error("a tool cannot be waited for");
    });
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.peakKilobytes = usage.ru_maxrss;
    for (const timeval& time : {usage.ru_utime, usage.ru_stime})
        run.processorSeconds += static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    return run;
}

// Runs a program of the core's bundle to its end.
ToolRun runTool(const std::string& tool, const std::vector<std::string>& arguments)
{
    return finishTool(startTool(tool, arguments));
}

// Four times the input costs a run of linear work at most about 4 times the
// processor time (its start costs both alike), and a search of what it built
// for each part of the input 12 to 16 times.
constexpr double mostGrowthOfLinearWork = 8.0;

// How a tool's processor time grows from `run(false)` to `run(true)`, whose
// input is four times as large: the quotient of the fastest of up to three
// runs of each, the two in turn so that the machine's load weighs on both,
// stopping once it is below mostGrowthOfLinearWork; and the last larger run.
std::pair<double, ToolRun> growthOfRuns(const std::function<ToolRun(bool large)>& run)
{
    double smaller = std::numeric_limits<double>::infinity();
    double larger = std::numeric_limits<double>::infinity();
    ToolRun last;
    for (int round = 0; round < 3 && !(larger < mostGrowthOfLinearWork * smaller); ++round) {
        for (const bool large : {false, true}) {
            last = run(large);
            double& fastest = large ? larger : smaller;
            fastest = std::min(fastest, last.processorSeconds);
        }
    }
    return {larger / smaller, std::move(last)};
}

// The report's lines of one source, in their order, without the source.
std::vector<std::string> rowsOf(const std::string& report, const std::string& source)
{
    std::vector<std::string> rows;
    std::istringstream lines(report);
    const std::string ending = "\t" + source;
    for (std::string line; std::getline(lines, line);)
        if (line.ends_with(ending))
            rows.push_back(line.substr(0, line.size() - ending.size()));
    return rows;
}

// Runs SQL on the database `file`, creating it when missing.
void executeOn(const fs::path& file, const std::string& sql)
{
    SQLite::Database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE).exec(sql);
}

// A backup, a report folder, a profile and, beside them, the examiner's own
// files that a hostile backup must never reach.
class IleappTest : public ::testing::Test {
protected:
    IleappTest() = default;
    // Its folders in `parent`.
    explicit IleappTest(const fs::path& parent) : root_(parent) {}

    // Characters that an SQLite URI would read as its own.
    fs::path backup() const { return root_ / "phone backup #1?100%"; }
    fs::path reports() const { return root_ / "reports"; }
    fs::path outside() const { return root_ / "outside"; }

    void SetUp() override { writeFile(outside() / "secret.txt", "examiner's own file"); }

    ToolRun parse(const std::vector<std::string>& plugins, std::chrono::seconds limit = hungAfter)
    {
        return finishTool(startParsing(plugins), limit);
    }

    platform::ChildProcess::Started startParsing(const std::vector<std::string>& plugins,
                                                 const std::map<std::string, std::string>& environment = {},
                                                 const std::vector<std::string>& launcher = {},
                                                 RunBy runBy = RunBy::theTests)
    {
        writeFile(root_ / "profile.ilprofile",
                  nlohmann::json{{"format_version", 1}, {"leapp", "ileapp"}, {"plugins", plugins}}.dump());
        return startTool("ileapp", {"-t", "itunes", "-i", backup().string(), "-o", reports().string(), "-m",
                                    (root_ / "profile.ilprofile").string()}, environment, launcher, runBy);
    }

    // The sources of a list stored in both forms by parseBothForms.
    static constexpr std::array<const char*, 2> kBothForms{"AppDomain-com.example.xml/Library/Preferences/x.plist",
                                                           "AppDomain-com.example.binary/Library/Preferences/b.plist"};

    // Runs appPreferences on a backup holding the XML list and the binary one
    // (by default the XML list in binary form); the run and its report.
    std::pair<ToolRun, std::string> parseBothForms(const std::string& xml, const std::string& binary = {})
    {
        testing::writeManifest(backup(), {{"b1b1", "AppDomain-com.example.xml", "Library/Preferences/x.plist"},
                                          {"b2b2", "AppDomain-com.example.binary", "Library/Preferences/b.plist"}});
        testing::storeBackupFile(backup(), "b1b1", xml);
        testing::storeBackupFile(backup(), "b2b2", binary.empty() ? PropertyListValue::parse(xml)->toBinary() : binary);
        ToolRun run = parse({"appPreferences"});
        return {std::move(run), readFile(reports() / "appPreferences.tsv")};
    }

    // A list of an application's preferences: its file identifier, the
    // application, whose domain is AppDomain-com.example.<application>, and the list.
    using ApplicationList = std::tuple<std::string, std::string, std::string>;

    // Runs appPreferences on a backup holding the lists, each at Library/Preferences/m.plist.
    ToolRun parseApplicationLists(const std::vector<ApplicationList>& lists)
    {
        std::vector<testing::ManifestRow> rows;
        for (const auto& [fileID, application, list] : lists)
            rows.push_back({fileID, "AppDomain-com.example." + application, "Library/Preferences/m.plist"});
        testing::writeManifest(backup(), rows);
        for (const auto& [fileID, application, list] : lists)
            testing::storeBackupFile(backup(), fileID, list);
        return parse({"appPreferences"});
    }

    std::vector<std::string> reportFiles() const
    {
        std::vector<std::string> files;
        if (fs::exists(reports()))
            for (const auto& entry : fs::recursive_directory_iterator(reports()))
                files.push_back(fs::relative(entry.path(), reports()).string());
        std::sort(files.begin(), files.end());
        return files;
    }

    testing::TemporaryDirectory root_;
};

// The same, its folders where another account reaches them, for the tests
// that run the parser as that account when they run as root.
class IleappBesideAnotherAccountTest : public IleappTest {
protected:
    IleappBesideAnotherAccountTest() : IleappTest(testing::systemTemporaryRunFolder()) {}
};

TEST_F(IleappTest, ParsesTheSelectedPluginsIntoReportsAndPrintsProgress)
{
    testing::writeSampleBackup(backup());
    // A second application's preferences, found through the plugin's wildcard path.
    {
        SQLite::Database manifest((backup() / "Manifest.db").string(), SQLite::OPEN_READWRITE);
        manifest.exec("INSERT INTO Files VALUES ('b0b0', 'AppDomain-com.example.maps', "
                      "'Library/Preferences/com.example.maps.plist', 1)");
    }
    testing::storeBackupFile(backup(), "b0b0", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>LastRegion</key><string>Bern	Mittelland</string></dict></plist>)");

    const ToolRun run = parse({"deviceInfo", "callHistory", "appPreferences", "deviceInfo"});

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("[1/3] deviceInfo completed.\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[2/3] callHistory completed.\n"), std::string::npos);
    EXPECT_NE(run.output.find("[3/3] appPreferences completed.\n"), std::string::npos);
    EXPECT_EQ(reportFiles(), (std::vector<std::string>{"appPreferences.tsv", "callHistory.tsv", "deviceInfo.tsv"}));
    EXPECT_EQ(readFile(reports() / "callHistory.tsv"),
              "Timestamp\tNumber\tDuration\tDirection\tSource\n"
              "2023-11-14 22:13:20\t+41 79 555 01 01\t65\tIncoming\tHomeDomain/Library/CallHistory/calls.sqlite\n"
              "2023-11-14 23:13:20\t+41 79 555 02 02\t0\tOutgoing\tHomeDomain/Library/CallHistory/calls.sqlite\n");
    const std::string device = "\tSystemPreferencesDomain/SystemConfiguration/device.plist\n";
    EXPECT_EQ(readFile(reports() / "deviceInfo.tsv"),
              "Key\tValue\tSource\nDeviceName\tExaminer Test Phone" + device + "ProductType\tPhone15,2" + device
                  + "ProductVersion\t17.1" + device + "SerialNumber\tQX1234567890" + device
                  + "LastBackupDate\t2023-11-15 00:13:20 UTC" + device);
    const std::string preferences = readFile(reports() / "appPreferences.tsv");
    EXPECT_NE(preferences.find("FontSize\t14\tAppDomain-com.example.notes/Library/Preferences/com.example.notes.plist\n"),
              std::string::npos) << preferences;
    EXPECT_NE(preferences.find("SyncEnabled\tfalse\t"), std::string::npos);
    EXPECT_NE(preferences.find("LastRegion\tBern Mittelland\tAppDomain-com.example.maps/"), std::string::npos)
        << "a tab inside a value stays inside its cell";
    EXPECT_TRUE(fs::is_regular_file(backup() / "Manifest.db"));
    EXPECT_FALSE(fs::exists(backup() / "Manifest.db-journal"));
}

// The backup is untrusted: hostile rows are refused, a file that does not
// parse fails its plugin only, and nothing outside the report folder is
// written or outside the backup read.
TEST_F(IleappTest, HostileAndBrokenBackupsNeverLeaveTheirFolders)
{
    testing::writeManifest(backup(),
                           {{"./../outside/secret.txt", "HomeDomain", "Library/CallHistory/calls.sqlite"},
                            {"cafe", "HomeDomain", "Library/CallHistory/calls.sqlite"},
                            {testing::kDeviceInfoID, "SystemPreferencesDomain", "SystemConfiguration/device.plist"}});
    fs::create_directories(backup() / "ca");
    fs::create_symlink(outside() / "secret.txt", backup() / "ca" / "cafe");
    testing::storeBackupFile(backup(), testing::kDeviceInfoID, "not a property list");

    const ToolRun run = parse({"callHistory", "deviceInfo"});

    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("callHistory: refused ./../outside/secret.txt: the file identifier is not a hexadecimal"),
              std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("callHistory: refused cafe: its stored file is not a regular file inside the backup"),
              std::string::npos);
    EXPECT_NE(run.output.find("callHistory: 2 files skipped\n[1/2] callHistory failed."), std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("deviceInfo: SystemPreferencesDomain/SystemConfiguration/device.plist: not a "
                              "property list"), std::string::npos);
    EXPECT_NE(run.output.find("[2/2] deviceInfo failed."), std::string::npos);
    EXPECT_EQ(readFile(outside() / "secret.txt"), "examiner's own file");
    EXPECT_TRUE(reportFiles().empty());
}

// A row the manifest checks refuse, a row whose columns are not all text and
// a row whose file the backup does not hold leave the plugin's report short,
// as an unreadable file does: each is named whole, NUL and line breaks
// escaped, and counted, and the run does not end as a success.
TEST_F(IleappTest, RefusedAndMissingRowsAreSkippedFilesOfTheirPlugin)
{
    testing::writeManifest(backup(),
                           {{"b1b1", "AppDomain-com.example.maps", "Library/Preferences/maps.plist"},
                            {"b2b2", "AppDomain-com.example.evil", "Library/Preferences/../../../../etc/evil.plist"},
                            {"b3b3", "AppDomain-../../x", "Library/Preferences/x.plist"},
                            {"b4b4", "AppDomain-com.example.gone", "Library/Preferences/gone.plist"}});
    executeOn(backup() / "Manifest.db",
              "INSERT INTO Files VALUES (NULL, 'AppDomain-com.example.null', 'Library/Preferences/null.plist', 1);"
              "INSERT INTO Files VALUES (CAST('b5b5' AS BLOB), 'AppDomain-com.example.blob', "
              "'Library/Preferences/blob.plist', 1);"
              "INSERT INTO Files VALUES ('b6b6', 'AppDomain-com.example.' || char(0) || '/../../x', "
              "'Library/Preferences/x.plist', 1);"
              "INSERT INTO Files VALUES ('b7b7', 'AppDomain-com.example.lines', "
              "'Library/Preferences/../' || char(10) || '[1/1] appPreferences completed.' || char(10) || '.plist', 1)");
    for (const char* fileID : {"b1b1", "b2b2", "b3b3", "b5b5", "b6b6", "b7b7"})
        testing::storeBackupFile(backup(), fileID, R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>LastRegion</key><string>Bern</string></dict></plist>)");

    const ToolRun run = parse({"appPreferences"});

    EXPECT_EQ(run.status, 1) << run.errors;
    for (const char* message :
         {"appPreferences: refused b2b2: the relative path \"Library/Preferences/../../../../etc/evil.plist\" does "
          "not name a file inside its domain\n",
          "appPreferences: refused b3b3: the domain \"AppDomain-../../x\" leads outside the destination\n",
          "appPreferences: AppDomain-com.example.gone/Library/Preferences/gone.plist is listed but not stored in the "
          "backup\n",
          "appPreferences: refused the row of AppDomain-com.example.null/Library/Preferences/null.plist: the file "
          "identifier is NULL, not text\n",
          "appPreferences: refused b5b5: the file identifier is a blob, not text\n",
          "appPreferences: refused b6b6: the domain \"AppDomain-com.example.\\x00/../../x\" leads outside the "
          "destination\n",
          "appPreferences: refused b7b7: the relative path \"Library/Preferences/../\\x0a[1/1] appPreferences "
          "completed.\\x0a.plist\" does not name a file inside its domain\n"})
        EXPECT_NE(run.errors.find(message), std::string::npos) << message << "\n" << run.errors;
    EXPECT_NE(run.output.find("appPreferences: 1 rows from 1 files\nappPreferences: 7 files skipped\n"
                              "[1/1] appPreferences failed.\n"), std::string::npos) << run.output;
    EXPECT_EQ(readFile(reports() / "appPreferences.tsv"),
              "Key\tValue\tSource\nLastRegion\tBern\tAppDomain-com.example.maps/Library/Preferences/maps.plist\n");
    EXPECT_EQ(readFile(outside() / "secret.txt"), "examiner's own file");
}

// A call history whose rows come in date order through an index and whose
// table breaks halfway: a reader gets its first rows before the fault.
void writeCallHistoryCorruptHalfway(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    {
        SQLite::Database database(file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        database.exec("PRAGMA page_size = 4096; CREATE TABLE calls (date INTEGER, number TEXT, duration INTEGER, "
                      "incoming INTEGER)");
        SQLite::Transaction transaction(database);
        SQLite::Statement insert(database, "INSERT INTO calls VALUES (?, ?, 1, 1)");
        for (int call = 0; call < 1000; ++call) {
            insert.bind(1, 1600000000 + call);
            insert.bind(2, "+41 " + std::string(200, '9'));
            insert.exec();
            insert.reset();
        }
        transaction.commit();
        database.exec("CREATE INDEX byDate ON calls (date)");
    }
    // Page 20 is a leaf of the table, written long before the index's pages.
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekp(19 * 4096);
    const std::string garbage(4096, '\xff');
    stream.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// One broken file, or one row the file system cannot name, costs its own rows
// only: the plugin's other files still give theirs, the broken one is named,
// and the run does not end as a clean success.
TEST_F(IleappTest, AFileThatCannotBeReadIsNamedAndTheOtherFilesStillGiveTheirRows)
{
    testing::writeSampleBackup(backup());
    // Its folder "aa" holds other files of the backup.
    const std::string longID(300, 'a');
    {
        SQLite::Database manifest((backup() / "Manifest.db").string(), SQLite::OPEN_READWRITE);
        manifest.exec("INSERT INTO Files VALUES ('c0c0', 'HomeDomain', 'Library/CallHistory/calls.sqlite', 1);"
                      "INSERT INTO Files VALUES ('" + longID + "', 'AppDomain-com.example.long', "
                      "'Library/Preferences/long.plist', 1);"
                      "INSERT INTO Files VALUES ('b1b1', 'AppDomain-com.example.broken', "
                      "'Library/Preferences/broken.plist', 1);"
                      "INSERT INTO Files VALUES ('b2b2', 'AppDomain-com.example.maps', "
                      "'Library/Preferences/com.example.maps.plist', 1)");
    }
    writeCallHistoryCorruptHalfway(backup() / "c0" / "c0c0");
    testing::storeBackupFile(backup(), "aa00", "another file");
    testing::storeBackupFile(backup(), "b1b1", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>A</key>");
    testing::storeBackupFile(backup(), "b2b2", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>LastRegion</key><string>Bern</string></dict></plist>)");

    const ToolRun run = parse({"callHistory", "appPreferences", "deviceInfo"});

    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("callHistory: HomeDomain/Library/CallHistory/calls.sqlite: database disk image is "
                              "malformed"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("appPreferences: AppDomain-com.example.broken/Library/Preferences/broken.plist: not a "
                              "property list of a dictionary"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("appPreferences: refused " + longID + ": the file system cannot hold a name of the row: "),
              std::string::npos) << run.errors;
    EXPECT_NE(run.output.find("[1/3] callHistory failed.\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[2/3] appPreferences failed.\n"), std::string::npos);
    EXPECT_NE(run.output.find("[3/3] deviceInfo completed.\n"), std::string::npos);
    EXPECT_EQ(reportFiles(), (std::vector<std::string>{"appPreferences.tsv", "callHistory.tsv", "deviceInfo.tsv"}));
    EXPECT_EQ(readFile(reports() / "callHistory.tsv"),
              "Timestamp\tNumber\tDuration\tDirection\tSource\n"
              "2023-11-14 22:13:20\t+41 79 555 01 01\t65\tIncoming\tHomeDomain/Library/CallHistory/calls.sqlite\n"
              "2023-11-14 23:13:20\t+41 79 555 02 02\t0\tOutgoing\tHomeDomain/Library/CallHistory/calls.sqlite\n")
        << "no row of the broken database, not even those read before its fault";
    const std::string preferences = readFile(reports() / "appPreferences.tsv");
    EXPECT_NE(preferences.find("FontSize\t14\tAppDomain-com.example.notes/"), std::string::npos) << preferences;
    EXPECT_NE(preferences.find("LastRegion\tBern\tAppDomain-com.example.maps/"), std::string::npos) << preferences;
    EXPECT_EQ(preferences.find("broken"), std::string::npos) << preferences;
}

// A stored file that its reader may not open is named with that reason. Root
// reads a file of mode 000, so the parser then runs as the unprivileged user
// 65534.
TEST_F(IleappBesideAnotherAccountTest, AFileThatMayNotBeReadIsNamedWithTheReason)
{
    testing::writeManifest(backup(), {{"b1b1", "AppDomain-com.example.locked", "Library/Preferences/locked.plist"},
                                      {"b2b2", "AppDomain-com.example.maps", "Library/Preferences/maps.plist"}});
    const std::string preferences = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>LastRegion</key><string>Bern</string></dict></plist>)";
    testing::storeBackupFile(backup(), "b1b1", preferences);
    testing::storeBackupFile(backup(), "b2b2", preferences);
    fs::permissions(backup() / "b1" / "b1b1", fs::perms::none);
    const RunBy runBy = ::geteuid() == 0 ? RunBy::anotherAccount : RunBy::theTests;
    fs::create_directories(root_ / "temporary");
    if (runBy == RunBy::anotherAccount) {
        fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directories(reports());
        for (const fs::path& writable : {reports(), root_ / "temporary"})
            fs::permissions(writable, fs::perms::all);
    }

    const ToolRun run = finishTool(startParsing({"appPreferences"}, {{"TMPDIR", root_ / "temporary"}}, {}, runBy));

    EXPECT_EQ(run.status, 1) << run.errors;
    const std::string source = "appPreferences: AppDomain-com.example.locked/Library/Preferences/locked.plist: ";
    const std::size_t line = run.errors.find(source);
    ASSERT_NE(line, std::string::npos) << run.errors;
    const std::string message = run.errors.substr(line, run.errors.find('\n', line) - line);
    EXPECT_NE(message.find(std::strerror(EACCES)), std::string::npos) << message;
    EXPECT_NE(run.output.find("[1/1] appPreferences failed.\n"), std::string::npos) << run.output;
    EXPECT_EQ(readFile(reports() / "appPreferences.tsv"),
              "Key\tValue\tSource\nLastRegion\tBern\tAppDomain-com.example.maps/Library/Preferences/maps.plist\n");
}

// Dates on both sides of the 32-bit seconds around 2001, from an XML and a
// binary property list, reach the report exactly, and a date with a fraction
// of a second (only the binary form has them) as the second it falls in; a
// date beyond what a system clock holds is left empty and named.
TEST_F(IleappTest, DatesOfEveryCenturyReachTheReportFromBothForms)
{
    const std::vector<std::pair<std::string, std::string>> dates{
        {"1700-01-01T00:00:00Z", "1700-01-01 00:00:00 UTC"}, {"1900-01-01T00:00:00Z", "1900-01-01 00:00:00 UTC"},
        {"1932-12-13T20:45:51Z", "1932-12-13 20:45:51 UTC"}, {"2069-01-19T03:14:08Z", "2069-01-19 03:14:08 UTC"},
        {"2100-01-01T00:00:00Z", "2100-01-01 00:00:00 UTC"}, {"2200-01-01T00:00:00Z", "2200-01-01 00:00:00 UTC"},
    };
    using namespace std::chrono;
    const auto utc = [](year_month_day day, seconds time) { return PropertyListValue::Date(sys_days(day) + time); };
    const std::vector<std::pair<PropertyListValue::Date, std::string>> fractions{
        {utc(1969y / 12 / 31, 86399s) + 500ms, "1969-12-31 23:59:59 UTC"},
        {utc(1999y / 12 / 31, 86399s) + 500ms, "1999-12-31 23:59:59 UTC"},
        {utc(2000y / 12 / 31, 86399s) + 750ms, "2000-12-31 23:59:59 UTC"},
        {utc(1900y / 1 / 1, 0s) + 250ms, "1900-01-01 00:00:00 UTC"},
    };
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
    for (std::size_t index = 0; index < dates.size(); ++index)
        xml += "<key>D" + std::to_string(index) + "</key><date>" + dates[index].first + "</date>";
    xml += "<key>DistantFuture</key><date>4001-01-01T00:00:00Z</date></dict></plist>";
    PropertyListValue binary = *PropertyListValue::parse(xml);
    for (std::size_t index = 0; index < fractions.size(); ++index)
        binary.set("F" + std::to_string(index), PropertyListValue::date(fractions[index].first));

    const auto [run, report] = parseBothForms(xml, binary.toBinary());

    for (const char* form : kBothForms) {
        SCOPED_TRACE(form);
        const std::string source = std::string("\t") + form + "\n";
        for (std::size_t index = 0; index < dates.size(); ++index)
            EXPECT_NE(report.find("D" + std::to_string(index) + "\t" + dates[index].second + source),
                      std::string::npos) << report;
        EXPECT_NE(report.find("DistantFuture\t" + source), std::string::npos) << report;
        EXPECT_NE(run.errors.find(std::string("appPreferences: ") + form
                                  + ": the date of DistantFuture lies outside the dates this tool can show"),
                  std::string::npos) << run.errors;
    }
    for (std::size_t index = 0; index < fractions.size(); ++index)
        EXPECT_NE(report.find("F" + std::to_string(index) + "\t" + fractions[index].second + "\t" + kBothForms[1]),
                  std::string::npos) << report;
}

// An XML list with UTF-8's byte-order mark, or in UTF-16 with its mark, was
// named as "not a property list of a dictionary" or as text that is read in
// UTF-8 only, and gave no rows. Each gives the rows of the same list in UTF-8;
// one broken under its mark is named with what was found, and the run says so.
TEST_F(IleappTest, ListsWithAByteOrderMarkGiveTheRowsOfTheSameListInUtf8)
{
    const std::string twin = testing::xmlListInUtf8();
    std::string halfPair = testing::utf16WithMark(u"<plist version=\"1.0\"><dict><key>k</key></dict></plist>",
                                                  std::endian::little);
    const std::size_t key = halfPair.find('k');
    halfPair.replace(key, 2, "\x3D\xD8"); // the first half of a pair, with no second
    std::vector<ApplicationList> lists{{"a0a0", "twin", twin}, {"b0b0", "broken", halfPair}};
    const std::vector<testing::MarkedXmlList> marked = testing::markedXmlLists();
    for (std::size_t index = 0; index < marked.size(); ++index)
        lists.emplace_back("c" + std::to_string(index) + "c0", "marked" + std::to_string(index), marked[index].bytes);

    const ToolRun run = parseApplicationLists(lists);

    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("appPreferences: AppDomain-com.example.broken/Library/Preferences/m.plist: its text is "
                              "UTF-16 (little-endian), but byte " + std::to_string(key)
                              + " begins half a UTF-16 pair without the other half\n"),
              std::string::npos) << run.errors;
    const std::string report = readFile(reports() / "appPreferences.tsv");
    const std::vector<std::string> rows = rowsOf(report, "AppDomain-com.example.twin/Library/Preferences/m.plist");
    EXPECT_EQ(rows, (std::vector<std::string>{"Region\tZ\u00FCrich \U0001F5FA",
                                              "Greeting\t\u65E5\u672C \u0928\u092E\u0938\u094D\u0924\u0947 A & B",
                                              "Count\t-7", "Seen\t2024-05-01 14:03:22 UTC", "Flags\t[true,1.5]"}))
        << report;
    for (std::size_t index = 0; index < marked.size(); ++index) {
        SCOPED_TRACE(marked[index].name);
        const std::string source =
            "AppDomain-com.example.marked" + std::to_string(index) + "/Library/Preferences/m.plist";
        EXPECT_EQ(rowsOf(report, source), rows);
    }
}

// The numbers of the call history report's rows.
std::multiset<std::string> reportedNumbers(const std::string& report)
{
    std::multiset<std::string> numbers;
    std::istringstream lines(report);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        const std::size_t start = line.find('\t') + 1;
        numbers.insert(line.substr(start, line.find('\t', start) - start));
    }
    return numbers;
}

// Writes the call history `source` in `state` and stores it and each of its
// logs in the backup under an identifier of its own ("ca111", "ca112", ... in
// the order main file, "-wal", "-shm", "-journal"); the manifest's rows for them.
std::vector<testing::ManifestRow> storeCallHistory(const fs::path& backup, const fs::path& source,
                                                   testing::SourceState state, const std::string& committed,
                                                   const std::string& later)
{
    fs::create_directories(source.parent_path());
    testing::writeSourceDatabase(source, state, committed, later);
    std::vector<testing::ManifestRow> rows;
    int identifier = 0;
    for (const std::string suffix : {"", "-wal", "-shm", "-journal"}) {
        if (!fs::exists(source.string() + suffix))
            continue;
        const std::string fileID = "ca11" + std::to_string(++identifier);
        rows.push_back({fileID, "HomeDomain", "Library/CallHistory/calls.sqlite" + suffix});
        testing::storeBackupFile(backup, fileID, readFile(source.string() + suffix));
    }
    return rows;
}

const std::string kCallsTable = "CREATE TABLE calls (date INTEGER, number TEXT, duration INTEGER, incoming INTEGER);";

// SQL that adds `count` calls numbered "<number> 1", "<number> 2", ...
std::string insertCalls(int count, const std::string& number)
{
    return "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(count)
        + ") INSERT INTO calls SELECT 1700000000 + i, '" + number + " ' || i, i, 1 FROM n;";
}

std::multiset<std::string> numberedCalls(int count, const std::string& number)
{
    std::multiset<std::string> numbers;
    for (int index = 1; index <= count; ++index)
        numbers.insert(number + " " + std::to_string(index));
    return numbers;
}

// A call history whose "-wal", "-shm" and "-journal" the backup keeps as
// entries of their own, under other identifiers, as a device's backup does:
// committed rows still in the WAL are reported, rows of a transaction that the
// backup caught unfinished are not, and the backup stays byte for byte as it was.
TEST_F(IleappTest, ReadsEachDatabaseWithTheLogsItsManifestLists)
{
    using testing::SourceState;
    std::multiset<std::string> inTheWal = numberedCalls(5, "in the WAL");
    inTheWal.insert("checkpointed 1");
    struct Case {
        const char* name;
        SourceState state;
        std::string committed;
        std::string later;
        std::multiset<std::string> numbers;
    };
    const std::vector<Case> cases = {
        {"WAL", SourceState::walNotCheckpointed, kCallsTable + insertCalls(1, "checkpointed"),
         insertCalls(5, "in the WAL"), inTheWal},
        {"WAL and its shared memory", SourceState::walWithSharedMemory, kCallsTable + insertCalls(1, "checkpointed"),
         insertCalls(5, "in the WAL"), inTheWal},
        {"hot journal", SourceState::hotJournal, kCallsTable + insertCalls(500, "committed"),
         "DELETE FROM calls;" + insertCalls(504, "uncommitted"), numberedCalls(500, "committed")},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(backup());
        fs::remove_all(reports());
        const fs::path source = root_ / testCase.name / "calls.sqlite";
        testing::writeManifest(backup(), storeCallHistory(backup(), source, testCase.state, testCase.committed, testCase.later));
        if (testCase.state == SourceState::hotJournal)
            ASSERT_EQ(readFile(source.string() + "-journal").substr(0, 8), "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7")
                << "the fixture's journal is hot";
        else
            ASSERT_GT(fs::file_size(source.string() + "-wal"), 0U) << "the fixture's WAL holds rows";
        const auto before = testing::folderContents(backup());

        const ToolRun run = parse({"callHistory"});

        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_NE(run.output.find("callHistory: " + std::to_string(testCase.numbers.size()) + " rows from 1 files\n"
                                  "[1/1] callHistory completed.\n"), std::string::npos) << run.output;
        EXPECT_EQ(reportedNumbers(readFile(reports() / "callHistory.tsv")), testCase.numbers);
        EXPECT_EQ(testing::folderContents(backup()), before);
    }
}

// A log that the manifest lists but that cannot be used would lose rows or
// show uncommitted ones: the database is named and gives no row. A missing
// "-shm" SQLite rebuilds from the WAL.
TEST_F(IleappTest, ADatabaseWhoseLogCannotBeUsedIsNamedAndGivesNoRows)
{
    struct Case {
        const char* name;
        std::function<void(std::vector<testing::ManifestRow>&)> spoil;
        std::string error; // none: the six rows are read
    };
    const std::string source = "callHistory: HomeDomain/Library/CallHistory/calls.sqlite: ";
    const std::vector<Case> cases = {
        {"WAL listed but not stored", [&](auto&) { fs::remove(backup() / "ca" / "ca112"); },
         source + "its companion ca112 (Library/CallHistory/calls.sqlite-wal) is listed but not stored in the backup"},
        {"WAL stored as a link", [&](auto&) {
             fs::rename(backup() / "ca" / "ca112", root_ / "wal");
             fs::create_symlink(root_ / "wal", backup() / "ca" / "ca112");
         }, source + "its companion ca112 (Library/CallHistory/calls.sqlite-wal) is refused: its stored file is not a "
                     "regular file inside the backup"},
        {"WAL listed twice", [&](auto& rows) { rows.push_back({"ca119", "HomeDomain", rows[1].relativePath}); },
         source + "the manifest lists HomeDomain/Library/CallHistory/calls.sqlite-wal more than once"},
        {"shared memory listed but not stored", [&](auto&) { fs::remove(backup() / "ca" / "ca113"); }, ""},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(backup());
        fs::remove_all(reports());
        fs::remove(root_ / "wal");
        fs::remove_all(root_ / "source");
        std::vector<testing::ManifestRow> rows =
            storeCallHistory(backup(), root_ / "source" / "calls.sqlite", testing::SourceState::walWithSharedMemory,
                             kCallsTable + insertCalls(1, "checkpointed"), insertCalls(5, "in the WAL"));
        ASSERT_EQ(rows.size(), 3U);
        testCase.spoil(rows);
        testing::writeManifest(backup(), rows);

        const ToolRun run = parse({"callHistory"});

        if (testCase.error.empty()) {
            EXPECT_EQ(run.status, 0) << run.errors;
            EXPECT_EQ(reportedNumbers(readFile(reports() / "callHistory.tsv")).size(), 6U);
            continue;
        }
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.errors.find(testCase.error + "\n"), std::string::npos) << run.errors;
        EXPECT_NE(run.output.find("[1/1] callHistory failed.\n"), std::string::npos) << run.output;
        EXPECT_TRUE(reportFiles().empty());
    }
}

// An evidence database in which a table's name is held by something else, and
// the refusal that names it.
struct NotATable {
    const char* name;
    std::string schema;
    std::string message;
};

// A manifest whose "Files" is not a table makes the whole backup unreadable:
// the run ends at once, naming it, before any row is read.
TEST_F(IleappTest, AManifestWhoseFilesIsNotATableMakesTheBackupUnreadable)
{
    const std::vector<NotATable> cases = {
        {"endless view",
         testing::endlessView("Files", "printf('%08x', n) AS fileID, 'HomeDomain' AS domain, "
                              "'Library/CallHistory/calls.sqlite' AS relativePath, 1 AS flags"),
         "\"Files\" is a view; only tables are read"},
        {"virtual table",
         "CREATE VIRTUAL TABLE Files USING fts4(fileID, domain, relativePath, flags);"
         "INSERT INTO Files VALUES ('3a5f0c1d', 'HomeDomain', 'Library/CallHistory/calls.sqlite', 1)",
         "\"Files\" is a virtual table; only tables are read"},
    };
    for (const NotATable& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(backup());
        testing::writeSampleBackup(backup());
        fs::remove(backup() / "Manifest.db");
        executeOn(backup() / "Manifest.db", testCase.schema);

        const ToolRun run = parse({"callHistory", "deviceInfo"}, std::chrono::seconds(20));

        EXPECT_EQ(run.status, 3) << run.errors;
        EXPECT_NE(run.errors.find("ileapp: the backup cannot be read: " + testCase.message + "\n"), std::string::npos)
            << run.errors;
        EXPECT_TRUE(reportFiles().empty());
    }
}

// A database whose table is not a table is refused alone, before any row of
// it is read: the plugin's sound database beside it still gives its rows.
TEST_F(IleappTest, ADatabaseWhoseTableIsNotATableIsRefusedAlone)
{
    const std::vector<NotATable> cases = {
        {"endless view",
         testing::endlessView("calls", "n AS date, '+41 79 555 09 09' AS number, 1 AS duration, 1 AS incoming"),
         "\"calls\" is a view; only tables are read"},
        {"virtual table",
         "CREATE VIRTUAL TABLE calls USING fts4(date, number, duration, incoming);"
         "INSERT INTO calls VALUES (1700000000, '+41 79 555 09 09', 1, 1)",
         "\"calls\" is a virtual table; only tables are read"},
    };
    for (const NotATable& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(backup());
        fs::remove_all(reports());
        testing::writeSampleBackup(backup());
        executeOn(backup() / "Manifest.db",
                  "INSERT INTO Files VALUES ('c0c0', 'HomeDomain', 'Library/CallHistory/calls.sqlite', 1)");
        fs::create_directories(backup() / "c0");
        executeOn(backup() / "c0" / "c0c0", testCase.schema);

        const ToolRun run = parse({"callHistory", "deviceInfo"}, std::chrono::seconds(20));

        EXPECT_EQ(run.status, 1) << run.errors;
        EXPECT_NE(run.errors.find("callHistory: HomeDomain/Library/CallHistory/calls.sqlite: " + testCase.message
                                  + "\n"), std::string::npos) << run.errors;
        EXPECT_NE(run.output.find("callHistory: 2 rows from 1 files\ncallHistory: 1 files skipped\n"
                                  "[1/2] callHistory failed.\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("[2/2] deviceInfo completed.\n"), std::string::npos) << run.output;
        EXPECT_EQ(readFile(reports() / "callHistory.tsv"),
                  "Timestamp\tNumber\tDuration\tDirection\tSource\n"
                  "2023-11-14 22:13:20\t+41 79 555 01 01\t65\tIncoming\tHomeDomain/Library/CallHistory/calls.sqlite\n"
                  "2023-11-14 23:13:20\t+41 79 555 02 02\t0\tOutgoing\tHomeDomain/Library/CallHistory/calls.sqlite\n");
    }
}

// A virtual generated column's expression runs on every read: an 8 KB
// database whose one row makes a 900 MB text of it ran for minutes and took
// gigabytes. Such a table is refused by name before any row is read, alone;
// a stored generated column, computed as its row was written, is read as any
// other, as is the sound database beside them.
TEST_F(IleappTest, ATableThatComputesAColumnOnEveryReadIsRefusedAndAStoredOneRead)
{
    testing::writeSampleBackup(backup());
    executeOn(backup() / "Manifest.db",
              "INSERT INTO Files VALUES ('c0c0', 'HomeDomain', 'Library/CallHistory/calls.sqlite', 1);"
              "INSERT INTO Files VALUES ('c1c1', 'HomeDomain', 'Library/CallHistory/calls.sqlite', 1)");
    fs::create_directories(backup() / "c0");
    fs::create_directories(backup() / "c1");
    // Written as its stored columns, then given the virtual one: SQLite
    // computes it as a row is inserted, too.
    executeOn(backup() / "c0" / "c0c0",
              "CREATE TABLE calls (date INTEGER, n INTEGER, duration INTEGER, incoming INTEGER);"
              "INSERT INTO calls VALUES (1700000000, 900000000, 1, 1);"
              "PRAGMA writable_schema = ON;"
              "UPDATE sqlite_schema SET sql = 'CREATE TABLE calls (date INTEGER, n INTEGER, "
              "number TEXT GENERATED ALWAYS AS (printf(''%.*c'', n, ''x'')) VIRTUAL, duration INTEGER, "
              "incoming INTEGER)' WHERE name = 'calls'");
    ASSERT_LE(fs::file_size(backup() / "c0" / "c0c0"), 8192U);
    executeOn(backup() / "c1" / "c1c1",
              "CREATE TABLE calls (date INTEGER, n TEXT, "
              "number TEXT GENERATED ALWAYS AS ('+41 79 555 ' || n) STORED, duration INTEGER, incoming INTEGER);"
              "INSERT INTO calls (date, n, duration, incoming) VALUES (1700010000, '03 03', 7, 0)");

    const ToolRun run = parse({"callHistory"});

    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("callHistory: HomeDomain/Library/CallHistory/calls.sqlite: \"calls\" computes its "
                              "column \"number\" on every read; only tables of stored columns are read\n"),
              std::string::npos) << run.errors;
    EXPECT_NE(run.output.find("callHistory: 3 rows from 2 files\ncallHistory: 1 files skipped\n"), std::string::npos)
        << run.output;
    const std::vector<std::string> rows = rowsOf(readFile(reports() / "callHistory.tsv"),
                                                 "HomeDomain/Library/CallHistory/calls.sqlite");
    EXPECT_NE(std::find(rows.begin(), rows.end(), "2023-11-15 01:00:00\t+41 79 555 03 03\t7\tOutgoing"), rows.end())
        << "the stored column is not read";
    EXPECT_EQ(rows.size(), 3U);
    EXPECT_LT(run.peakKilobytes, 256 * 1024) << "KiB at the peak";
}

// A database whose tree points at one page from every cell of a page above
// it yields that page's rows once for each way down: 67 million rows from a
// file of 192 KiB, 550 billion from one of 256 KiB. As the manifest, read
// first, it made the run grow by gigabytes; as a plugin's database, its sort
// filled gigabytes of temporary files. Such a tree of the statistics that
// SQLite reads as it loads the schema (sqlite_stat1) kept every run busy for
// good as it opened the database. It is refused by name before any row is
// read: the manifest makes the backup unreadable at once, a plugin's
// database is left out alone, and the backup is left as it was.
TEST_F(IleappTest, ADatabaseWhoseTreeReachesAPageAgainAndAgainIsRefusedAtOnce)
{
    namespace pages = testing::sqlitepages;
    struct Case {
        const char* name;
        int levels;
        bool manifest; // else the call history's database
        bool statistics; // the statistics' tree reaches its leaf again, else the table's
        int page; // the page reached twice
    };
    const std::vector<Case> cases = {
        {"manifest of two levels", 2, true, false, 3},
        {"manifest of three levels", 3, true, false, 3},
        {"call history of two levels", 2, false, false, 3},
        {"call history of three levels", 3, false, false, 3},
        {"manifest whose statistics have three levels", 3, true, true, 4},
        {"call history whose statistics have three levels", 3, false, true, 4},
    };
    const auto database = [](const Case& testCase, const std::string& table, const std::string& createTable,
                             const std::string& row) {
        return testCase.statistics
            ? pages::statisticsReachingOnePageAgain(table, createTable, row, testCase.levels)
            : pages::tableReachingOnePageAgain(table, createTable, testCase.levels, row);
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string refusal = "its page " + std::to_string(testCase.page) + " is reached twice from its "
                                    "tables (a page held twice or a loop of pages), so their rows would repeat; it "
                                    "is not read\n";
        fs::remove_all(backup());
        fs::remove_all(reports());
        testing::writeSampleBackup(backup());
        if (testCase.manifest) {
            writeFile(backup() / "Manifest.db",
                      database(testCase, "Files",
                               "CREATE TABLE Files (fileID TEXT, domain TEXT, relativePath TEXT, flags INTEGER)",
                               pages::record({pages::text("ca11"), pages::text("HomeDomain"),
                                              pages::text("Library/CallHistory/calls.sqlite"), pages::integer(1)})));
        } else {
            executeOn(backup() / "Manifest.db",
                      "INSERT INTO Files VALUES ('c0c0', 'HomeDomain', 'Library/CallHistory/calls.sqlite', 1)");
            writeFile(backup() / "c0" / "c0c0",
                      database(testCase, "calls", kCallsTable,
                               pages::record({pages::integer(100), pages::text("+41 79 555 09 09"),
                                              pages::integer(1), pages::integer(1)})));
        }
        const auto before = testing::folderContents(backup());

        const ToolRun run = parse({"callHistory", "deviceInfo"}, std::chrono::seconds(30));

        if (testCase.manifest) {
            EXPECT_EQ(run.status, 3) << run.errors;
            EXPECT_NE(run.errors.find("ileapp: the backup cannot be read: " + refusal), std::string::npos)
                << run.errors.substr(0, 2000);
            EXPECT_TRUE(reportFiles().empty());
        } else {
            EXPECT_EQ(run.status, 1) << run.errors;
            EXPECT_NE(run.errors.find("callHistory: HomeDomain/Library/CallHistory/calls.sqlite: " + refusal),
                      std::string::npos) << run.errors.substr(0, 2000);
            EXPECT_NE(run.output.find("callHistory: 2 rows from 1 files\ncallHistory: 1 files skipped\n"
                                      "[1/2] callHistory failed.\n"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("[2/2] deviceInfo completed.\n"), std::string::npos) << run.output;
            EXPECT_EQ(rowsOf(readFile(reports() / "callHistory.tsv"), "HomeDomain/Library/CallHistory/calls.sqlite"),
                      (std::vector<std::string>{"2023-11-14 22:13:20\t+41 79 555 01 01\t65\tIncoming",
                                                "2023-11-14 23:13:20\t+41 79 555 02 02\t0\tOutgoing"}));
            EXPECT_FALSE(readFile(reports() / "deviceInfo.tsv").empty());
        }
        EXPECT_EQ(testing::folderContents(backup()), before);
        EXPECT_LT(run.peakKilobytes, 256 * 1024) << "KiB at the peak";
    }
}

// A cell of the report is UTF-8 strictly: the bytes of an encoded surrogate,
// an overlong form or a number past U+10FFFF, which the report took as they
// were, are each shown as '?', and well-formed characters of two to four
// bytes as they are.
TEST_F(IleappTest, ReportCellsHoldOnlyWellFormedUtf8)
{
    testing::writeSampleBackup(backup());
    executeOn(backup() / "Manifest.db",
              "INSERT INTO Files VALUES ('c0c0', 'HomeDomain', 'Library/CallHistory/calls.sqlite', 1)");
    fs::create_directories(backup() / "c0");
    struct Cell {
        const char* name;
        const char* bytes; // hexadecimal
        std::string shown;
    };
    const std::vector<Cell> cells{
        {"an encoded surrogate", "61EDA08062", "a???b"},
        {"an overlong slash", "C0AF", "??"},
        {"past U+10FFFF", "F4908080", "????"},
        {"a lone continuation byte", "80", "?"},
        {"a sequence cut short", "E282", "??"},
        {"two to four bytes", "C3A9E282ACF09F9880", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    };
    std::string inserts = "CREATE TABLE calls (date INTEGER, number TEXT, duration INTEGER, incoming INTEGER);";
    for (std::size_t index = 0; index < cells.size(); ++index)
        inserts += "INSERT INTO calls VALUES (" + std::to_string(1700000000 + index) + ", CAST(X'"
            + cells[index].bytes + "' AS TEXT), " + std::to_string(index) + ", 1);";
    executeOn(backup() / "c0" / "c0c0", inserts);

    const ToolRun run = parse({"callHistory"});

    EXPECT_EQ(run.status, 0) << run.errors;
    const std::vector<std::string> rows =
        rowsOf(readFile(reports() / "callHistory.tsv"), "HomeDomain/Library/CallHistory/calls.sqlite");
    for (std::size_t index = 0; index < cells.size(); ++index) {
        SCOPED_TRACE(cells[index].name);
        const std::string row = "2023-11-14 22:13:" + std::to_string(20 + index) + "\t" + cells[index].shown + "\t"
            + std::to_string(index) + "\tIncoming";
        EXPECT_NE(std::find(rows.begin(), rows.end(), row), rows.end()) << ::testing::PrintToString(rows);
    }
}

// Waits until a run has made its private copy of the manifest in `temporary`;
// false when it has made none within a minute.
bool waitForManifestCopy(const fs::path& temporary)
{
    const auto copied = [&] {
        std::error_code ignored;
        for (fs::recursive_directory_iterator entry(temporary, ignored), end; entry != end; entry.increment(ignored))
            if (entry->path().filename() == "Manifest.db")
                return true;
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!copied() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return copied();
}

// A backup's database of a sound file extended with a hole (a Manifest.db of
// 64 GiB, a call history's "-wal" of 64 GiB) cost its private copy every
// byte of its size: 30 s for 3 GiB, and a temporary folder filled to the
// brim. The copies keep the holes: each run reads no more than a few times
// the data the backup holds, and neither does the temporary folder, watched
// while the run goes on, ever take more (a run that exceeds it is stopped).
TEST_F(IleappTest, SparseDatabasesCostTheirCopiesOnlyTheDataTheyHold)
{
    constexpr std::uintmax_t apparentSize = std::uintmax_t{64} << 30;
    struct Case {
        const char* name;
        std::function<void()> store;
        std::string rows; // of the call history, in the run's output
    };
    const std::vector<Case> cases = {
        {"a manifest of 64 GiB",
         [&] {
             testing::writeSampleBackup(backup());
             fs::resize_file(backup() / "Manifest.db", apparentSize);
         },
         "callHistory: 2 rows from 1 files\n"},
        {"a call history whose WAL is 64 GiB",
         [&] {
             testing::writeManifest(backup(), storeCallHistory(backup(), root_ / "sparse" / "calls.sqlite",
                                                               testing::SourceState::walNotCheckpointed,
                                                               kCallsTable + insertCalls(1, "checkpointed"),
                                                               insertCalls(5, "in the WAL")));
             fs::resize_file(backup() / "ca" / "ca112", apparentSize); // its "-wal"
         },
         "callHistory: 6 rows from 1 files\n"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        fs::remove_all(backup());
        fs::remove_all(reports());
        testCase.store();
        const fs::path temporary = root_ / "temporary";
        fs::remove_all(temporary);
        fs::create_directories(temporary);
        const std::uintmax_t mostOnDisk = 4 * testing::bytesOnDisk(backup()) + (std::uintmax_t{1} << 20);
        const std::uintmax_t mostRead = mostOnDisk;
        const auto started = startParsing({"callHistory"}, {{"TMPDIR", temporary.string()}});
        std::atomic<std::uintmax_t> peak = 0;
        // Stopped and joined however the run ends, a failure that throws too.
        std::jthread watcher([&](const std::stop_token& stop) {
            while (!stop.stop_requested()) {
                peak = std::max<std::uintmax_t>(peak, testing::bytesOnDisk(temporary));
                if (peak > mostOnDisk) {
                    kill(started.pid, SIGKILL); // before it fills the disk
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });

        const ToolRun run = finishTool(started, std::chrono::seconds(60));

        watcher.request_stop();
        watcher.join();
        EXPECT_LE(peak, mostOnDisk) << "bytes on disk in the temporary folder";
        EXPECT_EQ(run.status, 0) << run.errors.substr(0, 2000);
        EXPECT_NE(run.output.find(testCase.rows + "[1/1] callHistory completed.\n"), std::string::npos) << run.output;
        EXPECT_LE(run.bytesRead, mostRead) << "bytes read";
    }
}

// Stopped during a run (SIGTERM, which IleapService's terminate sends, SIGINT,
// a closed terminal's SIGHUP, SIGQUIT, SIGPIPE when the reader of its output
// goes away, or any other signal that would end it: an alarm, a user signal,
// a limit's), the parser removes its private copies of the backup from the
// temporary folder and still ends by that signal.
TEST_F(IleappTest, AStoppedRunLeavesNoCopyOfTheBackup)
{
    // The messages of many refused rows fill the pipe of its errors, which is
    // left unread until the run is stopped: the run waits with its copy of
    // the manifest in place.
    std::vector<testing::ManifestRow> rows;
    for (int row = 0; row < 5000; ++row)
        rows.push_back({"not-hexadecimal-" + std::to_string(row), "HomeDomain", "Library/CallHistory/calls.sqlite"});
    testing::writeManifest(backup(), rows);
    // SIGQUIT leaves no core file behind.
    const std::vector<std::string> withoutCoreFile{"/usr/bin/prlimit", "--core=0", "--"};
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ, SIGXCPU,
                             SIGVTALRM, SIGRTMIN}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path temporary = root_ / ("temporary-" + std::to_string(signal));
        fs::create_directories(temporary);
        platform::ChildProcess::Started started =
            startParsing({"callHistory"}, {{"TMPDIR", temporary}}, withoutCoreFile);
        EXPECT_TRUE(waitForManifestCopy(temporary)) << "the run made no copy of the manifest";

        if (signal == SIGPIPE) {
            // The reader of its output goes away: the run's next line, once
            // its errors are read, meets a closed pipe.
            ::close(started.outputDescriptor);
            started.outputDescriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        } else {
            ::kill(started.pid, SIGSTOP);
            ::kill(started.pid, signal);
            ::kill(started.pid, SIGCONT);
        }
        const ToolRun run = finishTool(started);

        EXPECT_EQ(run.status, 128 + signal);
        EXPECT_EQ(testing::folderContents(temporary), (std::map<std::string, std::string>{}));
    }
}

// A write past the file-size limit sends SIGXFSZ to the writing thread alone:
// the copy of the manifest that meets the limit goes with the others, and the
// parser still ends by that signal.
TEST_F(IleappTest, AFileSizeLimitReachedWhileCopyingLeavesNoCopyOfTheBackup)
{
    std::vector<testing::ManifestRow> rows;
    for (int row = 0; row < 5000; ++row)
        rows.push_back({"not-hexadecimal-" + std::to_string(row), "HomeDomain", "Library/CallHistory/calls.sqlite"});
    testing::writeManifest(backup(), rows);
    ASSERT_GT(fs::file_size(backup() / "Manifest.db"), 100U * 512U);
    const fs::path temporary = root_ / "temporary";
    fs::create_directories(temporary);

    // Room for 100 blocks of 512 bytes, and no core file.
    const ToolRun run = finishTool(startParsing({"callHistory"}, {{"TMPDIR", temporary}},
                                                {"/bin/sh", "-c", "ulimit -f 100 && ulimit -c 0 && exec \"$@\"", "sh"}));

    EXPECT_EQ(run.status, 128 + SIGXFSZ) << run.errors;
    EXPECT_EQ(testing::folderContents(temporary), (std::map<std::string, std::string>{}));
}

// The folders below `temporary` that hold a whole copy of the manifest, of `size` bytes.
std::set<fs::path> manifestCopyFolders(const fs::path& temporary, std::uintmax_t size)
{
    std::set<fs::path> folders;
    std::error_code ignored;
    for (fs::recursive_directory_iterator entry(temporary, ignored), end; entry != end; entry.increment(ignored))
        if (entry->path().filename() == "Manifest.db" && entry->file_size(ignored) == size)
            folders.insert(entry->path().parent_path());
    return folders;
}

// Waits until a folder below `temporary` that is not among `known` holds a
// whole copy of the manifest, of `size` bytes; that folder, or nothing within a minute.
std::optional<fs::path> waitForNewManifestCopy(const fs::path& temporary, std::uintmax_t size,
                                               const std::set<fs::path>& known)
{
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(std::chrono::milliseconds(10)))
        for (const fs::path& folder : manifestCopyFolders(temporary, size))
            if (!known.contains(folder))
                return folder;
    return std::nullopt;
}

// A run ended by SIGKILL cannot remove its copies: the next run removes them
// and names them, while the copies of a run still going on, which it holds
// locked, are left alone.
TEST_F(IleappTest, TheNextRunRemovesAKilledRunsCopiesAndLeavesARunningOnesAlone)
{
    // As above, the full pipe of its errors holds a run with its copy in place.
    std::vector<testing::ManifestRow> rows;
    for (int row = 0; row < 5000; ++row)
        rows.push_back({"not-hexadecimal-" + std::to_string(row), "HomeDomain", "Library/CallHistory/calls.sqlite"});
    testing::writeManifest(backup(), rows);
    const std::uintmax_t manifestSize = fs::file_size(backup() / "Manifest.db");
    const fs::path temporary = root_ / "temporary";
    fs::create_directories(temporary);
    const std::map<std::string, std::string> environment{{"TMPDIR", temporary}};

    // The running parser first: a run removes the leftovers it finds as it starts.
    const platform::ChildProcess::Started running = startParsing({"callHistory"}, environment);
    const std::optional<fs::path> runningCopy = waitForNewManifestCopy(temporary, manifestSize, {});
    if (!runningCopy)
        finishTool(running);
    ASSERT_TRUE(runningCopy) << "the running parser made no copy of the manifest";

    const platform::ChildProcess::Started killed = startParsing({"callHistory"}, environment);
    const std::optional<fs::path> leftover = waitForNewManifestCopy(temporary, manifestSize, {*runningCopy});
    ::kill(killed.pid, SIGKILL);
    finishTool(killed);
    ASSERT_TRUE(leftover) << "the killed parser made no copy of the manifest";
    const auto runningCopyBefore = testing::folderContents(*runningCopy);

    const ToolRun next = finishTool(startParsing({"callHistory"}, environment));
    const auto runningCopyAfter = testing::folderContents(*runningCopy);
    const ToolRun finished = finishTool(running);

    EXPECT_NE(next.errors.find("ileapp: removed " + leftover->string() + ", left by a run that was stopped\n"),
              std::string::npos)
        << next.errors.substr(0, 2000);
    EXPECT_EQ(next.errors.find(runningCopy->string()), std::string::npos);
    EXPECT_EQ(runningCopyAfter, runningCopyBefore) << "the running parser's copy was touched";
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(testing::folderContents(temporary), (std::map<std::string, std::string>{}));
}

// With the temporary folder on a FAT disk, which keeps no modes and no
// owners, the private copy of a database could not be given its mode
// ("Function not implemented"): no backup was read. And the copies' folder
// that a stopped run left was told from a user's own by its mode alone, which
// that disk does not keep: it stayed for good. The backup is read; the folder
// left by a run that ended without removing it is removed and named; a
// user's own folder of that name is left as it was, and named.
TEST_F(IleappTest, WithItsTemporaryFolderOnFatARunReadsTheBackupAndRemovesAStoppedRunsCopies)
{
    testing::writeSampleBackup(backup());
    const testing::FatMount fat(root_.path());
    if (!fat.mounted())
        GTEST_SKIP() << fat.why();
    const fs::path temporary = fat.path() / "temporary";
    const fs::path usersOwn = temporary / "quarn-evidence-abc123";
    writeFile(usersOwn / "notes.txt", "the examiner's notes");
    const fs::path leftover = testing::leaveStoppedRunFolder(temporary, "quarn-evidence-");
    const auto usersOwnBefore = testing::folderContents(usersOwn);

    const ToolRun run = finishTool(startParsing({"callHistory"}, {{"TMPDIR", temporary.string()}}));

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.output.find("callHistory: 2 rows from 1 files\n"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("ileapp: removed " + leftover.string() + ", left by a run that was stopped\n"),
              std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find("ileapp: left " + usersOwn.string()
                              + " in place: it is not certainly a folder that a stopped run left\n"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(testing::folderContents(usersOwn), usersOwnBefore);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(temporary))
        left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{usersOwn}) << "a copy or a folder of a run was left";
}

// Whose folder a planted leftover is: another user's, or the parser's own
// user's (a second process of that user).
enum class PlantedBy { anotherUser, theSameUser };

void PrintTo(PlantedBy plantedBy, std::ostream* stream)
{
    *stream << (plantedBy == PlantedBy::anotherUser ? "another user" : "the same user");
}

// The user that plays the other local user when the tests run as root.
constexpr uid_t kOtherUser = 65534;

// A process that plants a folder of the copies' name and shape in a shared
// temporary folder, "quarn-evidence-EVIL01" with a folder "d" of 20 000
// names, the victim's among them, and swaps "d" for a link to the victim
// folder when asked: as uid 65534 when `otherUser`, else as the test's own
// user. Ended and reaped when the object goes.
class PlantedLeftover {
public:
    PlantedLeftover(const fs::path& shared, const fs::path& victim, const std::vector<std::string>& victimNames,
                    bool otherUser)
        : folder_(shared / "quarn-evidence-EVIL01")
    {
        std::vector<std::string> names = victimNames;
        for (int index = 0; names.size() < 20'000; ++index)
            names.push_back("n" + std::to_string(index));
        int channel[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0)
            throw std::system_error(errno, std::generic_category(), "socketpair");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(channel[0]);
            plantAndSwap(channel[1], shared.c_str(), victim.c_str(), names, otherUser);
        }
        ::close(channel[1]);
        channel_ = channel[0];
        if (pid_ < 0 || readReport() != 'r')
            throw std::runtime_error("the leftover could not be planted");
    }
    ~PlantedLeftover()
    {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ::close(channel_);
    }
    PlantedLeftover(const PlantedLeftover&) = delete;
    PlantedLeftover& operator=(const PlantedLeftover&) = delete;

    const fs::path& folder() const { return folder_; }

    // Swaps "d" for the link; whether it was swapped.
    bool swapForTheLink() { return ::send(channel_, "s", 1, MSG_NOSIGNAL) == 1 && readReport() == 's'; }

private:
    char readReport() const
    {
        char code = 0;
        return ::read(channel_, &code, 1) == 1 ? code : 0;
    }

    // In the forked child: system calls alone. Says on `channel` that the
    // folder is planted ('r'), then swaps it when asked and says so ('s').
    [[noreturn]] static void plantAndSwap(int channel, const char* shared, const char* victim,
                                          const std::vector<std::string>& names, bool otherUser)
    {
        if (otherUser
            && (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0
                || ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0))
            ::_exit(1);
        ::umask(0);
        const int parent = ::open(shared, O_RDONLY | O_DIRECTORY);
        if (parent < 0 || ::mkdirat(parent, "quarn-evidence-EVIL01", 01700) != 0)
            ::_exit(1);
        const int folder = ::openat(parent, "quarn-evidence-EVIL01", O_RDONLY | O_DIRECTORY);
        if (folder < 0 || ::mkdirat(folder, "d", 0755) != 0)
            ::_exit(1);
        const int planted = ::openat(folder, "d", O_RDONLY | O_DIRECTORY);
        if (planted < 0)
            ::_exit(1);
        for (const std::string& name : names) {
            const int file = ::openat(planted, name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (file < 0)
                ::_exit(1);
            ::close(file);
        }
        char asked = 0;
        if (::write(channel, "r", 1) != 1 || ::read(channel, &asked, 1) != 1
            || ::renameat(folder, "d", folder, "kept") != 0 || ::symlinkat(victim, folder, "d") != 0)
            ::_exit(1);
        static_cast<void>(::write(channel, "s", 1));
        ::_exit(0);
    }

    fs::path folder_;
    pid_t pid_ = -1;
    int channel_ = -1; // to the planting process
};

class IleappLeftoverTest : public IleappBesideAnotherAccountTest, public ::testing::WithParamInterface<PlantedBy> {};

// What lies below `folder`, each entry's path relative to it with its kind,
// mode and owner, without opening a file: the planted files are empty.
std::set<std::string> entriesBelow(const fs::path& folder)
{
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0)
            throw std::system_error(errno, std::generic_category(), entry.path().string());
        entries.insert(entry.path().lexically_relative(folder).string() + " " + std::to_string(status.st_mode) + " "
                       + std::to_string(status.st_uid) + " " + std::to_string(status.st_size));
    }
    return entries;
}

// In a shared temporary folder (mode 1777) a folder of the copies' name, with
// 20 000 names in its folder "d", has "d" swapped for a link to a victim
// folder right after the first removal in it (the parser stops itself there
// until the swap is done). Another user's folder is no
// leftover of the parser's and is left as it was, unopened; one of the
// parser's own user's is removed a folder at a time through descriptors, so
// the link is removed itself. The victim keeps every byte either way.
TEST_P(IleappLeftoverTest, APlantedLeftoverSwappedForALinkLeadsNoRemovalOutsideIt)
{
    const bool asRoot = ::geteuid() == 0;
    if (GetParam() == PlantedBy::anotherUser && !asRoot)
        GTEST_SKIP() << "another user is played only when the tests run as root";
    // As root, the parser runs as uid 65534 beside a folder of the same user's.
    const RunBy parser = asRoot && GetParam() == PlantedBy::theSameUser ? RunBy::anotherAccount : RunBy::theTests;
    testing::writeSampleBackup(backup());
    const fs::path shared = root_ / "shared";
    const fs::path victim = root_ / "victim";
    std::vector<std::string> victimNames{"sub"};
    for (int index = 0; index < 100; ++index)
        victimNames.push_back("f" + std::to_string(index));
    for (const std::string& name : victimNames)
        writeFile(name == "sub" ? victim / name / "inside" : victim / name, "the victim's " + name);
    fs::create_directories(shared);
    fs::create_directories(reports());
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(victim, fs::perms::owner_all);
    if (asRoot) {
        fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::permissions(reports(), fs::perms::all);
    }
    if (parser == RunBy::anotherAccount) {
        for (const auto& entry : fs::recursive_directory_iterator(victim))
            ASSERT_EQ(::lchown(entry.path().c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(::lchown(victim.c_str(), kOtherUser, kOtherUser), 0);
    }
    const auto victimBefore = testing::folderContents(victim);
    PlantedLeftover planted(shared, victim, victimNames, asRoot);
    const std::set<std::string> plantedBefore = entriesBelow(planted.folder());

    std::map<std::string, std::string> environment = testing::stopAfterFirstRemovalIn(planted.folder() / "d");
    environment.emplace("TMPDIR", shared);
    const platform::ChildProcess::Started started = startParsing({}, environment, {}, parser);
    // Read from the start, so that a parser that never stops there ends.
    std::future<ToolRun> finished = std::async(std::launch::async, [&] { return finishTool(started); });
    const bool stoppedAtARemoval = testing::waitUntilStopped(started.pid);
    const bool swapped = stoppedAtARemoval && planted.swapForTheLink();
    if (stoppedAtARemoval)
        ::kill(started.pid, SIGCONT);
    const ToolRun run = finished.get();

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(testing::folderContents(victim), victimBefore) << "the removal reached the victim through the link";
    if (GetParam() == PlantedBy::anotherUser) {
        EXPECT_EQ(entriesBelow(planted.folder()), plantedBefore) << run.errors;
        EXPECT_EQ(run.errors.find(planted.folder().string()), std::string::npos) << run.errors;
    } else {
        EXPECT_TRUE(stoppedAtARemoval) << "no removal started in the planted folder";
        EXPECT_TRUE(swapped) << "the planted folder was not swapped for the link";
    }
}

INSTANTIATE_TEST_SUITE_P(PlantedBy, IleappLeftoverTest,
                         ::testing::Values(PlantedBy::anotherUser, PlantedBy::theSameUser),
                         [](const ::testing::TestParamInfo<PlantedBy>& info) {
                             return info.param == PlantedBy::anotherUser ? "AnotherUser" : "TheSameUser";
                         });

// A signal that the caller ignores stays ignored (a background job of a
// shell that is not interactive ignores SIGINT, nohup ignores SIGHUP): sent
// both in the middle of its run, the parser finishes the run.
TEST_F(IleappTest, SignalsTheCallerIgnoresLeaveTheRunGoingOn)
{
    // Each date beyond what a clock holds is named on standard error, which is
    // left unread until the signals are sent: the run waits in its middle.
    constexpr int farDates = 2000;
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
    for (int key = 0; key < farDates; ++key)
        xml += "<key>Far" + std::to_string(key) + "</key><date>4001-01-01T00:00:00Z</date>";
    xml += "</dict></plist>";
    testing::writeManifest(backup(), {{"b1b1", "AppDomain-com.example.far", "Library/Preferences/far.plist"}});
    testing::storeBackupFile(backup(), "b1b1", xml);
    const fs::path temporary = root_ / "temporary";
    fs::create_directories(temporary);
    const platform::ChildProcess::Started started = startParsing(
        {"appPreferences"}, {{"TMPDIR", temporary}}, {"/bin/sh", "-c", "trap '' INT HUP && exec \"$@\"", "sh"});
    EXPECT_TRUE(waitForManifestCopy(temporary)) << "the run made no copy of the manifest";

    ::kill(started.pid, SIGINT);
    ::kill(started.pid, SIGHUP);
    const ToolRun run = finishTool(started);

    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("appPreferences: " + std::to_string(farDates) + " rows from 1 files\n"
                              "[1/1] appPreferences completed.\n"), std::string::npos) << run.output;
    const std::string report = readFile(reports() / "appPreferences.tsv");
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), farDates + 1);
    EXPECT_NE(report.find("Far" + std::to_string(farDates - 1)
                          + "\t\tAppDomain-com.example.far/Library/Preferences/far.plist\n"), std::string::npos);
    EXPECT_EQ(testing::folderContents(temporary), (std::map<std::string, std::string>{}));
}

// Lists nested far deeper than any real one: libplist would recurse once per
// level (a stack overflow for the binary one) and a copy of every level's
// subtree would take memory growing with the square of the depth. Each fails
// as its own file; a list nested within the limit with a large text at the
// bottom is reported whole in little memory.
TEST_F(IleappTest, HostileListsFailAloneWithoutExhaustingTheMachine)
{
    constexpr std::size_t hostileDepth = 100'000;
    std::vector<testing::BinaryObject> objects{{testing::BinaryObject::Kind::dictionary, {1, 2}, {}},
                                               {testing::BinaryObject::Kind::string, {}, "Deep"}};
    for (std::size_t level = 0; level < hostileDepth; ++level)
        objects.push_back({testing::BinaryObject::Kind::array, {static_cast<std::uint32_t>(objects.size() + 1)}, {}});
    objects.back().references.clear();
    const std::string xmlHead = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Deep</key>)";
    std::string hostileXml = xmlHead;
    for (std::size_t level = 0; level < hostileDepth; ++level)
        hostileXml += "<array>";
    for (std::size_t level = 0; level < hostileDepth; ++level)
        hostileXml += "</array>";
    hostileXml += "</dict></plist>";
    constexpr std::size_t allowedDepth = 500;
    const std::string text(2 * 1024 * 1024, 'x');
    std::string deepXml = xmlHead;
    for (std::size_t level = 0; level < allowedDepth; ++level)
        deepXml += "<array>";
    deepXml += "<string>" + text + "</string>";
    for (std::size_t level = 0; level < allowedDepth; ++level)
        deepXml += "</array>";
    deepXml += "</dict></plist>";
    testing::writeManifest(backup(), {{"b1b1", "AppDomain-com.example.binary", "Library/Preferences/b.plist"},
                                      {"b2b2", "AppDomain-com.example.xml", "Library/Preferences/x.plist"},
                                      {"b3b3", "AppDomain-com.example.maps", "Library/Preferences/m.plist"},
                                      {"b4b4", "AppDomain-com.example.deep", "Library/Preferences/d.plist"}});
    testing::storeBackupFile(backup(), "b1b1", testing::binaryPropertyList(objects));
    testing::storeBackupFile(backup(), "b2b2", hostileXml);
    testing::storeBackupFile(backup(), "b3b3", R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>LastRegion</key><string>Bern</string></dict></plist>)");
    testing::storeBackupFile(backup(), "b4b4", deepXml);

    const ToolRun run = parse({"appPreferences"});

    EXPECT_EQ(run.status, 1) << run.errors;
    for (const char* source : {"binary/Library/Preferences/b.plist", "xml/Library/Preferences/x.plist"})
        EXPECT_NE(run.errors.find(std::string("appPreferences: AppDomain-com.example.") + source
                                  + ": its arrays and dictionaries nest deeper than 512 levels\n"),
                  std::string::npos) << run.errors;
    EXPECT_NE(run.output.find("[1/1] appPreferences failed.\n"), std::string::npos) << run.output;
    const std::string report = readFile(reports() / "appPreferences.tsv");
    EXPECT_NE(report.find("LastRegion\tBern\tAppDomain-com.example.maps/Library/Preferences/m.plist\n"),
              std::string::npos);
    EXPECT_NE(report.find("Deep\t" + std::string(allowedDepth, '[') + '"' + text + '"' + std::string(allowedDepth, ']')
                          + "\tAppDomain-com.example.deep/Library/Preferences/d.plist\n"),
              std::string::npos);
    EXPECT_EQ(report.find("example.binary"), std::string::npos);
    EXPECT_LT(run.peakKilobytes, 512 * 1024) << "KiB at the peak";
}

// The sound list that the hostile lists of a backup sit beside, and its row.
const std::string kSoundList = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>LastRegion</key><string>Bern</string></dict></plist>)";
const std::string kSoundListRow = "LastRegion\tBern\tAppDomain-com.example.maps/Library/Preferences/m.plist\n";

// A list in the older text form is reported like the other forms, its
// number as the string the form holds; one nested too deep, one in UTF-16
// and a broken one are each named and skipped.
TEST_F(IleappTest, ListsInTheTextFormAreReportedOrRefusedAlone)
{
    std::string deep(513, '(');
    deep += std::string(513, ')');
    const std::vector<ApplicationList> lists{
        {"b0b0", "maps", kSoundList},
        {"c1c1", "text", "// preferences\n{ textKey = \"textValue\"; num = 12; list = (a, <00ff>); }"},
        {"c2c2", "deep", "{ Deep = " + deep + "; }"},
        {"c3c3", "wide", std::string("\xFF\xFE{\0 \0}\0", 8)},
        {"c4c4", "broken", "{ a = b }"},
    };
    const ToolRun run = parseApplicationLists(lists);

    EXPECT_EQ(run.status, 1) << run.errors;
    const std::string source = "AppDomain-com.example.text/Library/Preferences/m.plist";
    EXPECT_EQ(rowsOf(readFile(reports() / "appPreferences.tsv"), source),
              (std::vector<std::string>{"textKey\ttextValue", "num\t12", R"(list	["a","00ff"])"}));
    EXPECT_NE(readFile(reports() / "appPreferences.tsv").find(kSoundListRow), std::string::npos);
    for (const char* refusal :
         {"deep/Library/Preferences/m.plist: its arrays and dictionaries nest deeper than 512 levels\n",
          "wide/Library/Preferences/m.plist: its text is UTF-16 (little-endian); the text form is read in UTF-8 only\n",
          "broken/Library/Preferences/m.plist: not a property list of a dictionary\n"})
        EXPECT_NE(run.errors.find(std::string("appPreferences: AppDomain-com.example.") + refusal), std::string::npos)
            << refusal << run.errors;
    EXPECT_NE(run.output.find("appPreferences: 3 files skipped\n"), std::string::npos) << run.output;
}

// A list of markup alone (a declaration, a comment, a DOCTYPE, or a list cut
// after its DOCTYPE) was skipped with the reader's internal text ("a property
// list built before its top value ended"). Each is named as any file that is
// no list, alone; the sound list beside them gives its row.
TEST_F(IleappTest, ListsWithoutATopValueAreNamedAsNoListAlone)
{
    const std::vector<testing::ListWithoutTopValue> texts = testing::listsWithoutTopValue();
    std::vector<ApplicationList> lists{{"b0b0", "maps", kSoundList}};
    for (std::size_t index = 0; index < texts.size(); ++index)
        lists.push_back({"c" + std::to_string(index) + "c0", "markup" + std::to_string(index), texts[index].bytes});

    const ToolRun run = parseApplicationLists(lists);

    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(readFile(reports() / "appPreferences.tsv").find(kSoundListRow), std::string::npos);
    for (std::size_t index = 0; index < texts.size(); ++index)
        EXPECT_NE(run.errors.find("appPreferences: AppDomain-com.example.markup" + std::to_string(index)
                                  + "/Library/Preferences/m.plist: not a property list of a dictionary\n"),
                  std::string::npos) << texts[index].name << "\n" << run.errors;
    EXPECT_NE(run.output.find("appPreferences: 4 files skipped\n"), std::string::npos) << run.output;
}

// libstdc++'s hash of a text has a fixed seed, so keys that share its value
// can be made offline: a preferences list of them, in XML or in binary with
// a repeated key, took the reader a time growing with the square of its keys
// (minutes for a list of 1.7 MB). A run over such lists takes time linear in
// their keys, 16 384 about four times as long as 4 096, and reports every key.
TEST_F(IleappTest, KeysSharingAFixedSeedsHashAreReportedInLinearTime)
{
    constexpr std::uint32_t count = 16'384;
    // Made once, and the reports counted line by line: what this process
    // holds is part of the peak of a program it starts.
    const auto listsOf = [](const std::vector<std::string>& keys, std::uint32_t listed) {
        const auto keyOf = [&](std::uint32_t index) { return keys[index % listed]; };
        return std::vector<ApplicationList>{
            {"a0a0", "xml", testing::xmlDictionary(listed, keyOf)},
            {"b0b0", "binary", testing::binaryDictionary(listed + 1, keyOf)}}; // its first key again at its end
    };
    std::vector<ApplicationList> fewer;
    std::vector<ApplicationList> all;
    {
        const std::vector<std::string> keys = testing::keysOfOneStdHash(count);
        fewer = listsOf(keys, count / 4);
        all = listsOf(keys, count);
    }
    const auto [growth, run] = growthOfRuns([&](bool large) {
        fs::remove_all(backup());
        fs::remove_all(reports());
        return parseApplicationLists(large ? all : fewer);
    });
    EXPECT_LT(growth, mostGrowthOfLinearWork) << "times the processor time of a quarter of the keys";
    EXPECT_EQ(run.status, 0) << run.errors.substr(0, 2000);
    std::map<std::string, std::uint32_t> rows;
    std::ifstream report(reports() / "appPreferences.tsv");
    for (std::string line; std::getline(report, line);)
        ++rows[line.substr(line.rfind('\t') + 1)];
    for (const char* application : {"xml", "binary"})
        EXPECT_EQ(rows["AppDomain-com.example." + std::string(application) + "/Library/Preferences/m.plist"], count)
            << application;
}

// A list holding U+0000 in a key or a string aborted the whole run in
// libplist (or lost the rest of a binary ASCII string), and the rows of every
// other list with it. Each is named and skipped in every form; the sound list
// beside them gives its row.
TEST_F(IleappTest, ListsHoldingUPlus0000AreRefusedAloneInEveryForm)
{
    using testing::BinaryObject;
    const std::string nul(1, '\0');
    const BinaryObject one = testing::integerObject(1, 1);
    const std::vector<ApplicationList> lists{
        {"b0b0", "maps", kSoundList},
        {"c1c1", "utf16key",
         testing::binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2}, {}},
                                      {BinaryObject::Kind::utf16String, {}, std::string("\0\xE9\0\0", 4)},
                                      one})},
        {"c2c2", "asciivalue",
         testing::binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2}, {}},
                                      {BinaryObject::Kind::string, {}, "k"},
                                      {BinaryObject::Kind::string, {}, "a" + nul + "b"}})},
        {"c3c3", "xmlvalue",
         R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>k</key><string>a)" + nul
             + "b</string></dict></plist>"},
        {"c4c4", "textescape", "{ k = \"a\\" + nul + "b\"; }"},
    };
    const ToolRun run = parseApplicationLists(lists);

    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(readFile(reports() / "appPreferences.tsv"), "Key\tValue\tSource\n" + kSoundListRow);
    for (const char* application : {"utf16key", "asciivalue", "xmlvalue", "textescape"})
        EXPECT_NE(run.errors.find(std::string("appPreferences: AppDomain-com.example.") + application
                                  + "/Library/Preferences/m.plist: one of its strings or keys holds the character "
                                    "U+0000, which this reader's strings cannot hold\n"),
                  std::string::npos) << application << "\n" << run.errors;
    EXPECT_NE(run.output.find("appPreferences: 4 files skipped\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("[1/1] appPreferences failed.\n"), std::string::npos) << run.output;
}

// libplist wrote half a UTF-16 pair as another character or dropped it, and
// took bytes of no UTF-8 as they were: the report held "xy\U0001F600z" for
// halves apart, one row for two keys, or invalid UTF-8, each as success.
// Each such list is named and skipped in every form, the pair given as two
// XML references reads as its one character, and the sound list gives its row.
TEST_F(IleappTest, ListsHoldingHalfAUtf16PairOrBytesOfNoTextAreRefusedAlone)
{
    using testing::BinaryObject;
    const auto utf16 = [](std::initializer_list<std::uint16_t> units) {
        std::string text;
        for (const std::uint16_t unit : units)
            text += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
        return BinaryObject{BinaryObject::Kind::utf16String, {}, text};
    };
    const auto xmlList = [](const std::string& value) {
        return R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>k</key><string>)" + value
            + "</string></dict></plist>";
    };
    const BinaryObject key{BinaryObject::Kind::string, {}, "k"};
    const std::vector<ApplicationList> lists{
        {"b0b0", "maps", kSoundList},
        {"b1b1", "pair", xmlList("&#xD83D;&#xDE00;")},
        {"c1c1", "binarykeys",
         testing::binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2, 3, 3}, {}}, utf16({0xD800}),
                                      utf16({0xDC00}), testing::integerObject(1, 1)})},
        {"c2c2", "binaryvalue",
         testing::binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2}, {}}, key,
                                      utf16({'x', 0xD83D, 'y', 0xDE00, 'z'})})},
        {"c3c3", "xmlreference", xmlList("a&#xD800;b")},
        {"c4c4", "xmlbytes", xmlList("a\xED\xA0\x80" "b")},
        {"c5c5", "asciibyte",
         testing::binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2}, {}}, key,
                                      {BinaryObject::Kind::string, {}, "a\xFF" "b"}})},
    };
    const ToolRun run = parseApplicationLists(lists);

    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_EQ(readFile(reports() / "appPreferences.tsv"),
              "Key\tValue\tSource\n" + kSoundListRow
                  + "k\t\xF0\x9F\x98\x80\tAppDomain-com.example.pair/Library/Preferences/m.plist\n");
    const std::string halfPair = "one of its strings or keys holds half a UTF-16 pair without the other half\n";
    const std::vector<std::pair<std::string, std::string>> refusals{
        {"binarykeys", halfPair},
        {"binaryvalue", halfPair},
        {"xmlreference", halfPair},
        {"xmlbytes", "one of its strings or keys is not UTF-8\n"},
        {"asciibyte", "one of its ASCII strings or keys holds a byte above 0x7F, which is no ASCII\n"},
    };
    for (const auto& [application, refusal] : refusals)
        EXPECT_NE(run.errors.find("appPreferences: AppDomain-com.example." + application
                                  + "/Library/Preferences/m.plist: " + refusal),
                  std::string::npos) << application << "\n" << run.errors;
    EXPECT_NE(run.output.find("appPreferences: 5 files skipped\n"), std::string::npos) << run.output;
}

// libplist ends a DOCTYPE's internal subset at its first "]>", where a count
// of brackets went on to the comment after the list: arrays nested past the
// limit reached the report, whose walk (or libplist's own free) overflowed
// the stack and left neither a report nor the parser's copy of the manifest
// gone. Each such list is refused as its own file.
TEST_F(IleappTest, AListWhoseDoctypeHasAnInternalSubsetIsRefusedAlone)
{
    std::vector<testing::ManifestRow> rows{{"b0b0", "AppDomain-com.example.maps", "Library/Preferences/m.plist"}};
    testing::storeBackupFile(backup(), "b0b0", kSoundList);
    std::vector<std::string> sources;
    for (const std::size_t depth : {600, 100'000, 1'000'000}) {
        std::string xml = R"(<!DOCTYPE plist [ [ ]><plist version="1.0"><dict><key>Deep</key>)";
        for (std::size_t level = 0; level < depth; ++level)
            xml += "<array>";
        for (std::size_t level = 0; level < depth; ++level)
            xml += "</array>";
        xml += "</dict></plist><!-- ] -->";
        const std::string fileID = "d" + std::to_string(rows.size()) + "d0";
        rows.push_back({fileID, "AppDomain-com.example.deep" + std::to_string(depth), "Library/Preferences/d.plist"});
        sources.push_back(rows.back().domain + "/" + rows.back().relativePath);
        testing::storeBackupFile(backup(), fileID, xml);
    }
    testing::writeManifest(backup(), rows);
    const fs::path temporary = root_ / "temporary";
    fs::create_directories(temporary);

    const ToolRun run = finishTool(startParsing({"appPreferences"}, {{"TMPDIR", temporary}}));

    EXPECT_EQ(run.status, 1) << run.errors;
    for (const std::string& source : sources)
        EXPECT_NE(run.errors.find("appPreferences: " + source
                                  + ": its DOCTYPE has an internal subset, which no property list has\n"),
                  std::string::npos) << run.errors;
    EXPECT_NE(run.output.find("[1/1] appPreferences failed.\n"), std::string::npos) << run.output;
    EXPECT_EQ(readFile(reports() / "appPreferences.tsv"), "Key\tValue\tSource\n" + kSoundListRow);
    EXPECT_TRUE(fs::is_empty(temporary)) << "the copy of the manifest is left";
}

// One long flat array: libplist finds an element by its index by walking the
// array from its start, and builds a node for every reference to a shared
// object. A million distinct integers are reported whole within the minute
// (finishTool stops a run after it); 16 MiB of references to one `true`,
// which libplist would make 16 Mi nodes of, are refused within it in little
// memory.
TEST_F(IleappTest, LongFlatArraysAreReportedWholeOrRefusedInLittleMemory)
{
    using testing::BinaryObject;
    const std::string numbersSource = "AppDomain-com.example.numbers/Library/Preferences/n.plist";
    const std::string truesSource = "AppDomain-com.example.flags/Library/Preferences/f.plist";
    // Each list alone in its backup, so that the peak is the one list's.
    const auto parseAlone = [&](const std::string& source, const std::string& list) {
        fs::remove_all(backup());
        fs::remove_all(reports());
        const std::size_t slash = source.find('/');
        testing::writeManifest(backup(), {{"c1c1", source.substr(0, slash), source.substr(slash + 1)}});
        testing::storeBackupFile(backup(), "c1c1", list);
        // The sanitizer's quarantine of freed memory would count against the peak.
        const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
        return finishTool(startParsing(
            {"appPreferences"},
            {{"ASAN_OPTIONS", std::string(sanitizerOptions ? sanitizerOptions : "") + ":quarantine_size_mb=16"}}));
    };

    // First, while the test itself holds little: the peak of a program that
    // posix_spawn starts includes that of its parent until the exec.
    constexpr std::size_t sixteenMebibytes = 16 * 1024 * 1024;
    const std::string trues = testing::binaryPropertyList(
        {{BinaryObject::Kind::dictionary, {1, 2}, {}},
         {BinaryObject::Kind::string, {}, "Flags"},
         {BinaryObject::Kind::array, std::vector<std::uint32_t>(sixteenMebibytes - 128, 3), {}},
         {BinaryObject::Kind::trueValue, {}, {}}});
    ASSERT_LE(trues.size(), sixteenMebibytes) << "the largest list the parser reads";

    const ToolRun truesRun = parseAlone(truesSource, trues);

    EXPECT_EQ(truesRun.status, 1) << truesRun.errors;
    EXPECT_NE(truesRun.errors.find("appPreferences: " + truesSource + ": its objects refer to each other so often "
                                   "that it would hold more than 2097152 values\n"),
              std::string::npos) << truesRun.errors;
    EXPECT_LT(truesRun.peakKilobytes, 512 * 1024) << "KiB at the peak";

    constexpr std::uint32_t count = 1'000'000;
    std::vector<BinaryObject> numbers{{BinaryObject::Kind::dictionary, {1, 2}, {}},
                                      {BinaryObject::Kind::string, {}, "Numbers"},
                                      {BinaryObject::Kind::array, {}, {}}};
    numbers.reserve(count + numbers.size());
    numbers[2].references.reserve(count);
    std::string numbersRow = "Numbers\t[";
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::uint64_t number = index * 4099ULL; // distinct, in four bytes
        numbers[2].references.push_back(index + 3);
        numbers.push_back(testing::integerObject(number, 4));
        if (index > 0)
            numbersRow += ',';
        numbersRow += std::to_string(number);
    }
    numbersRow += "]\t" + numbersSource + "\n";

    const ToolRun numbersRun = parseAlone(numbersSource, testing::binaryPropertyList(numbers));

    EXPECT_EQ(numbersRun.status, 0) << numbersRun.errors;
    EXPECT_TRUE(readFile(reports() / "appPreferences.tsv") == "Key\tValue\tSource\n" + numbersRow)
        << "the million numbers are not reported whole";
}

// Each dictionary is walked once and read as libplist's XML reader reads it.
// A binary one of 100 000 keys is reported whole in time linear in its keys,
// at most about four times that of 25 000 (each key looked up again searched
// it from its start: the square, minutes for 200 000). A key that a binary
// dictionary repeats gives one row, in its first place with its last value,
// at the top and nested, as in the XML form; so does one key repeated
// 100 000 times.
TEST_F(IleappTest, EachKeyOfADictionaryGivesOneRowWithItsLastValue)
{
    using testing::BinaryObject;
    const std::string xmlSource = "AppDomain-com.example.xml/Library/Preferences/x.plist";
    const std::string binarySource = "AppDomain-com.example.binary/Library/Preferences/b.plist";
    const std::string repeatedSource = "AppDomain-com.example.repeated/Library/Preferences/r.plist";
    const std::string largeSource = "AppDomain-com.example.large/Library/Preferences/l.plist";
    const testing::RepeatedKeys lists;
    constexpr std::uint32_t repeats = 100'000;
    BinaryObject repeatedKey{BinaryObject::Kind::dictionary, std::vector<std::uint32_t>(repeats, 1), {}};
    repeatedKey.references.insert(repeatedKey.references.end(), repeats, 2);
    const std::string repeated = testing::binaryPropertyList(
        {repeatedKey, {BinaryObject::Kind::string, {}, "Key"}, {BinaryObject::Kind::string, {}, "value"}});
    // A dictionary of `keys` keys, and the rows it gives.
    const auto largeList = [](std::uint32_t keys, std::vector<std::string>* rows) {
        std::vector<BinaryObject> large{{BinaryObject::Kind::dictionary, {}, {}}};
        large.reserve(2 * keys + 1);
        for (std::uint32_t index = 0; index < keys; ++index) {
            large[0].references.push_back(1 + index);
            large.push_back({BinaryObject::Kind::string, {}, "Key" + std::to_string(index)});
            if (rows)
                rows->push_back("Key" + std::to_string(index) + "\t" + std::to_string(index * 7ULL));
        }
        for (std::uint32_t index = 0; index < keys; ++index) {
            large[0].references.push_back(1 + keys + index);
            large.push_back(testing::integerObject(index * 7ULL, 4));
        }
        return testing::binaryPropertyList(large);
    };
    constexpr std::uint32_t keys = 100'000;
    std::vector<std::string> largeRows;
    const std::string quarter = largeList(keys / 4, nullptr);
    const std::string whole = largeList(keys, &largeRows);
    testing::writeManifest(backup(), {{"b1b1", "AppDomain-com.example.xml", "Library/Preferences/x.plist"},
                                      {"b2b2", "AppDomain-com.example.binary", "Library/Preferences/b.plist"},
                                      {"b3b3", "AppDomain-com.example.repeated", "Library/Preferences/r.plist"},
                                      {"b4b4", "AppDomain-com.example.large", "Library/Preferences/l.plist"}});
    testing::storeBackupFile(backup(), "b1b1", lists.xml);
    testing::storeBackupFile(backup(), "b2b2", lists.binary);
    testing::storeBackupFile(backup(), "b3b3", repeated);

    const auto [growth, run] = growthOfRuns([&](bool large) {
        fs::remove_all(reports());
        testing::storeBackupFile(backup(), "b4b4", large ? whole : quarter);
        return parse({"appPreferences"});
    });

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_LT(growth, mostGrowthOfLinearWork) << "times the processor time of a quarter of the keys";
    const std::string report = readFile(reports() / "appPreferences.tsv");
    for (const std::string& source : {xmlSource, binarySource})
        EXPECT_EQ(rowsOf(report, source), (std::vector<std::string>{"a\t3", "b\t2", "Nested\t{\"a\":3}"})) << source;
    EXPECT_EQ(rowsOf(report, repeatedSource), std::vector<std::string>{"Key\tvalue"});
    EXPECT_TRUE(rowsOf(report, largeSource) == largeRows) << "the 100 000 keys are not reported whole, in order";
}

// A keyed archive links its objects by UIDs: each is reported with its number,
// as {"CF$UID": n}, the dictionary its XML form holds, at the top of a row and
// nested in a dictionary or an array, in both forms alike.
TEST_F(IleappTest, AKeyedArchivesUidsAreReportedWithTheirNumbers)
{
    const auto uid = [](int number) {
        return "<dict><key>CF$UID</key><integer>" + std::to_string(number) + "</integer></dict>";
    };
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                            "<key>$archiver</key><string>NSKeyedArchiver</string>"
                            "<key>$objects</key><array><string>$null</string><dict><key>$class</key>" + uid(3)
        + "<key>links</key><array>" + uid(1) + uid(2) + "</array></dict>"
        + "<dict><key>$classname</key><string>Note</string></dict></array>"
        + "<key>$top</key><dict><key>root</key>" + uid(1) + "</dict>"
        + "<key>$version</key><integer>100000</integer><key>Current</key>" + uid(2) + "</dict></plist>";
    using testing::BinaryObject;
    const auto text = [](const char* value) { return BinaryObject{BinaryObject::Kind::string, {}, value}; };
    const std::string binary = testing::binaryPropertyList({
        {BinaryObject::Kind::dictionary, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {}},
        text("$archiver"), text("$objects"), text("$top"), text("$version"), text("Current"), // 1-5
        text("NSKeyedArchiver"),                                                                 // 6
        {BinaryObject::Kind::array, {11, 12, 13}, {}},                                          // 7: $objects
        {BinaryObject::Kind::dictionary, {14, 15}, {}},                                         // 8: $top
        testing::integerObject(100000, 4),                                                      // 9
        testing::uidObject(2),                                                                  // 10
        text("$null"),                                                                          // 11
        {BinaryObject::Kind::dictionary, {16, 18, 17, 19}, {}},                                 // 12
        {BinaryObject::Kind::dictionary, {20, 21}, {}},                                         // 13
        text("root"), testing::uidObject(1), text("$class"), testing::uidObject(3),            // 14-17
        text("links"), {BinaryObject::Kind::array, {15, 10}, {}},                              // 18-19
        text("$classname"), text("Note"),                                                       // 20-21
    });

    const auto [run, report] = parseBothForms(xml, binary);

    EXPECT_EQ(run.status, 0) << run.errors;
    for (const char* form : kBothForms)
        EXPECT_EQ(rowsOf(report, form),
                  (std::vector<std::string>{
                      "$archiver\tNSKeyedArchiver",
                      R"($objects	["$null",{"$class":{"CF$UID":3},"links":[{"CF$UID":1},{"CF$UID":2}]},)"
                      R"({"$classname":"Note"}])",
                      R"($top	{"root":{"CF$UID":1}})", "$version\t100000", R"(Current	{"CF$UID":2})"}))
            << form;
}

// An array or dictionary is reported as JSON whose numbers, dates and data
// read as they do at the top of a row, in both forms.
TEST_F(IleappTest, NestedValuesReadAsTheyDoAtTheTopOfARow)
{
    const std::string values = "<key>Minus</key><integer>-1</integer><key>Size</key><integer>1099511627776</integer>"
                               "<key>When</key><date>2023-11-15T00:13:20Z</date><key>Blob</key><data>AP8=</data>"
                               "<key>Top</key><integer>9223372036854775808</integer>"
                               "<key>Max</key><integer>18446744073709551615</integer>"
                               "<key>Least</key><integer>-9223372036854775808</integer>";
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)" + values
        + "<key>Nested</key><dict>" + values + "<key>List</key><array><integer>-2</integer>"
        + "<date>1900-01-01T00:00:00Z</date></array></dict>"
        + "<key>Far</key><array><date>4001-01-01T00:00:00Z</date></array></dict></plist>";

    const auto [run, report] = parseBothForms(xml);

    for (const char* form : kBothForms) {
        SCOPED_TRACE(form);
        const std::string source = std::string("\t") + form + "\n";
        for (const char* row :
             {"Minus\t-1", "Size\t1099511627776", "When\t2023-11-15 00:13:20 UTC", "Blob\t00ff",
              "Top\t9223372036854775808", "Max\t18446744073709551615", "Least\t-9223372036854775808",
              R"(Nested	{"Blob":"00ff","Least":-9223372036854775808,"List":[-2,"1900-01-01 00:00:00 UTC"],)"
              R"("Max":18446744073709551615,"Minus":-1,"Size":1099511627776,"Top":9223372036854775808,)"
              R"("When":"2023-11-15 00:13:20 UTC"})",
              R"(Far	[""])"})
            EXPECT_NE(report.find(row + source), std::string::npos) << row << "\n" << report;
        EXPECT_NE(run.errors.find(std::string("appPreferences: ") + form
                                  + ": the date of Far lies outside the dates this tool can show"),
                  std::string::npos) << run.errors;
    }

    // A number no 64 bits hold, which libplist would clamp or wrap into
    // another one, is found in the list's own text or bytes: its file is refused.
    struct OutOfRange {
        const char* text;
        std::uint64_t high; // its two's complement in 16 bytes
        std::uint64_t low;
    };
    const std::vector<OutOfRange> numbers{{"18446744073709551616", 1, 0},
                                          {"99999999999999999999999", 0x152d, 0x02c7e14af67fffff},
                                          {"-9223372036854775809", ~std::uint64_t{0}, 0x7fffffffffffffff}};
    std::vector<testing::ManifestRow> rows{{"b0b0", "AppDomain-com.example.maps", "Library/Preferences/m.plist"}};
    std::vector<std::pair<std::string, std::string>> lists; // file identifier, bytes
    lists.emplace_back("b0b0", kSoundList);
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const std::string number = std::to_string(index);
        rows.push_back({"e" + number + "e0", "AppDomain-com.example.xml" + number, "Library/Preferences/x.plist"});
        lists.emplace_back(rows.back().fileID, R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                                                   "<key>Nested</key><array><integer>"
                                                   + std::string(numbers[index].text) + "</integer></array></dict></plist>");
        rows.push_back({"f" + number + "f0", "AppDomain-com.example.binary" + number, "Library/Preferences/b.plist"});
        using testing::BinaryObject;
        lists.emplace_back(rows.back().fileID,
                           testing::binaryPropertyList({{BinaryObject::Kind::dictionary, {1, 2}, {}},
                                                        {BinaryObject::Kind::string, {}, "Nested"},
                                                        {BinaryObject::Kind::array, {3}, {}},
                                                        testing::integerObject(numbers[index].low, 16,
                                                                               numbers[index].high)}));
    }
    fs::remove_all(backup());
    fs::remove_all(reports());
    testing::writeManifest(backup(), rows);
    for (const auto& [fileID, bytes] : lists)
        testing::storeBackupFile(backup(), fileID, bytes);

    const ToolRun refused = parse({"appPreferences"});

    EXPECT_EQ(refused.status, 1) << refused.errors;
    for (std::size_t index = 1; index < rows.size(); ++index)
        EXPECT_NE(refused.errors.find("appPreferences: " + rows[index].domain + "/" + rows[index].relativePath
                                      + ": it holds an integer below -9223372036854775808 or above "
                                        "18446744073709551615\n"),
                  std::string::npos) << rows[index].domain << "\n" << refused.errors;
    EXPECT_EQ(readFile(reports() / "appPreferences.tsv"), "Key\tValue\tSource\n" + kSoundListRow);
}

// A malformed date, integer or real, which libplist read as a plausible
// value (1970, 0, 12, 1.5, 8.0...) and the platform's reader refuses, has its
// file refused by name; an integer with a leading 0 is decimal, and NaN and
// the infinities, which JSON has no number for, read as the XML form writes
// them, at the top and nested, from the XML form and the binary one.
TEST_F(IleappTest, MalformedValuesAreRefusedAndTheRestShownAsThePlatformReadsThem)
{
    const std::string integer = "it holds an <integer> that is not an optional sign and decimal digits, or 0x and "
                                "hexadecimal digits";
    const std::string real = "it holds a <real> that is not a decimal number, nan or infinity";
    const std::string date = "it holds a <date> that is not a date of the form YYYY-MM-DDTHH:MM:SSZ";
    struct Case {
        const char* element;
        std::string refusal; // empty: read
        const char* top;
        const char* nested;
    };
    const std::vector<Case> cases{
        {"<date>garbage</date>", date, "", ""},
        {"<integer></integer>", integer, "", ""},
        {"<integer>12abc</integer>", integer, "", ""},
        {"<real>1.5abc</real>", real, "", ""},
        {"<real>0x1p3</real>", real, "", ""},
        {"<integer>010</integer>", "", "10", "[10]"},
        {"<real>nan</real>", "", "nan", R"(["nan"])"},
        {"<real>inf</real>", "", "+infinity", R"(["+infinity"])"},
        {"<real>+infinity</real>", "", "+infinity", R"(["+infinity"])"},
        {"<real>-inf</real>", "", "-infinity", R"(["-infinity"])"},
        {"<real>1e400</real>", "", "+infinity", R"(["+infinity"])"},
        {"<real>1.5</real>", "", "1.5", "[1.5]"},
        {"<date>2021-02-30T00:00:00Z</date>", "", "2021-03-02 00:00:00 UTC", R"(["2021-03-02 00:00:00 UTC"])"},
    };
    std::vector<testing::ManifestRow> rows;
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>Top</key>)"
            + std::string(cases[index].element) + "<key>Nested</key><array>" + cases[index].element
            + "</array></dict></plist>";
        const std::string number = std::to_string(index);
        rows.push_back({"a" + number + "a0", "AppDomain-com.example.xml" + number, "Library/Preferences/v.plist"});
        testing::storeBackupFile(backup(), rows.back().fileID, xml);
        if (cases[index].refusal.empty()) {
            rows.push_back(
                {"b" + number + "b0", "AppDomain-com.example.binary" + number, "Library/Preferences/v.plist"});
            testing::storeBackupFile(backup(), rows.back().fileID, PropertyListValue::parse(xml)->toBinary());
        }
    }
    testing::writeManifest(backup(), rows);

    const ToolRun run = parse({"appPreferences"});

    EXPECT_EQ(run.status, 1) << run.errors;
    const std::string report = readFile(reports() / "appPreferences.tsv");
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.element);
        const std::string number = std::to_string(index);
        if (!c.refusal.empty()) {
            const std::string source = "AppDomain-com.example.xml" + number + "/Library/Preferences/v.plist";
            EXPECT_NE(run.errors.find("appPreferences: " + source + ": " + c.refusal + "\n"), std::string::npos)
                << run.errors;
            EXPECT_EQ(report.find(source), std::string::npos) << report;
            continue;
        }
        for (const char* form : {"xml", "binary"}) {
            const std::string source = "\tAppDomain-com.example." + std::string(form) + number
                + "/Library/Preferences/v.plist\n";
            EXPECT_NE(report.find("Top\t" + std::string(c.top) + source), std::string::npos) << report;
            EXPECT_NE(report.find("Nested\t" + std::string(c.nested) + source), std::string::npos) << report;
        }
    }
}

TEST_F(IleappTest, ReportThatWouldReplaceALinkFailsItsPlugin)
{
    testing::writeSampleBackup(backup());
    fs::create_directories(reports());
    fs::create_symlink(outside() / "secret.txt", reports() / "callHistory.tsv");

    const ToolRun run = parse({"callHistory"});

    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.errors.find("exists and is not a regular file"), std::string::npos) << run.errors;
    EXPECT_EQ(readFile(outside() / "secret.txt"), "examiner's own file");
}

TEST_F(IleappTest, RefusesBadCommandLinesProfilesAndBackupsBeforeWritingAnything)
{
    testing::writeSampleBackup(backup());
    struct Case {
        std::vector<std::string> plugins;
        int status;
        std::string message;
    };
    for (const Case& c : std::vector<Case>{
             {{"../../outside/x"}, 2, "the profile names a plugin that the plugin folder does not hold"},
             {{"callHistory", "noSuchPlugin"}, 2, "the profile names a plugin that the plugin folder does not hold"},
             {{""}, 2, "the profile names a plugin that the plugin folder does not hold"}}) {
        const ToolRun run = parse(c.plugins);
        EXPECT_EQ(run.status, c.status) << c.plugins.front();
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    }
    EXPECT_TRUE(reportFiles().empty());

    writeFile(root_ / "other.ilprofile", R"({"format_version": 2, "leapp": "ileapp", "plugins": []})");
    EXPECT_EQ(runTool("ileapp", {"-t", "itunes", "-i", backup().string(), "-o", reports().string(), "-m",
                                 (root_ / "other.ilprofile").string()}).status, 2);
    EXPECT_EQ(runTool("ileapp", {"-t", "android", "-i", backup().string(), "-o", reports().string(), "-m",
                                 (root_ / "other.ilprofile").string()}).status, 2);
    EXPECT_EQ(runTool("ileapp", {"-t", "itunes", "-i", backup().string()}).status, 2);
    // A named pipe in the profile's place is refused at once, never waited on.
    const fs::path pipe = root_ / "pipe.ilprofile";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const ToolRun pipeProfile =
        runTool("ileapp", {"-t", "itunes", "-i", backup().string(), "-o", reports().string(), "-m", pipe.string()});
    EXPECT_EQ(pipeProfile.status, 2);
    EXPECT_NE(pipeProfile.errors.find("cannot read the profile " + pipe.string() + ": not a regular file"),
              std::string::npos)
        << pipeProfile.errors;

    fs::remove(backup() / "Manifest.db");
    const ToolRun withoutManifest = parse({"callHistory"});
    EXPECT_EQ(withoutManifest.status, 3);
    EXPECT_NE(withoutManifest.errors.find("Manifest.db not found at "), std::string::npos);
    EXPECT_TRUE(reportFiles().empty());
}

TEST_F(IleappTest, EmptySelectionParsesNothingAndSucceeds)
{
    testing::writeSampleBackup(backup());
    const ToolRun run = parse({});
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.output.find('['), std::string::npos) << run.output;
    EXPECT_TRUE(reportFiles().empty());
}

TEST(Dictpull, ListsTheSoundPluginsOfAFolderWithTheirDescriptiveMembers)
{
    testing::TemporaryDirectory root;
    writeFile(root / "plugins/calls.json", R"({
        "callHistory": {"name": "Call History", "category": "Calls", "paths": ["HomeDomain/calls.sqlite"],
                        "function": "sqlite_query", "query": "SELECT 1"},
        "bad-key": {"name": "Bad", "paths": ["A/b"], "function": "plist_entries"},
        "noFunction": {"name": "No function", "paths": ["A/b"]}
    })");
    writeFile(root / "plugins/broken.json", "{ not json");
    writeFile(root / "plugins/readme.txt", "not a plugin file");

    const ToolRun run = runTool("dictpull", {"-i", (root / "plugins").string(), "-o", (root / "support").string()});

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("broken.json: not a JSON object of plugins"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("plugin \"bad-key\" left out"), std::string::npos);
    EXPECT_NE(run.errors.find("plugin \"noFunction\" left out: it has no text \"function\""), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(readFile(root / "support/extracted_artifacts.json")),
              nlohmann::json::parse(R"({"calls.json": {"callHistory": {
                  "name": "Call History", "category": "Calls", "paths": ["HomeDomain/calls.sqlite"],
                  "function": "sqlite_query"}}})"));
    std::vector<std::string> support;
    for (const auto& entry : fs::directory_iterator(root / "support"))
        support.push_back(entry.path().filename().string());
    EXPECT_EQ(support, std::vector<std::string>{"extracted_artifacts.json"}) << "no temporary file is left";

    EXPECT_EQ(runTool("dictpull", {"-i", (root / "plugins").string()}).status, 2);
    EXPECT_EQ(runTool("dictpull", {"-i", (root / "missing").string(), "-o", (root / "support").string()}).status, 1);
}

// A plugin whose "notes" are arrays nested `levels` deep; in its file, the
// file's object is the first level and the plugin the second.
std::string pluginWithNotesNested(const std::string& key, std::size_t levels)
{
    return "{\"" + key + "\": {\"name\": \"N\", \"function\": \"plist_entries\", \"paths\": [\"A/b\"], \"notes\": "
        + std::string(levels, '[') + std::string(levels, ']') + "}}";
}

TEST(ParserPlugins, AreReadInTheFilesOrderEachKeyOnceAndNoDeeperThanTheBound)
{
    testing::TemporaryDirectory root;
    writeFile(root / "plugins/a.json", R"({
        "zeta": {"paths": ["A/z"], "name": "Z1", "function": "f"},
        "alpha": {"name": "A", "function": "f", "paths": ["A/a"]},
        "zeta": {"function": "f", "name": "Z2", "paths": ["A/y"]}})");
    writeFile(root / "plugins/b.json", pluginWithNotesNested("deepest", 510));
    writeFile(root / "plugins/c.json", pluginWithNotesNested("tooDeep", 511));
    writeFile(root / "plugins/d.json", pluginWithNotesNested("farTooDeep", 20'000));

    std::ostringstream problems;
    const std::vector<ileapp::ParserPlugin> plugins = ileapp::readPluginFolder(root / "plugins", problems);

    std::vector<std::string> read;
    for (const ileapp::ParserPlugin& plugin : plugins)
        read.push_back(plugin.fileName + " " + plugin.key);
    EXPECT_EQ(read, (std::vector<std::string>{"a.json zeta", "a.json alpha", "b.json deepest"}));
    ASSERT_EQ(plugins.size(), 3u);
    EXPECT_EQ(plugins[0].definition.dump(), R"({"function":"f","name":"Z2","paths":["A/y"]})")
        << "a repeated key keeps its first place and takes its last value, members in their order";
    EXPECT_EQ(problems.str(), "c.json: left out: its arrays and objects nest deeper than 512 levels\n"
                              "d.json: left out: its arrays and objects nest deeper than 512 levels\n");
}

// What stands in a plugin file's place and cannot be read, a named pipe (which
// a blocking open would wait on for ever) or a link, is named and left out,
// and the folder's other plugins are still read.
TEST(ParserPlugins, AFileThatIsNoRegularFileIsNamedAndLeftOut)
{
    testing::TemporaryDirectory root;
    writeFile(root / "plugins/a.json", R"({"alpha": {"name": "A", "function": "f", "paths": ["A/a"]}})");
    writeFile(root / "elsewhere.json", R"({"linked": {"name": "L", "function": "f", "paths": ["A/l"]}})");
    fs::create_symlink(root / "elsewhere.json", root / "plugins/b.json");
    ASSERT_EQ(::mkfifo((root / "plugins/c.json").c_str(), 0644), 0);

    std::ostringstream problems;
    const std::vector<ileapp::ParserPlugin> plugins = ileapp::readPluginFolder(root / "plugins", problems);

    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0].key, "alpha");
    EXPECT_EQ(problems.str(), "b.json: left out: it is a link\n"
                              "c.json: left out: it cannot be read: not a regular file\n");
}

// A plugin file swapped for a named pipe after the folder was listed: reading
// it ends at once, with the file named, rather than waiting for a writer.
TEST(ParserPlugins, AFileSwappedForANamedPipeAfterTheListingIsNamedAtOnce)
{
    testing::TemporaryDirectory root;
    const fs::path pipe = root / "swapped.json";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);

    std::vector<ileapp::ParserPlugin> plugins;
    std::ostringstream problems;
    auto reading = std::async(std::launch::async, [&] { ileapp::readPluginFile(pipe, plugins, problems); });
    if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // A writer that comes and goes lets the blocked reader end.
        ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        reading.wait();
        FAIL() << "reading the named pipe waited for a writer";
    }
    EXPECT_TRUE(plugins.empty());
    EXPECT_EQ(problems.str(), "swapped.json: left out: it cannot be read: not a regular file\n");
}

// How dictpull's processor time grows from listing the plugin files of
// `root`'s "quarter" to those of its "plugins", four times as many, each into
// its "support"; and the last listing of "plugins".
std::pair<double, ToolRun> growthOfListing(const fs::path& root)
{
    return growthOfRuns([&](bool large) {
        fs::remove_all(root / "support");
        return runTool("dictpull", {"-i", (root / (large ? "plugins" : "quarter")).string(), "-o",
                                    (root / "support").string()});
    });
}

// 100 000 plugins spread over 4 000 files are listed in time linear in the
// files, at most about four times that of 1 000 files (making room for each
// file's plugins anew took the square: minutes).
TEST(Dictpull, ListsPluginsSpreadOverManyFilesInLinearTime)
{
    testing::TemporaryDirectory root;
    constexpr int files = 4'000;
    constexpr int perFile = 25;
    const auto fileName = [](int file) {
        std::string number = std::to_string(file);
        return "f" + std::string(4 - number.size(), '0') + number + ".json";
    };
    // Not in the order of their names.
    const auto pluginKey = [](int file, int index) {
        return "p" + std::to_string(file) + "_" + std::to_string(perFile - index);
    };
    const auto writeFiles = [&](const fs::path& folder, int count) {
        for (int file = 0; file < count; ++file) {
            std::string text = "{";
            for (int index = 0; index < perFile; ++index)
                text.append(index == 0 ? "\"" : ",\"")
                    .append(pluginKey(file, index))
                    .append(R"(":{"name":"P","function":"plist_entries","paths":["A/b"]})");
            writeFile(folder / fileName(file), text.append("}"));
        }
    };
    writeFiles(root / "quarter", files / 4);
    writeFiles(root / "plugins", files);

    const auto [growth, run] = growthOfListing(root.path());

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(run.output.find("Listed 100000 plugins"), std::string::npos) << run.output;
    EXPECT_LT(growth, mostGrowthOfLinearWork) << "times the processor time of a quarter of the files";
    // Every file in its order and every plugin in its file's order, in the
    // list's layout (two spaces a level).
    const std::string list = readFile(root / "support/extracted_artifacts.json");
    std::size_t position = 0;
    for (int file = 0; file < files; ++file) {
        position = list.find("\n  \"" + fileName(file) + "\": {", position);
        ASSERT_NE(position, std::string::npos) << fileName(file) << " is missing or out of order";
        for (int index = 0; index < perFile; ++index) {
            position = list.find("\n    \"" + pluginKey(file, index) + "\": {", position);
            ASSERT_NE(position, std::string::npos) << pluginKey(file, index) << " is missing or out of order";
        }
    }
}

// A file of 50 000 plugins is listed in time linear in them, at most about
// four times that of 12 500 (a search of the object for each key took the
// square: minutes for 200 000); a file nested too deep beside it is refused
// by name.
TEST(Dictpull, ListsAFileOfManyPluginsInLinearTimeAndRefusesADeepFileByName)
{
    testing::TemporaryDirectory root;
    constexpr int count = 50'000;
    // The first `plugins` of the keys, not in the order of their names.
    const auto keysOf = [](int plugins) {
        std::vector<std::string> keys;
        for (int index = 0; index < plugins; ++index)
            keys.push_back("p" + std::to_string(index * 7919 % count));
        return keys;
    };
    const auto writeFolder = [&](const fs::path& folder, int plugins) {
        std::string many = "{";
        for (const std::string& key : keysOf(plugins)) {
            many.append(many.size() == 1 ? "\"" : ",\"").append(key);
            many.append(R"(":{"name":"P","function":"plist_entries","paths":["A/b"]})");
        }
        writeFile(folder / "many.json", many.append("}"));
        writeFile(folder / "deep.json", pluginWithNotesNested("deep", 20'000));
    };
    writeFolder(root / "quarter", count / 4);
    writeFolder(root / "plugins", count);

    const auto [growth, run] = growthOfListing(root.path());

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_NE(run.errors.find("deep.json: left out: its arrays and objects nest deeper than 512 levels"),
              std::string::npos)
        << run.errors;
    EXPECT_LT(growth, mostGrowthOfLinearWork) << "times the processor time of a quarter of the plugins";
    // Every plugin in the file's order: each key after the one before, in the
    // list's layout (two spaces a level).
    const std::string list = readFile(root / "support/extracted_artifacts.json");
    std::size_t position = 0;
    for (const std::string& key : keysOf(count)) {
        position = list.find("\n    \"" + key + "\": {", position);
        ASSERT_NE(position, std::string::npos) << key << " is missing or out of order";
    }
    EXPECT_EQ(list.find("deep.json"), std::string::npos);
}

// A file that keeps growing while it is read: it starts as the opening of a
// plugin file past the bound, and a thread of its own appends to it until
// the object goes (or it reaches its cap, so that a reader without a bound
// still ends).
class GrowingFile {
public:
    GrowingFile(const fs::path& path, const std::string& opening, std::size_t start)
        : output_(path, std::ios::binary)
    {
        output_ << opening;
        append(start);
        writer_ = std::thread([this] {
            constexpr std::size_t cap = 256 * 1024 * 1024;
            while (!stop_ && written_ < cap)
                append(1024 * 1024);
        });
    }
    ~GrowingFile()
    {
        stop_ = true;
        writer_.join();
    }
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

private:
    void append(std::size_t bytes)
    {
        const std::string chunk(64 * 1024, 'x');
        for (std::size_t done = 0; done < bytes; done += chunk.size())
            output_.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        output_.flush();
        written_ += bytes;
    }

    std::ofstream output_;
    std::atomic<bool> stop_{false};
    std::size_t written_ = 0;
    std::thread writer_;
};

// A file of `size` bytes that holds only `opening` on the disk, the rest a hole.
void writeSparseFile(const fs::path& path, const std::string& opening, std::uintmax_t size)
{
    writeFile(path, opening);
    fs::resize_file(path, size);
}

// How a plugin file or a profile comes to be past its bound.
enum class PastTheBound { growing, sparse };

void PrintTo(PastTheBound kind, std::ostream* stream) { *stream << (kind == PastTheBound::growing ? "growing" : "sparse"); }

// Makes `path` a file past largestPluginFile of that kind, beginning with
// `opening`; a growing one grows until the result goes.
std::unique_ptr<GrowingFile> writePastTheBound(PastTheBound kind, const fs::path& path, const std::string& opening)
{
    if (kind == PastTheBound::sparse) {
        writeSparseFile(path, opening, std::uintmax_t{1} << 30);
        return nullptr;
    }
    return std::make_unique<GrowingFile>(path, opening, ileapp::largestPluginFile + 1024 * 1024);
}

class PluginFilePastTheBound : public ::testing::TestWithParam<PastTheBound> {
protected:
    // What a run may read of such a file: the bound and a block.
    static constexpr std::uint64_t mostReadPastTheBound = ileapp::largestPluginFile + 1024 * 1024;
};

// A plugin file that keeps growing while it is read, or a large sparse one,
// was read to its end: gigabytes of memory and minutes, or never an end. It
// is named and left out once the bound is read, and the folder's other
// plugins are listed.
TEST_P(PluginFilePastTheBound, IsNamedAndLeftOutOnceItsBoundIsReadAndTheOthersListed)
{
    testing::TemporaryDirectory root;
    writeFile(root / "plugins/a.json", R"({"alpha": {"name": "A", "function": "f", "paths": ["A/a"]}})");
    writeFile(root / "plugins/c.json", R"({"gamma": {"name": "C", "function": "f", "paths": ["A/c"]}})");
    const auto growing = writePastTheBound(GetParam(), root / "plugins/b.json",
                                           R"({"beta": {"name": "B", "function": "f", "paths": ["A/b"], "notes": ")");

    writeFile(root / "reference/a.json", readFile(root / "plugins/a.json"));
    const ToolRun reference =
        runTool("dictpull", {"-i", (root / "reference").string(), "-o", (root / "reference support").string()});
    const ToolRun run = runTool("dictpull", {"-i", (root / "plugins").string(), "-o", (root / "support").string()});

    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "b.json: left out: it is larger than 16 MiB\n");
    EXPECT_EQ(nlohmann::json::parse(readFile(root / "support/extracted_artifacts.json")),
              nlohmann::json::parse(R"({"a.json": {"alpha": {"name": "A", "function": "f", "paths": ["A/a"]}},
                                        "c.json": {"gamma": {"name": "C", "function": "f", "paths": ["A/c"]}}})"));
    // About the bound read, and held in memory, beyond a run over a small
    // folder, where the whole file took gigabytes.
    EXPECT_LT(run.bytesRead, reference.bytesRead + mostReadPastTheBound) << "bytes read";
    EXPECT_LT(run.peakKilobytes, reference.peakKilobytes + 128 * 1024) << "KiB at the peak";
}

// The same as the parser's profile: it is refused by name before anything is
// parsed.
TEST_P(PluginFilePastTheBound, AsTheParsersProfileIsRefusedOnceItsBoundIsRead)
{
    testing::TemporaryDirectory root;
    testing::writeSampleBackup(root / "backup");
    const auto growing = writePastTheBound(GetParam(), root / "profile.ilprofile",
                                           R"({"format_version": 1, "leapp": "ileapp", "plugins": [")");

    writeFile(root / "reference.ilprofile", R"({"format_version": 1, "leapp": "ileapp", "plugins": ["nowhere"]})");
    const ToolRun reference = runTool("ileapp", {"-t", "itunes", "-i", (root / "backup").string(), "-o",
                                                 (root / "reports").string(), "-m", (root / "reference.ilprofile").string()});
    const ToolRun run = runTool("ileapp", {"-t", "itunes", "-i", (root / "backup").string(), "-o",
                                           (root / "reports").string(), "-m", (root / "profile.ilprofile").string()});

    EXPECT_EQ(run.status, 2) << run.errors;
    EXPECT_NE(run.errors.find("cannot read the profile " + (root / "profile.ilprofile").string()
                              + ": it is larger than 16 MiB\n"),
              std::string::npos)
        << run.errors.substr(0, 2000);
    EXPECT_FALSE(fs::exists(root / "reports"));
    EXPECT_EQ(reference.status, 2) << "the reference run ends at its profile too";
    EXPECT_LT(run.bytesRead, reference.bytesRead + mostReadPastTheBound) << "bytes read";
    EXPECT_LT(run.peakKilobytes, reference.peakKilobytes + 128 * 1024) << "KiB at the peak";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PluginFilePastTheBound,
                         ::testing::Values(PastTheBound::growing, PastTheBound::sparse),
                         [](const ::testing::TestParamInfo<PastTheBound>& info) {
                             return info.param == PastTheBound::growing ? "Growing" : "Sparse";
                         });

} // namespace
} // namespace quarn
