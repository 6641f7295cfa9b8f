#pragma once

#include "core/Utils/ChildProcess.h"

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The error of every child process the core library runs and checks.
// what() is the user-facing description.
class SysCmdError : public std::runtime_error {
public:
    enum class Case { commandNotFound, commandFailed };

    static SysCmdError commandNotFound(std::string command);
    // A child ended by a signal carries the signal's number as its exit code,
    // and its description says so.
    static SysCmdError commandFailed(std::int32_t exitCode, std::string message,
                                     ChildProcess::TerminationReason reason = ChildProcess::TerminationReason::exit);

    Case errorCase() const { return case_; }
    // commandNotFound: the command as the caller gave it.
    const std::string& command() const { return command_; }
    // commandFailed: the exit status (or the signal's number) and the trimmed
    // error text (or output).
    std::int32_t exitCode() const { return exitCode_; }
    const std::string& message() const { return message_; }
    std::string description() const { return what(); }

private:
    SysCmdError(Case errorCase, std::string description, std::string command, std::int32_t exitCode,
                std::string message);

    Case case_;
    std::string command_;
    std::int32_t exitCode_ = 0;
    std::string message_;
};

// Where the runner looks for programs and which system programs it starts.
// Tests and the simulated Mac point these at their own folders.
struct SystemToolPaths {
    std::vector<std::string> searchFolders{"/usr/sbin/", "/usr/bin/", "/bin/", "/sbin/"};
    std::string which = "/usr/bin/which";
    std::string bash = "/bin/bash";
    std::string sh = "sh";
    std::string sudo = "/usr/bin/sudo";
};

// A shell command line run as administrator: `sudo -S <shell> -c <line>`, with
// standard input on a pipe, which must receive sudoPasswordLine(password) and
// nothing else. The password never stands in an argument.
ChildProcess::LaunchConfiguration sudoShellLaunch(const SystemToolPaths& tools, const std::string& shell,
                                                  const std::string& commandLine);
// What sudo -S reads on its standard input: the password and a line feed.
std::string sudoPasswordLine(std::string_view password);

// Runs external programs and shell command lines, optionally with an
// administrator password given to sudo on its standard input.
//
// The object holds only its tool paths; every call is independent, so one
// instance may be used from any number of threads at once. Blocking calls block
// the calling thread until the child has exited; the Async forms do that on a
// thread of their own. Output callbacks run on the pipe-reading threads, the two
// streams concurrently, in order within each stream; they must not throw.
class SysCmdUtility {
public:
    using ProcessCreatedHandler = std::function<void(const std::shared_ptr<ChildProcess>&)>;
    using OutputHandler = std::function<void(const std::string& text)>;

    // The process group of each child: the caller's, or one the child leads.
    // In a group of its own a child is out of reach of a signal sent to the
    // caller's group, as a terminal sends Ctrl+C and its hang-up to its whole
    // foreground job, so the caller alone decides whether the child stops.
    enum class ChildGroup { callers, own };

    // Each child also keeps `inheritedDescriptors` of ours, under the same numbers.
    explicit SysCmdUtility(SystemToolPaths toolPaths = {}, ChildGroup childGroup = ChildGroup::callers,
                           std::vector<int> inheritedDescriptors = {});

    // Runs `command` (a bare name or a path) with `arguments`, each handed to the
    // program as one argument. `executablePath` is used instead of resolving the
    // command when something exists there. `onProcessCreated` receives the child
    // before it starts (keep it to terminate the child); `onNewLine` receives every
    // chunk of both streams as it arrives, decoded as UTF-8 with invalid bytes
    // replaced; `onStandardError` receives, after it, each chunk of standard
    // error alone, so that its text can be followed across chunks. Returns the
    // standard output trimmed of white space.
    // Throws SysCmdError, or std::system_error when the child cannot be started.
    std::string run(std::string_view command, const std::vector<std::string>& arguments,
                    const std::optional<std::string>& executablePath = std::nullopt,
                    const std::optional<std::string>& workingDirectory = std::nullopt,
                    const ProcessCreatedHandler& onProcessCreated = {}, const OutputHandler& onNewLine = {},
                    const OutputHandler& onStandardError = {}) const;

    // As run, but returns the standard output exactly as the child wrote it, for
    // callers that parse binary or XML property lists.
    std::string runForData(std::string_view command, const std::vector<std::string>& arguments,
                           const std::optional<std::string>& executablePath = std::nullopt,
                           const std::optional<std::string>& workingDirectory = std::nullopt,
                           const ProcessCreatedHandler& onProcessCreated = {},
                           const OutputHandler& onNewLine = {}) const;

