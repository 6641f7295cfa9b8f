/*
 * Starts companion tools with short informational arguments and judges from their exit status and
 * output whether they work. Each test function gets a path from BinaryLocator and hands it with
 * its candidate arguments to assertRuns, which tries them one by one through run. The first
 * acceptable result is returned; if none is, the last one is described in a thrown error. Each run
 * has its own ChildProcess, a second thread that drains its pipes, and a time limit enforced by
 * the calling thread.
 */
#include "core/Utils/BinarySelfTest.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/ChildProcess.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace quarn {
namespace {

// How long a tool that was asked to stop at the time limit may take before it is killed.
constexpr std::chrono::seconds terminationGrace{2};

// One invalid byte drops the whole text, so a tool that fails with only such output counts as
// silent in assertRuns.
std::string strictText(std::string text)
{
    return isValidUtf8(text) ? std::move(text) : std::string();
}

// The tool's library folders that exist, joined after the inherited search
// path; nothing to set when none exists.
std::map<std::string, std::string> libraryEnvironment(const fs::path& tool)
{
    // For /b/du with du_lib and ssl_lib beside it and an inherited value of /x, the result is
    // /x:/b/du_lib:/b/ssl_lib.
    std::string folders;
    for (const char* name : BinarySelfTest::libraryFolderNames) {
        const fs::path folder = tool.parent_path() / name;
        // With an error code, a folder that cannot be examined is skipped instead of throwing.
        std::error_code error;
        if (!fs::exists(folder, error))
            continue;
        if (!folders.empty())
            folders += ':';
        folders += folder.string();
    }
    if (folders.empty())
        return {};
    // The child's value extends the one this process was given.
    const char* inherited = std::getenv(BinarySelfTest::libraryPathVariable);
    // The colon is added only after a non-empty value: a leading one would make an empty entry,
    // which the dynamic loader reads as the current directory.
    std::string value = inherited ? inherited : "";
    if (!value.empty())
        value += ':';
    return {{BinarySelfTest::libraryPathVariable, value + folders}};
}

// The first `count` characters of UTF-8 text, never cutting one in two.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t characters = 0; end < text.size(); ++end) {
        // Bytes of the form 10xxxxxx continue a character and are not counted. With count 1 and
        // the bytes C3 A9 61, the loop passes C3 and A9 and stops at 61, so the two-byte character
        // is kept whole.
        const bool startsCharacter = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (startsCharacter && characters++ == count)
            break;
    }
    return text.substr(0, end);
}

} // namespace

BinarySelfTestError::BinarySelfTestError(Case errorCase, std::string description, std::string first,
                                         std::string detail)
    : std::runtime_error(std::move(description)), case_(errorCase), first_(std::move(first)),
      detail_(std::move(detail))
{
}

BinarySelfTestError BinarySelfTestError::binaryMissing(std::string message)
{
    // The empty label leaves the message alone between the brackets. The text must be made before
    // message is moved into the error.
    std::string description = errorCaseText("binaryMissing", {{"", message}});
    return BinarySelfTestError(Case::binaryMissing, std::move(description), std::move(message), {});
}

BinarySelfTestError BinarySelfTestError::runFailed(std::string name, std::string detail)
{
    std::string description = errorCaseText("runFailed", {{"name", name}, {"detail", detail}});
    return BinarySelfTestError(Case::runFailed, std::move(description), std::move(name), std::move(detail));
}

// Never returns false: the first exception ends the sequence and the later tools are not tried. A
// tool absent from the bundle surfaces as BinaryLocator::LocatorError, since its path is looked up
// before assertRuns is entered.
bool BinarySelfTest::verifyAll(double timeoutSeconds, const Bundle& bundle)
{
    testDc3dd(timeoutSeconds, bundle);
    testDu(timeoutSeconds, bundle);
    testEwfVerify(timeoutSeconds, bundle);
    testEwfAcquire(timeoutSeconds, bundle);
    testOpenSSL(timeoutSeconds, bundle);
    testRsync(timeoutSeconds, bundle);
    return true;
}

BinarySelfTest::RunResult BinarySelfTest::testDc3dd(double timeoutSeconds, const Bundle& bundle)
{
    return assertRuns("dc3dd", BinaryLocator::dc3ddURL(bundle), {"--version"}, {"-h", "--help"}, timeoutSeconds);
}

BinarySelfTest::RunResult BinarySelfTest::testDu(double timeoutSeconds, const Bundle& bundle)
{
    // The first attempt makes du walk the folder it is run in, so its duration depends on that
    // folder's size.
    return assertRuns("du", BinaryLocator::duURL(bundle), {"."}, {"-k", "--version"}, timeoutSeconds);
}

