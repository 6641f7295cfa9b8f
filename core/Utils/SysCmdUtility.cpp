/*
 * Starts programs and shell lines as child processes, waits for them, and turns a non-zero exit
 * status into an exception. Program calls meet in runProgram, which resolves the name, builds a
 * plain or sudo launch and collects the output; shell calls that return text meet in runShellLine.
 * The streaming runShellCommand instead hands back the child while a detached thread reads it.
 * Children are started through launch, which applies the runner's process group and descriptors.
 * The Async forms run a blocking call on a copy of the runner, which the calls themselves leave
 * unchanged.
 */
#include "core/Utils/SysCmdUtility.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/IcuSupport.h"
#include "core/Utils/QLogger.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

namespace quarn {
namespace {

constexpr std::string_view logTag = "[SystemCommandUtility] ";

// The bytes as UTF-8 text with each invalid sequence replaced by U+FFFD.
std::string decodedLossy(std::string_view bytes)
{
    return icu_support::toUtf8(icu_support::fromUtf8(bytes));
}

// The bytes as text when they are valid UTF-8, else the empty text.
std::string decodedStrict(std::string_view bytes)
{
    return isValidUtf8(bytes) ? std::string(bytes) : std::string();
}

void logTaggedInfo(const std::string& message)
{
    QLogger::log(std::string(logTag) + message, QLogger::LogLevel::info);
}

void logTaggedError(const std::string& message)
{
    QLogger::log(std::string(logTag) + message, QLogger::LogLevel::error);
}

// The error_code overload does not throw when the file system cannot answer, for instance in a
// folder that may not be searched; such a path counts as absent.
bool entryExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error);
}

// The command and its arguments as the log shows them; an argument holding a
// blank is shown in double quotes. The child gets the arguments unchanged.
std::string displayedCommandLine(std::string_view command, const std::vector<std::string>& arguments)
{
    std::string line(command);
    line += ' ';
    // For "diskutil" with the arguments "info" and "My Disk" the line reads: diskutil info "My
    // Disk". Quotes inside an argument are not escaped, so the text is for reading and not for
    // running again.
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        if (index > 0)
            line += ' ';
        const auto& argument = arguments[index];
        line += argument.find(' ') == std::string::npos ? argument : "\"" + argument + "\"";
    }
    return line;
}

// The message a failed child is reported with: its error text, or its output
// when it wrote nothing to standard error.
std::string failureMessage(const std::string& errorText, const std::string& outputText)
{
    return errorText.empty() ? outputText : errorText;
}

// The returned handler refers to onNewLine rather than copying it, so the callback must outlive
// every call of the handler. In runProgram it does, as the collecting call returns before the
// parameter goes away.
ChildProcess::ChunkHandler lossyTextHandler(const SysCmdUtility::OutputHandler& onNewLine)
{
    // An empty handler stands for no listener. Wrapping an empty callback would instead throw
    // std::bad_function_call at the first chunk.
    if (!onNewLine)
        return {};
    return [&onNewLine](std::string_view bytes) { onNewLine(decodedLossy(bytes)); };
}

// Used by both bash launches, so that a plain shell line looks up its programs the same way
// whatever PATH the caller has. The sudo launches do not set the environment field.
std::map<std::string, std::string> shellEnvironment()
{
    return {{"PATH", std::string(SysCmdUtility::shellPath)}, {"TERM", std::string(SysCmdUtility::shellTerminal)}};
}

// One invalid UTF-8 sequence anywhere makes the whole text empty, unlike decodedLossy, which keeps
// the rest.
std::string strictTrimmed(std::string_view bytes)
{
    return trimmed(decodedStrict(bytes));
}

// "signal 9 (Killed)": the number and the platform's name for the signal, the
// same in every locale (strsignal's may be translated, and is not thread-safe).
std::string signalDescription(int number)
{
    // A number without a known signal gives a null name, and the text is then just the number, as
    // in "signal 200".
    const char* name = ::sigdescr_np(number);
    return "signal " + std::to_string(number) + (name != nullptr ? " (" + std::string(name) + ")" : std::string());
}

} // namespace