    std::future<std::string> runAsync(std::string command, std::vector<std::string> arguments,
                                      std::optional<std::string> executablePath = std::nullopt,
                                      std::optional<std::string> workingDirectory = std::nullopt,
                                      ProcessCreatedHandler onProcessCreated = {},
                                      OutputHandler onNewLine = {}) const;

    // Runs the resolved program under sudo -S with administrator rights. The
    // password goes to sudo on its standard input only; the program and its
    // arguments go to sudo as an argument vector, never through a shell.
    std::string runWithSudo(std::string_view command, const std::vector<std::string>& arguments,
                            const std::string& password,
                            const std::optional<std::string>& executablePath = std::nullopt,
                            const std::optional<std::string>& workingDirectory = std::nullopt,
                            const ProcessCreatedHandler& onProcessCreated = {},
                            const OutputHandler& onNewLine = {}) const;

    std::future<std::string> runWithSudoAsync(std::string command, std::vector<std::string> arguments,
                                              std::string password,
                                              std::optional<std::string> executablePath = std::nullopt,
                                              std::optional<std::string> workingDirectory = std::nullopt,
                                              ProcessCreatedHandler onProcessCreated = {},
                                              OutputHandler onNewLine = {}) const;

    // runWithSudo when a password is present (an empty one included), else run.
    std::future<std::string> runWithOptionalSudoAsync(std::string command, std::vector<std::string> arguments,
                                                      std::optional<std::string> password,
                                                      std::optional<std::string> executablePath = std::nullopt,
                                                      std::optional<std::string> workingDirectory = std::nullopt,
                                                      ProcessCreatedHandler onProcessCreated = {},
                                                      OutputHandler onNewLine = {}) const;

    // Runs a command line through bash -c with a fixed PATH and TERM. The line is
    // the caller's: quote every value put into it.
    std::string runShellCommand(const std::string& commandLine,
                                const std::optional<std::string>& workingDirectory = std::nullopt) const;

    // Runs a command line through sudo -S sh -c, the password on standard input.
    std::string runShellCommandWithSudo(const std::string& commandLine, const std::string& password,
                                        const std::optional<std::string>& workingDirectory = std::nullopt) const;

    std::future<std::string> runShellCommandWithSudoAsync(std::string commandLine, std::string password,
                                                          std::optional<std::string> workingDirectory =
                                                              std::nullopt) const;

    // runShellCommandWithSudo when the password is present and not empty, else runShellCommand.
    std::string executeShellWithOptionalSudo(const std::string& commandLine,
                                             const std::optional<std::string>& password,
                                             const std::optional<std::string>& workingDirectory =
                                                 std::nullopt) const;

    std::future<std::string> executeShellWithOptionalSudoAsync(std::string commandLine,
                                                               std::optional<std::string> password,
                                                               std::optional<std::string> workingDirectory =
                                                                   std::nullopt) const;

    // Starts a command line through bash -c and returns the child at once; each
    // chunk that is valid UTF-8 on its own goes to `outputHandler`. A start
    // failure is only logged. The child keeps running if the object is dropped.
    std::shared_ptr<ChildProcess> runShellCommand(const std::string& commandLine,
                                                  OutputHandler outputHandler) const;

    // The PATH and TERM that the plain shell variants give their children.
    static constexpr std::string_view shellPath = "/usr/bin:/bin:/usr/sbin:/sbin:/usr/local/bin";
    static constexpr std::string_view shellTerminal = "xterm-256color";

private:
    std::string resolvePath(std::string_view command) const;
    std::string chooseExecutable(std::string_view command, const std::optional<std::string>& executablePath) const;
    std::string runInternal(const std::string& executable, const std::vector<std::string>& arguments) const;
    std::string runProgram(std::string_view command, const std::vector<std::string>& arguments,
                           const std::optional<std::string>& password,
                           const std::optional<std::string>& executablePath,
                           const std::optional<std::string>& workingDirectory,
                           const ProcessCreatedHandler& onProcessCreated, const OutputHandler& onNewLine,
                           const OutputHandler& onStandardError = {}) const;
    std::string runShellLine(const std::string& commandLine, const std::optional<std::string>& password,
                             const std::optional<std::string>& workingDirectory) const;

    // Starts the child in the runner's choice of process group, with the runner's inherited descriptors.
    void launch(ChildProcess& process, ChildProcess::LaunchConfiguration configuration) const;

    SystemToolPaths toolPaths_;
    ChildGroup childGroup_;
    std::vector<int> inheritedDescriptors_;
};

} // namespace quarn
