/*
 * Builds a command line for rsync, runs it in a child process and turns the exit status into a
 * result or an exception. Each call resolves the tool's path first and ends in run, which launches
 * the child directly or, with a password, through sudo and a shell. Output takes two ways at once:
 * chunk by chunk to the log and the caller's handler, and whole into the returned result. The
 * background copy works on its own copy of the tool settings and watches the service's lifetime
 * through a weak pointer.
 */
#include "core/Services/RsyncService.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/BinaryLocator.h"
#include "core/Utils/ChildProcess.h"
#include "core/Utils/IcuSupport.h"
#include "core/Utils/QLogger.h"

#include <chrono>
#include <thread>

namespace quarn {
namespace {

// The bytes as UTF-8 text with each invalid sequence replaced by U+FFFD.
std::string decodedLossy(std::string_view bytes)
{
    // Chunks are decoded one by one, so a character whose bytes are split between two chunks shows
    // up as U+FFFD in the streamed text. The collected output is decoded in one piece and keeps
    // it.
    return icu_support::toUtf8(icu_support::fromUtf8(bytes));
}

// The tool and its arguments as one line for a root shell: every element is
// quoted, whatever the boot environment, so no file name can add a command.
std::string commandText(const std::filesystem::path& url, const std::vector<std::string>& args)
{
    std::vector<std::string> elements{shellSingleQuoted(url.string())};
    for (const auto& argument : args)
        elements.push_back(shellSingleQuoted(argument));
    return joined(elements, " ");
}

ChildProcess::ChunkHandler streamHandler(const RsyncService::OutputHandler& onNewLine, QLogger::LogLevel level)
{
    // Holds onNewLine by reference, so the caller's function must live until the last chunk is
    // read; run collects all output before it returns.
    return [&onNewLine, level](std::string_view bytes) {
        const std::string text = decodedLossy(bytes);
        if (onNewLine)
            onNewLine(text);
        QLogger::log(text, level);
    };
}

} // namespace

RsyncService::RsyncService(std::optional<Bundle> bundle, SystemToolPaths toolPaths)
    : tools_{std::move(bundle), std::move(toolPaths)}
{
}

std::filesystem::path RsyncService::Tools::rsync() const
{
    return BinaryLocator::rsyncURL(bundle ? *bundle : Bundle::module());
}

RsyncResult RsyncService::version(double timeoutSeconds) const
{
    const auto url = tools_.rsync();
    logInfo("RsyncService: Checking rsync version at " + url.string());
    auto result = run(tools_, url, {"--version"}, std::nullopt, {}, {}, timeoutSeconds);
    logInfo("RsyncService: Version command finished, exitCode=" + std::to_string(result.exitCode));
    return result;
}

RsyncResult RsyncService::sync(const std::string& source, const std::string& destination,
                               const RsyncOptions& options, const std::optional<std::string>& adminPassword,
                               const ProcessCreatedHandler& onProcessCreated, const OutputHandler& onNewLine) const
{
    return sync(tools_, source, destination, options, adminPassword, onProcessCreated, onNewLine);
}

RsyncResult RsyncService::sync(const Tools& tools, const std::string& source, const std::string& destination,
                               const RsyncOptions& options, const std::optional<std::string>& adminPassword,
                               const ProcessCreatedHandler& onProcessCreated, const OutputHandler& onNewLine)
{
    const auto url = tools.rsync();
    logInfo("RsyncService: Starting sync from " + source + " to " + destination + " using rsync at " + url.string());
    const auto args = options.arguments(source, destination);
    logInfo("RsyncService: Running rsync with arguments: " + joined(args, " "));
    auto result = run(tools, url, args, adminPassword, onProcessCreated, onNewLine);
    // run throws on any status but 0, so this line and those below are reached on success only.
    logInfo("RsyncService: Rsync finished, exitCode=" + std::to_string(result.exitCode));
    if (!result.standardOutput.empty())
        logInfo("RsyncService stdout: " + result.standardOutput);
    if (!result.standardError.empty())
        logInfo("RsyncService stderr: " + result.standardError);
    return result;
}

RsyncResult RsyncService::run(const Tools& tools, const std::filesystem::path& url,
                              const std::vector<std::string>& args, const std::optional<std::string>& adminPassword,
                              const ProcessCreatedHandler& onProcessCreated, const OutputHandler& onNewLine,
                              std::optional<double> timeoutSeconds)
{
    auto process = std::make_shared<ChildProcess>();
    // Handed over before the launch: the receiver shares ownership from the start but gets a
    // process that is not yet running.
    if (onProcessCreated)
        onProcessCreated(process);

    const std::string command = commandText(url, args);
    logInfo("rsync command without sudo " + command);

    ChildProcess::LaunchConfiguration configuration;
    if (adminPassword) {
        configuration.executable = tools.paths.sudo;
        // The shell gets the whole command as one argument and splits it again, which is why
        // commandText quotes each element. The other branch involves no shell and passes args as
        // they are.
        configuration.arguments = {"-S", tools.paths.sh, "-c", command};
    } else {
        configuration.executable = url.string();
        configuration.arguments = args;
    }
    // The child sees only these two variables; the tool's own folder comes first.
    configuration.inheritEnvironment = false;
    configuration.environment = {{"PATH", url.parent_path().string() + ":/usr/bin:/bin:/usr/sbin:/sbin"},
                                 {"RSYNC_ALLOW_UNSAFE_PATHS", "1"}};
    configuration.pipeStandardInput = true;

    logInfo("RsyncService: Launching process " + url.string());
    process->launch(configuration);
    // sudo -S reads one line, so the newline ends the password. With the pipe closed, a second
    // prompt meets end of input instead of waiting.
    if (adminPassword)
        process->writeStandardInputAndClose(*adminPassword + "\n");

    // Joined when it goes out of scope, whatever happens to the reading.
    std::jthread stopper;
    if (timeoutSeconds) {
        // A negative limit counts as 0 and fractions of a millisecond are cut off: 1.5 becomes
        // 1500 ms, -2 becomes 0 ms.
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::duration<double>(std::max(*timeoutSeconds, 0.0)));
        // The limit needs a thread of its own because collectUntilExit blocks this one until the
        // child ends.
        stopper = std::jthread([process, limit] {
            if (!process->waitForExit(limit))
                process->terminate();
        });
    }
    auto output = process->collectUntilExit(streamHandler(onNewLine, QLogger::LogLevel::info),
                                            streamHandler(onNewLine, QLogger::LogLevel::error));
    if (stopper.joinable())
        stopper.join();

