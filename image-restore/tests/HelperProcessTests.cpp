// Runs the built helper as the updater does: a child process with a command
// line, observed through its exit status, standard output and standard error.
// The simulated Mac around it is a temporary folder: its device files, a
// diskutil stand-in that records its calls, and the authorization answer.

#include "image-restore/Platform/ChildProcess.h"
#include "image-restore/Restore/CopyCommand.h"
#include "testing/TemporaryDirectory.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace halvex {
namespace {

using namespace std::chrono_literals;
using quarn::testing::TemporaryDirectory;

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct HelperResult {
    int status = -1;
    std::string output;
    std::string errors;
};

class HelperProcessTest : public ::testing::Test {
protected:
    HelperProcessTest()
    {
        std::filesystem::create_directory(devices);
        writeDiskutil("exit 0");
    }

    // The diskutil stand-in: records "umountDisk <device>" lines, then runs body.
    void writeDiskutil(const std::string& body)
    {
        std::ofstream(diskutil) << "#!/bin/sh\necho \"$*\" >> " << wrapStringInQuotes(diskutilCalls.string()) << "\n"
                                << body << "\n";
        std::filesystem::permissions(diskutil, std::filesystem::perms::owner_all);
    }

    std::unique_ptr<ChildProcess> startHelper(const std::vector<std::string>& arguments)
    {
        std::string command = "exec env QT_QPA_PLATFORM=offscreen";
        command += " HALVEX_SIMULATED_DISKUTIL=" + wrapStringInQuotes(diskutil.string());
        command += " HALVEX_SIMULATED_DEVICES=" + wrapStringInQuotes(devices.string());
        for (const auto& [name, value] : environment)
            command += " " + name + "=" + wrapStringInQuotes(value);
        command += " " + wrapStringInQuotes(helperExecutable.string());
        for (const std::string& argument : arguments)
            command += " " + wrapStringInQuotes(argument);
        command += " >" + wrapStringInQuotes(outputFile.string()) + " 2>" + wrapStringInQuotes(errorFile.string());
        return std::make_unique<ChildProcess>("/bin/sh", std::vector<std::string>{"-c", command});
    }

    HelperResult finish(ChildProcess& helper)
    {
        helper.readOutput([](std::string_view) {});
        HelperResult result;
        result.status = helper.waitUntilExit();
        result.output = readAll(outputFile);
        result.errors = readAll(errorFile);
        return result;
    }

    HelperResult runHelper(const std::vector<std::string>& arguments) { return finish(*startHelper(arguments)); }