SysCmdError::SysCmdError(Case errorCase, std::string description, std::string command, std::int32_t exitCode,
                         std::string message)
    : std::runtime_error(std::move(description)), case_(errorCase), command_(std::move(command)),
      exitCode_(exitCode), message_(std::move(message))
{
}

// The description has to be built before the command is moved into the error.
SysCmdError SysCmdError::commandNotFound(std::string command)
{
    std::string description = "Command not found: " + command;
    return SysCmdError(Case::commandNotFound, std::move(description), std::move(command), 0, {});
}

// With the message "disk busy", an exit code of 2 is described as "Command failed with exit code
// 2: disk busy", while 9 with the reason uncaughtSignal gives "Command ended by signal 9 (Killed):
// disk busy". The number alone cannot tell the two apart, so the reason must be passed on. The
// command stays empty in this case of the error.
SysCmdError SysCmdError::commandFailed(std::int32_t exitCode, std::string message,
                                       ChildProcess::TerminationReason reason)
{
    std::string description = reason == ChildProcess::TerminationReason::uncaughtSignal
        ? "Command ended by " + signalDescription(exitCode) + ": " + message
        : "Command failed with exit code " + std::to_string(exitCode) + ": " + message;
    return SysCmdError(Case::commandFailed, std::move(description), {}, exitCode, std::move(message));
}

ChildProcess::LaunchConfiguration sudoShellLaunch(const SystemToolPaths& tools, const std::string& shell,
                                                  const std::string& commandLine)
{
    ChildProcess::LaunchConfiguration configuration;
    configuration.executable = tools.sudo;
    // The whole command line is a single argument after -c, so only the shell started by sudo
    // splits and expands it. With -S sudo reads the password from standard input, which is why the
    // launch needs a pipe there.
    configuration.arguments = {"-S", shell, "-c", commandLine};
    configuration.pipeStandardInput = true;
    return configuration;
}

std::string sudoPasswordLine(std::string_view password)
{
    // The line feed ends sudo's read of the password.
    return std::string(password) + "\n";
}

SysCmdUtility::SysCmdUtility(SystemToolPaths toolPaths, ChildGroup childGroup, std::vector<int> inheritedDescriptors)
    : toolPaths_(std::move(toolPaths)), childGroup_(childGroup), inheritedDescriptors_(std::move(inheritedDescriptors))
{
}

// Takes the configuration by value and overwrites these two fields, so whatever a caller put in
// them is lost. A new way of starting a child in this class has to come through here, or the child
// would miss the group and descriptors the runner was built with.
void SysCmdUtility::launch(ChildProcess& process, ChildProcess::LaunchConfiguration configuration) const
{
    configuration.ownProcessGroup = childGroup_ == ChildGroup::own;
    configuration.inheritedDescriptors = inheritedDescriptors_;
    process.launch(configuration);
}

std::string SysCmdUtility::run(std::string_view command, const std::vector<std::string>& arguments,
                               const std::optional<std::string>& executablePath,
                               const std::optional<std::string>& workingDirectory,
                               const ProcessCreatedHandler& onProcessCreated, const OutputHandler& onNewLine,
                               const OutputHandler& onStandardError) const
{
    const std::string output = runProgram(command, arguments, std::nullopt, executablePath, workingDirectory,
                                          onProcessCreated, onNewLine, onStandardError);
    // Decoding happens once over the complete output, so a character that arrived split between
    // two chunks is whole in the returned text.
    return trimmed(decodedLossy(output));
}