BinarySelfTest::RunResult BinarySelfTest::testEwfVerify(double timeoutSeconds, const Bundle& bundle)
{
    return assertRuns("ewfverify", BinaryLocator::ewfverifyURL(bundle), {"--version"}, {"--help", "-h"},
                      timeoutSeconds);
}

BinarySelfTest::RunResult BinarySelfTest::testEwfAcquire(double timeoutSeconds, const Bundle& bundle)
{
    return assertRuns("ewfacquire", BinaryLocator::ewfacquireURL(bundle), {"--version"}, {"--help", "-h"},
                      timeoutSeconds);
}

BinarySelfTest::RunResult BinarySelfTest::testOpenSSL(double timeoutSeconds, const Bundle& bundle)
{
    return assertRuns("openssl", BinaryLocator::opensslURL(bundle), {"version"}, {"version", "help"}, timeoutSeconds);
}

BinarySelfTest::RunResult BinarySelfTest::testRsync(double timeoutSeconds, const Bundle& bundle)
{
    return assertRuns("rsync", BinaryLocator::rsyncURL(bundle), {"--version"}, {"-h"}, timeoutSeconds);
}

BinarySelfTest::RunResult BinarySelfTest::assertRuns(const std::string& name, const fs::path& url,
                                                     const std::vector<std::string>& preferredArgs,
                                                     const std::vector<std::string>& fallbackArgs,
                                                     double timeoutSeconds)
{
    std::error_code error;
    // symlink_status looks at the entry itself, so a link whose target is gone passes here and
    // fails only when it is started.
    if (!fs::exists(fs::symlink_status(url, error)))
        throw BinarySelfTestError::binaryMissing(name + " not found at " + url.string());

    // Each candidate is a separate run with that single argument, not part of one command line.
    // With three candidates and a limit of 5 seconds, a tool that ignores the request to stop can
    // take about 3 x (5 + 2) = 21 seconds.
    std::vector<std::string> candidates = preferredArgs;
    candidates.insert(candidates.end(), fallbackArgs.begin(), fallbackArgs.end());
    RunResult last;
    for (const auto& argument : candidates) {
        last = run(url, {argument}, timeoutSeconds);
        // A non-zero exit is accepted if the tool printed something, so exit 1 with a usage text
        // passes, while exit 1 in silence moves on to the next candidate. The launched test is
        // needed because a failed start puts its own error text in standardError, which would
        // otherwise count as output.
        if (last.launched && (last.exitCode == 0 || !trimmed(last.standardOutput + last.standardError).empty()))
            return last;
    }
    // Only the last attempt is reported; the results of earlier ones have been overwritten.
    throw BinarySelfTestError::runFailed(name, "exit=" + std::to_string(last.exitCode) + ", out="
                                                   + firstCharacters(last.standardOutput, 200)
                                                   + ", err=" + firstCharacters(last.standardError, 200));
}

BinarySelfTest::RunResult BinarySelfTest::run(const fs::path& url, const std::vector<std::string>& arguments,
                                              double timeoutSeconds)
{
    ChildProcess::LaunchConfiguration configuration;
    configuration.executable = url.string();
    configuration.arguments = arguments;
    configuration.environment = libraryEnvironment(url);

    ChildProcess process;
    try {
        // A failed start becomes a result, not an exception, so that assertRuns can go on to the
        // next candidate.
        process.launch(configuration);
    } catch (const std::system_error& error) {
        return RunResult{false, -1, {}, error.what()};
    }

    // Both pipes are read while the tool runs, so a talkative tool never stalls
    // on a full pipe before the time limit.
    ChildProcess::Output output;
    std::thread reader([&] { output = process.collectUntilExit({}, {}); });
    // A negative limit becomes zero, which asks a tool that is still running to stop at once.
    // Fractions are cut to whole milliseconds, so 1.5 gives 1500.
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(std::max(timeoutSeconds, 0.0)));
    // waitForExit only watches the child; the reader thread reaps it inside collectUntilExit.
    if (!process.waitForExit(limit)) {
        process.terminate();
        if (!process.waitForExit(terminationGrace))
            process.kill();
    }
    // The reader writes output, so it may be used only after this join. A tool ended by a signal
    // has that signal's number as its exit status, such as 15 after terminate.
    reader.join();
    return RunResult{true, output.exitStatus, strictText(std::move(output.standardOutput)),
                     strictText(std::move(output.standardError))};
}

} // namespace quarn