    // Waits until the helper's standard error or output holds the text.
    bool waitFor(const std::filesystem::path& file, const std::string& text)
    {
        for (auto waited = 0ms; waited < 30s; waited += 20ms) {
            if (readAll(file).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    void writeRandomFile(const std::filesystem::path& path, std::size_t size)
    {
        std::mt19937_64 random(7);
        std::string bytes(size, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>(random());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    TemporaryDirectory sandbox;
    std::filesystem::path devices = sandbox / "devices";
    std::filesystem::path diskutil = sandbox / "diskutil";
    std::filesystem::path diskutilCalls = sandbox / "diskutil-calls";
    std::filesystem::path outputFile = sandbox / "stdout";
    std::filesystem::path errorFile = sandbox / "stderr";
    std::map<std::string, std::string> environment;
    std::filesystem::path helperExecutable = HALVEX_HELPER_EXECUTABLE;

    // A copy of the helper's bundle whose copy tool is the given script.
    void useBundleWithCopyTool(const std::string& script)
    {
        const std::filesystem::path built = std::filesystem::path(HALVEX_HELPER_EXECUTABLE).parent_path().parent_path();
        const std::filesystem::path contents = sandbox / "HALVEX Image-Restore.app" / "Contents";
        std::filesystem::create_directories(contents / "MacOS");
        std::filesystem::create_directories(contents / "Resources" / "dc3dd");
        helperExecutable = contents / "MacOS" / "HALVEX Image-Restore";
        std::filesystem::copy_file(HALVEX_HELPER_EXECUTABLE, helperExecutable);
        std::filesystem::copy_file(built / "Info.plist", contents / "Info.plist");
        const std::filesystem::path tool = contents / "Resources" / "dc3dd" / "dc3dd";
        std::ofstream(tool) << "#!/bin/sh\n" << script << "\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    }
};

TEST_F(HelperProcessTest, RejectedCommandLinesEndWith255AndTheTable)
{
    const std::vector<std::vector<std::string>> commandLines{
        {"-x", "--source", "/tmp/a", "--destination", "/tmp/b"},
        {"--source", "/tmp/a", "--source", "/tmp/c", "--destination", "/tmp/b"},
        {"--destination", "/tmp/b", "--source"},
        {"--help"},
        {"--source", "/tmp/a", "--destination", "/dev/disk4", "--bytes", "100"},
    };
    for (const std::vector<std::string>& arguments : commandLines) {
        const HelperResult result = runHelper(arguments);
        EXPECT_EQ(result.status, 255) << arguments[0];
        EXPECT_NE(result.errors.find("Error: "), std::string::npos) << result.errors;
        EXPECT_NE(result.errors.find("Allowed options"), std::string::npos) << result.errors;
        EXPECT_EQ(result.output, "");
    }
    EXPECT_FALSE(std::filesystem::exists(diskutilCalls));
}

TEST_F(HelperProcessTest, HelpPrintsTheTableOnStandardOutput)
{
    const auto helper = startHelper({"--help", "--source", "/tmp/a", "--destination", "/dev/disk4"});
    ASSERT_TRUE(waitFor(outputFile, "Limit copy to specific number of bytes"));
    // The same text waits in a modal alert; quitting from there copies nothing.
    helper->terminate();
    const HelperResult result = finish(*helper);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output.rfind("Allowed options", 0), 0u) << result.output;
    EXPECT_FALSE(std::filesystem::exists(diskutilCalls));
}

TEST_F(HelperProcessTest, FailedDestinationUnmountEndsWith254WithoutTouchingTheSource)
{
    writeDiskutil("exit 1");
    const HelperResult result = runHelper({"--source", "/dev/disk2", "--destination", "/dev/disk4"});
    EXPECT_EQ(result.status, 254);
    EXPECT_EQ(readAll(diskutilCalls), "umountDisk /dev/disk4\n");
    EXPECT_NE(result.errors.find("Unmounting volumes on destination media returned failure, exit status: 1"),
              std::string::npos)
        << result.errors;
}

TEST_F(HelperProcessTest, FailedSourceUnmountEndsWith253AfterTheDestination)
{
    writeDiskutil("[ \"$2\" = /dev/disk2 ] && exit 5\nexit 0");
    const HelperResult result = runHelper({"--source", "/dev/disk2", "--destination", "/dev/disk4"});
    EXPECT_EQ(result.status, 253);
    EXPECT_EQ(readAll(diskutilCalls), "umountDisk /dev/disk4\numountDisk /dev/disk2\n");
    EXPECT_NE(result.errors.find("Unmounting volumes on source media returned failure, exit status: 5"),
              std::string::npos);
}

TEST_F(HelperProcessTest, RefusedAdministratorRightsEndWith252)
{
    environment["HALVEX_SIMULATED_AUTHORIZATION"] = "denied";
    writeRandomFile(sandbox / "image.dd", 4096);
    const HelperResult result = runHelper({"--source", (sandbox / "image.dd").string(), "--destination",
                                           (sandbox / "drive.dd").string()});
    EXPECT_EQ(result.status, 252);
    EXPECT_NE(result.errors.find("Authorization for PrivilegedTask not successfully obtained, terminating.."),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(sandbox / "drive.dd"));
}

TEST_F(HelperProcessTest, CopyOntoASimulatedDriveEndsWith0AndEqualBytes)
{
    const auto image = sandbox / "image with space.dd";
    writeRandomFile(image, 5 * 1024 * 1024);
    std::ofstream(devices / "disk7").put('\0');

    const HelperResult result = runHelper({"--source", image.string(), "--destination", "/dev/disk7"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(readAll(diskutilCalls), "umountDisk /dev/disk7\n");
    EXPECT_TRUE(readAll(devices / "disk7") == readAll(image));
    EXPECT_NE(result.errors.find("Percentage: 100\n"), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("Termination status: 0"), std::string::npos);
    // The copy tool's own output, with its percent signs, stays inside the helper.
    EXPECT_EQ(result.errors.find('%'), std::string::npos) << result.errors;
    EXPECT_EQ(result.output, "");
}

TEST_F(HelperProcessTest, ByteLimitCopiesWholeSectorsOnly)
{
    const auto image = sandbox / "image.dd";
    writeRandomFile(image, 3 * 1024 * 1024);
    const HelperResult result = runHelper({"--source", image.string(), "--destination", (sandbox / "out.dd").string(),
                                           "--bytes", "1,049,000"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_TRUE(readAll(sandbox / "out.dd") == readAll(image).substr(0, 1048576));
}

TEST_F(HelperProcessTest, CopyToolFailureStatusIsPassedOn)
{
    writeRandomFile(sandbox / "image.dd", 4096);
    const auto destination = sandbox / "missing folder" / "out.dd";
    const HelperResult result = runHelper({"--source", (sandbox / "image.dd").string(), "--destination",
                                           destination.string()});
    EXPECT_NE(result.status, 0);
    EXPECT_LT(result.status, 251);
    EXPECT_NE(result.errors.find("Termination status: " + std::to_string(result.status)), std::string::npos)
        << result.errors;
}

TEST_F(HelperProcessTest, QuitDuringASlowCopyStopsItAndEndsWith251)
{
    // A copy that runs until it is stopped, and takes a moment to stop.
    const auto stopped = sandbox / "copy-stopped";
    useBundleWithCopyTool("trap 'sleep 0.3; echo done > \"" + stopped.string() + "\"; exit 143' TERM\n"
                          "printf 'copied ( 12%% )\\r'\n"
                          "while :; do sleep 0.05; done");
    const auto helper = startHelper({"--source", "/tmp/a", "--destination", (sandbox / "out.dd").string()});
    ASSERT_TRUE(waitFor(errorFile, "Percentage: 12"));
    helper->terminate();
    const HelperResult result = finish(*helper);

    EXPECT_EQ(result.status, 251);
    EXPECT_NE(result.errors.find("Application quit whilst primary task is running"), std::string::npos);
    // The helper ended only after the copy had.
    EXPECT_TRUE(std::filesystem::exists(stopped));
}

TEST_F(HelperProcessTest, ProgressFollowsTheCopyToolsPercentages)
{
    useBundleWithCopyTool("printf 'copied ( 12%% )\\r'; sleep 0.2\n"
                          "printf 'copied ( 13%% )\\r'; sleep 0.2\n"
                          "printf 'copied ( 13%% )\\r'; sleep 0.2\n"
                          "exit 7");
    const HelperResult result = runHelper({"--source", "/tmp/a", "--destination", (sandbox / "out.dd").string()});
    EXPECT_EQ(result.status, 7);
    const std::size_t twelve = result.errors.find("Percentage: 12\n");
    const std::size_t thirteen = result.errors.find("Percentage: 13\n");
    ASSERT_NE(twelve, std::string::npos) << result.errors;
    ASSERT_NE(thirteen, std::string::npos);
    EXPECT_LT(twelve, thirteen);
    EXPECT_EQ(result.errors.find("Percentage: 13", thirteen + 1), std::string::npos);
    EXPECT_EQ(result.errors.find('%'), std::string::npos);
}

} // namespace
} // namespace halvex