std::string SysCmdUtility::runForData(std::string_view command, const std::vector<std::string>& arguments,
                                      const std::optional<std::string>& executablePath,
                                      const std::optional<std::string>& workingDirectory,
                                      const ProcessCreatedHandler& onProcessCreated,
                                      const OutputHandler& onNewLine) const
{
    // Neither decoded nor trimmed: replacing invalid bytes or cutting white space at the ends
    // would damage binary data.
    return runProgram(command, arguments, std::nullopt, executablePath, workingDirectory, onProcessCreated, onNewLine);
}

std::string SysCmdUtility::runWithSudo(std::string_view command, const std::vector<std::string>& arguments,
                                       const std::string& password, const std::optional<std::string>& executablePath,
                                       const std::optional<std::string>& workingDirectory,
                                       const ProcessCreatedHandler& onProcessCreated,
                                       const OutputHandler& onNewLine) const
{
    // The password becomes a present optional even when it is empty, so this call goes through
    // sudo in either case.
    const std::string output =
        runProgram(command, arguments, password, executablePath, workingDirectory, onProcessCreated, onNewLine);
    return trimmed(decodedLossy(output));
}

// The program variants: `password` present means under sudo.
std::string SysCmdUtility::runProgram(std::string_view command, const std::vector<std::string>& arguments,
                                      const std::optional<std::string>& password,
                                      const std::optional<std::string>& executablePath,
                                      const std::optional<std::string>& workingDirectory,
                                      const ProcessCreatedHandler& onProcessCreated,
                                      const OutputHandler& onNewLine,
                                      const OutputHandler& onStandardError) const
{
    const bool privileged = password.has_value();
    // The sudo variant logs further down, once the absolute path that it shows is known.
    if (!privileged)
        logTaggedInfo("Running: " + displayedCommandLine(command, arguments));

    // Throws commandNotFound when nothing is found, which is before onProcessCreated has been
    // called, so the caller then never receives a child.
    const std::string executable = chooseExecutable(command, executablePath);

    ChildProcess::LaunchConfiguration configuration;
    configuration.workingDirectory = workingDirectory;
    if (privileged) {
        // sudo gets the program as an argument vector: no shell ever sees the
        // path or the arguments, and "--" ends sudo's own options.
        const std::string absoluteExecutable = std::filesystem::absolute(executable).string();
        logTaggedInfo("Running with sudo: " + displayedCommandLine(absoluteExecutable, arguments));
        configuration.executable = toolPaths_.sudo;
        // If "mdutil" was found in /usr/bin/ and is called with "-s" and "/", sudo gets -S --
        // /usr/bin/mdutil -s /. Without the "--", a program path or argument that begins with a
        // dash could be read as an option of sudo. The password is in neither these arguments nor
        // the log line.
        configuration.arguments = {"-S", "--", absoluteExecutable};
        configuration.arguments.insert(configuration.arguments.end(), arguments.begin(), arguments.end());
        configuration.pipeStandardInput = true;
    } else {
        configuration.executable = executable;
        configuration.arguments = arguments;
    }

    auto process = std::make_shared<ChildProcess>();
    // Comes before the launch so that the receiver already holds the child when it starts to run.
    // If the launch then throws, the receiver is left with a child that never started.
    if (onProcessCreated)
        onProcessCreated(process);
    launch(*process, std::move(configuration));
    // Has to come before the collecting call, which blocks until the child exits: sudo may be
    // waiting for this line, and then neither side would go on.
    if (privileged)
        process->writeStandardInputAndClose(sudoPasswordLine(*password));

    const auto handler = lossyTextHandler(onNewLine);
    // Without a listener for standard error alone, both streams go to the same handler, and both
    // handlers are empty when onNewLine is.
    ChildProcess::ChunkHandler errorHandler = handler;
    // Replaces the shared handler so that each chunk is decoded once and given to both callbacks,
    // the general one first. The callbacks are held by reference, which works because the
    // collecting call below does not return before the child has ended.
    if (onStandardError)
        errorHandler = [&onNewLine, &onStandardError](std::string_view bytes) {
            std::string text = decodedLossy(bytes);
            if (onNewLine)
                onNewLine(text);
            onStandardError(text);
        };
    ChildProcess::Output result = process->collectUntilExit(handler, errorHandler);

    const std::string kind = privileged ? "Sudo command" : "Command";
    if (result.exitStatus == 0) {
        logTaggedInfo("✅ " + kind + " executed successfully (" + std::string(command) + ")");
        // A member of a local object is not moved implicitly on return, so without std::move the
        // whole output would be copied.
        return std::move(result.standardOutput);
    }
    // Both texts are trimmed before the choice, so standard error holding nothing but line feeds
    // counts as empty and the output is reported instead.
    const std::string message = failureMessage(trimmed(decodedLossy(result.standardError)),
                                               trimmed(decodedLossy(result.standardOutput)));
    logTaggedError("❌ " + kind + " failed (" + std::string(command) + "): " + message);
    throw SysCmdError::commandFailed(result.exitStatus, message, result.terminationReason);
}