    RsyncResult result{output.exitStatus, trimmed(decodedLossy(output.standardOutput)),
                       trimmed(decodedLossy(output.standardError))};
    if (result.exitCode == 0) {
        logInfo("RsyncService: Process terminated, exitCode=" + std::to_string(result.exitCode));
        return result;
    }
    // Standard output stands in when standard error is blank after trimming.
    const std::string message = result.standardError.empty() ? result.standardOutput : result.standardError;
    QLogger::log("[RsyncService] Rsync failed: " + message, QLogger::LogLevel::error);
    throw SysCmdError::commandFailed(result.exitCode, message);
}

std::future<void> RsyncService::copyFile(std::string from, std::string to, std::optional<std::string> password,
                                         ProcessCreatedHandler onProcessCreated) const
{
    RsyncOptions options;
    options.archive = true;
    options.preserveTimes = true;
    options.preservePerms = true;
    options.preserveOwner = true;
    options.preserveGroup = true;
    options.preserveDevices = true;
    options.preserveExtendedAttributes = true;
    options.preserveExecutability = true;
    options.additionalArgs = {"--numeric-ids"};

    // Captures copies and no this, so the copy may outlast the service. A failure in sync is kept
    // in the future and thrown by get(). A future from std::async also waits for its task when
    // destroyed, so a caller that drops it blocks until the copy ends.
    return std::async(std::launch::async, [tools = tools_, alive = std::weak_ptr<bool>(alive_),
                                           from = std::move(from), to = std::move(to), password = std::move(password),
                                           onProcessCreated = std::move(onProcessCreated), options] {
        // Looked at again on each call, since the service can go away in mid-copy; the copy itself
        // then carries on.
        const ProcessCreatedHandler forwardProcess = [&](const std::shared_ptr<ChildProcess>& process) {
            if (!alive.expired() && onProcessCreated)
                onProcessCreated(process);
        };
        const OutputHandler logChunk = [&](const std::string& text) {
            if (!alive.expired())
                logInfo(text);
        };
        sync(tools, from, to, options, password, forwardProcess, logChunk);
    });
}

} // namespace quarn
