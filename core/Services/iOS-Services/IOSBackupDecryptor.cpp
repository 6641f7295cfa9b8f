/*
 * Runs an external reader program on a backup and reports its progress and result through
 * callbacks. decrypt() prepares the launch on the caller's thread, then a detached thread starts
 * the reader, feeds it the password and waits for its exit. Both callbacks are posted to the main
 * thread. The process object is shared between that thread and terminate(), which acts on the run
 * started last.
 */
#include "core/Services/iOS-Services/IOSBackupDecryptor.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Services/FileManagerService.h"
#include "core/Utils/MainThread.h"
#include "core/Utils/QLogger.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace quarn {

namespace {

constexpr const char* kDomain = "IOSBackupDecryptor";

// The reader's text with every occurrence of the password masked: a reader may
// echo what it was given, and the log must never hold the password.
std::string masked(std::string text, const std::string& password)
{
    // An empty search text is found at every position, so the loop below would insert masks
    // without end.
    if (password.empty())
        return text;
    // The search resumes after the eight asterisks just written, so a password that itself
    // consists of asterisks cannot match its own mask forever.
    for (std::size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 8))
        text.replace(at, password.size(), "********");
    return text;
}

} // namespace

IOSBackupDecryptor::IOSBackupDecryptor(const Bundle& bundle, std::function<MacArchitecture()> architecture)
    : bundle_(bundle)
    , architecture_(std::move(architecture))
{
}

std::string IOSBackupDecryptor::toolName(MacArchitecture architecture)
{
    return architecture == MacArchitecture::appleSilicon ? "vaultread_arm64" : "vaultread_x86_64";
}

std::vector<std::string> IOSBackupDecryptor::arguments(const std::string& inputPath, const std::string& outputPath)
{
    return {"-i", decodedURLPath(inputPath), "-o", decodedURLPath(outputPath), "-t", "db", "-p", "", "-d"};
}

void IOSBackupDecryptor::decrypt(const std::string& inputPath, const std::string& outputPath,
                                 const std::string& password, std::function<void()> onStart,
                                 IOSBackupDecryptionCompletion onCompletion)
{
    logInfo("decrypt(inputPath:outputPath:password:onStart:onCompletion:)");
    // Each run gets a new process object. The thread holds its own reference and does not capture
    // this, so the run can outlive the decryptor.
    process_ = std::make_shared<ChildProcess>();

    ChildProcess::LaunchConfiguration configuration;
    // A missing tool leaves the executable empty; the thread turns that into an error, so it
    // reaches the completion like a failed launch.
    if (const auto tool = bundle_.pathForResource(toolName(architecture_())))
        configuration.executable = tool->string();
    configuration.arguments = arguments(inputPath, outputPath);
    configuration.pipeStandardInput = true;

    std::thread([process = process_, configuration = std::move(configuration), password, onStart = std::move(onStart),
                 onCompletion = std::move(onCompletion)] {
        try {
            if (configuration.executable.empty())
                throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                        "the backup reader is not in the resource bundle");
            process->launch(configuration);
        } catch (const std::exception& error) {
            logInfo(std::string("\n Error: ") + error.what());
            // The captured exception pointer keeps the error alive after this handler ends, until
            // the main thread hands it over.
            mainThread::async([onCompletion, failure = std::current_exception()] { onCompletion(failure); });
            return;
        }
        process->writeStandardInputAndClose(password + "\n");

        // Both output streams share one handler, and the atomic exchange lets only the first
        // printed chunk post onStart.
        std::atomic<bool> started = false;
        const auto onChunk = [&](std::string_view bytes) {
            if (bytes.empty() || !isValidUtf8(bytes))
                return;
            logInfo(masked(std::string(bytes), password));
            if (!started.exchange(true) && onStart)
                mainThread::async(onStart);
        };
        const ChildProcess::Output output = process->collectUntilExit(onChunk, onChunk, false);
        const int status = output.exitStatus;
        mainThread::async([status, onCompletion] {
            if (status == 0) {
                logInfo("IOSBackupDecryptor --> Successfully finished with code: " + std::to_string(status) + "\n");
                onCompletion(nullptr);
                return;
            }
            logInfo("IOSBackupDecryptor --> Process failed (exit code: " + std::to_string(status));
            onCompletion(std::make_exception_ptr(FileServiceError(
                kDomain, status, "IOSBackupDecryptor --> Process exited with code " + std::to_string(status))));
        });
    }).detach();
}

void IOSBackupDecryptor::terminate()
{
    if (process_->isRunning())
        process_->terminate();
}

} // namespace quarn