std::string SysCmdUtility::chooseExecutable(std::string_view command,
                                            const std::optional<std::string>& executablePath) const
{
    // A given path at which nothing exists is not an error; the command is resolved by name as if
    // no path had been given.
    if (executablePath && entryExists(*executablePath))
        return *executablePath;
    return resolvePath(command);
}

std::string SysCmdUtility::resolvePath(std::string_view command) const
{
    // The folder and the command are joined as they are, so each search folder must end in a
    // slash. "mdutil" is tried as "/usr/sbin/mdutil", then "/usr/bin/mdutil" and so on, and the
    // first hit wins. A command given as "/opt/x/tool" becomes "/usr/sbin//opt/x/tool" here,
    // normally matches nothing, and is left to which.
    for (const auto& folder : toolPaths_.searchFolders) {
        std::string candidate = folder + std::string(command);
        if (entryExists(candidate))
            return candidate;
    }

    std::string answer;
    try {
        answer = runInternal(toolPaths_.which, {std::string(command)});
    } catch (const std::system_error&) {
        // A which that cannot be run answers nothing.
    }
    // The answer of which ends in a line feed, which must not become part of the path. An empty
    // answer is the sign for not found, as runInternal does not report the exit status.
    answer = trimmed(answer);
    if (!answer.empty())
        return answer;

    logTaggedError("❌ Command not found: " + std::string(command));
    throw SysCmdError::commandNotFound(std::string(command));
}

// Ignores the exit status, standard error and the log, and leaves the judgement to resolvePath.
// Going through runProgram would turn a which that finds nothing into commandFailed, where
// resolvePath has to throw commandNotFound. Output that is not valid UTF-8 comes back empty and so
// counts as no answer.
std::string SysCmdUtility::runInternal(const std::string& executable, const std::vector<std::string>& arguments) const
{
    ChildProcess::LaunchConfiguration configuration;
    configuration.executable = executable;
    configuration.arguments = arguments;
    ChildProcess process;
    launch(process, std::move(configuration));
    const auto result = process.collectUntilExit({}, {});
    return decodedStrict(result.standardOutput);
}

std::string SysCmdUtility::runShellCommand(const std::string& commandLine,
                                           const std::optional<std::string>& workingDirectory) const
{
    return runShellLine(commandLine, std::nullopt, workingDirectory);
}

std::string SysCmdUtility::runShellCommandWithSudo(const std::string& commandLine, const std::string& password,
                                                   const std::optional<std::string>& workingDirectory) const
{
    return runShellLine(commandLine, password, workingDirectory);
}

std::string SysCmdUtility::executeShellWithOptionalSudo(const std::string& commandLine,
                                                        const std::optional<std::string>& password,
                                                        const std::optional<std::string>& workingDirectory) const
{
    // An empty password means no sudo here, whereas runWithOptionalSudoAsync takes an empty one to
    // sudo. The choice also changes the shell: sh under sudo, bash with the fixed environment
    // otherwise.
    if (password && !password->empty())
        return runShellCommandWithSudo(commandLine, *password, workingDirectory);
    return runShellCommand(commandLine, workingDirectory);
}

// The collecting shell variants: `password` present means through sudo and sh.
std::string SysCmdUtility::runShellLine(const std::string& commandLine, const std::optional<std::string>& password,
                                        const std::optional<std::string>& workingDirectory) const
{
    const bool privileged = password.has_value();
    ChildProcess::LaunchConfiguration configuration;
    configuration.workingDirectory = workingDirectory;
    if (privileged) {
        logTaggedInfo("Running shell command with sudo: " + commandLine);
        // The assignment replaces the whole configuration, including the working directory set
        // above, which is why it is set again on the next line.
        configuration = sudoShellLaunch(toolPaths_, toolPaths_.sh, commandLine);
        configuration.workingDirectory = workingDirectory;
    } else {
        logTaggedInfo("Running shell command: " + commandLine);
        configuration.executable = toolPaths_.bash;
        configuration.arguments = {"-c", commandLine};
        configuration.environment = shellEnvironment();
    }

    ChildProcess process;
    launch(process, std::move(configuration));
    if (privileged)
        process.writeStandardInputAndClose(sudoPasswordLine(*password));
    const auto result = process.collectUntilExit({}, {});
    // Both streams are decoded strictly, so a command that writes anything but UTF-8 gives an
    // empty text here; runForData is the call that keeps such bytes.
    const std::string output = strictTrimmed(result.standardOutput);
    const std::string errorText = strictTrimmed(result.standardError);

    // Standard error is not part of the result on success, so warnings from a command that ends
    // with 0 do not reach the caller.
    if (result.exitStatus == 0) {
        logTaggedInfo(privileged ? "✅ Sudo shell command executed successfully"
                           : "shell command executed successfully\n" + output);
        return output;
    }
    logTaggedError((privileged ? "❌ Sudo shell command failed: " : "shell command failed: ") + errorText);
    // A command that prints "no such disk" to standard output alone and exits with 3 is reported
    // as "Command failed with exit code 3: no such disk".
    throw SysCmdError::commandFailed(result.exitStatus, failureMessage(errorText, output), result.terminationReason);
}

std::shared_ptr<ChildProcess> SysCmdUtility::runShellCommand(const std::string& commandLine,
                                                             OutputHandler outputHandler) const
{
    logTaggedInfo("Running streaming with process control: " + commandLine);
    ChildProcess::LaunchConfiguration configuration;
    configuration.executable = toolPaths_.bash;
    configuration.arguments = {"-c", commandLine};
    configuration.environment = shellEnvironment();
    auto process = std::make_shared<ChildProcess>();
    // A failed start does not reach the caller as an exception: the returned pointer is never
    // null, but its child was not started and no reading thread exists, so the output handler is
    // not called.
    try {
        launch(*process, std::move(configuration));
    } catch (const std::system_error& error) {
        logTaggedError("❌ Failed to start process: " + std::string(error.what()));
        return process;
    }

    // The reading thread shares ownership of the child, so the child is read
    // and reaped even when the caller lets go of the object.
    std::thread([process, handler = std::move(outputHandler)] {
        // Refers to the thread's own copy of the output handler, which lives until the thread
        // function ends. Since the thread is detached, calls can come after this method has
        // returned, and whatever the caller's handler refers to must live until the child's output
        // has ended.
        const ChildProcess::ChunkHandler onChunk = [&handler](std::string_view bytes) {
            // A chunk that is not valid UTF-8 on its own is dropped.
            if (handler && isValidUtf8(bytes))
                handler(std::string(bytes));
        };
        // Both streams share the one handler. The exit status goes to the log alone, so a non-zero
        // one throws nothing here.
        const auto result = process->collectUntilExit(onChunk, onChunk, false);
        logTaggedInfo("Process terminated with status: " + std::to_string(result.exitStatus));
    }).detach();
    return process;
}

std::future<std::string> SysCmdUtility::runAsync(std::string command, std::vector<std::string> arguments,
                                                 std::optional<std::string> executablePath,
                                                 std::optional<std::string> workingDirectory,
                                                 ProcessCreatedHandler onProcessCreated, OutputHandler onNewLine) const
{
    // The lambda owns copies of the runner and the arguments, so the runner may be destroyed while
    // the call is under way. launch::async rules out a deferred run on the thread that asks for
    // the result. An exception from run is stored and thrown by get(). The destructor of a future
    // from std::async waits for the task, so dropping the result makes this call blocking.
    return std::async(std::launch::async, [runner = *this, command = std::move(command),
                                           arguments = std::move(arguments), executablePath = std::move(executablePath),
                                           workingDirectory = std::move(workingDirectory),
                                           onProcessCreated = std::move(onProcessCreated),
                                           onNewLine = std::move(onNewLine)] {
        return runner.run(command, arguments, executablePath, workingDirectory, onProcessCreated, onNewLine);
    });
}

std::future<std::string> SysCmdUtility::runWithSudoAsync(std::string command, std::vector<std::string> arguments,
                                                         std::string password,
                                                         std::optional<std::string> executablePath,
                                                         std::optional<std::string> workingDirectory,
                                                         ProcessCreatedHandler onProcessCreated,
                                                         OutputHandler onNewLine) const
{
    // The password converts to an optional that is present, so the shared form below always takes
    // its sudo branch, even for an empty password.
    return runWithOptionalSudoAsync(std::move(command), std::move(arguments), std::move(password),
                                    std::move(executablePath), std::move(workingDirectory),
                                    std::move(onProcessCreated), std::move(onNewLine));
}

std::future<std::string> SysCmdUtility::runWithOptionalSudoAsync(std::string command,
                                                                 std::vector<std::string> arguments,
                                                                 std::optional<std::string> password,
                                                                 std::optional<std::string> executablePath,
                                                                 std::optional<std::string> workingDirectory,
                                                                 ProcessCreatedHandler onProcessCreated,
                                                                 OutputHandler onNewLine) const
{
    return std::async(std::launch::async, [runner = *this, command = std::move(command),
                                           arguments = std::move(arguments), password = std::move(password),
                                           executablePath = std::move(executablePath),
                                           workingDirectory = std::move(workingDirectory),
                                           onProcessCreated = std::move(onProcessCreated),
                                           onNewLine = std::move(onNewLine)] {
        // Tests presence and not content; a caller that means no sudo has to pass nullopt.
        if (password)
            return runner.runWithSudo(command, arguments, *password, executablePath, workingDirectory,
                                      onProcessCreated, onNewLine);
        return runner.run(command, arguments, executablePath, workingDirectory, onProcessCreated, onNewLine);
    });
}

std::future<std::string> SysCmdUtility::runShellCommandWithSudoAsync(std::string commandLine, std::string password,
                                                                     std::optional<std::string> workingDirectory) const
{
    // Captures by value for the same reason as runAsync, so the password stays in memory until the
    // task's state is released.
    return std::async(std::launch::async, [runner = *this, commandLine = std::move(commandLine),
                                           password = std::move(password),
                                           workingDirectory = std::move(workingDirectory)] {
        return runner.runShellCommandWithSudo(commandLine, password, workingDirectory);
    });
}

std::future<std::string> SysCmdUtility::executeShellWithOptionalSudoAsync(std::string commandLine,
                                                                          std::optional<std::string> password,
                                                                          std::optional<std::string> workingDirectory) const
{
    return std::async(std::launch::async, [runner = *this, commandLine = std::move(commandLine),
                                           password = std::move(password),
                                           workingDirectory = std::move(workingDirectory)] {
        // The choice between sudo and the plain shell is made on the worker thread by the blocking
        // form, so the rule that an empty password means no sudo holds here too.
        return runner.executeShellWithOptionalSudo(commandLine, password, workingDirectory);
    });
}

} // namespace quarn
