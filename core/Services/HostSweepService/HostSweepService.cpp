/*
 * Drives a companion command-line tool: "meta" runs, restarted when the artifact catalogue cannot
 * be read, and "process" runs that collect the selected artifacts. A collection run pairs a child
 * process with a tailer on the tool's progress log. A detached thread launches the tool and waits
 * for it, and progress and exit results are posted to the main thread. Background work refers to
 * the service by weak pointer, so a run does not keep it alive. process_ and logTailer_ belong to
 * the latest run and are guarded by mutex_.
 */
#include "core/Services/HostSweepService/HostSweepService.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Services/FileManagerService.h"
#include "core/Utils/MainThread.h"
#include "core/Utils/QLogger.h"

#include <csignal>
#include <cstring>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace quarn {
namespace {

constexpr const char* kDomain = "HostSweep Service";

// The tool appends to a progress log it finds, so a log an earlier run left in
// the output folder is renamed to the first free "Progress.log.<n>": kept, and
// out of the way of this run's lines.
void movePreviousProgressLogAside(const fs::path& progressLog)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as a log and is moved too. A
    // status that cannot be read counts as nothing there.
    if (!fs::exists(fs::symlink_status(progressLog, error)))
        return;
    for (int number = 1;; ++number) {
        fs::path aside = progressLog;
        aside += "." + std::to_string(number);
        // A rename would replace an existing file, so taken numbers are passed over: with .1 and
        // .2 present, the log becomes .3.
        if (fs::exists(fs::symlink_status(aside, error)))
            continue;
        fs::rename(progressLog, aside, error);
        // A failed rename is only logged; the collection run goes on.
        if (error)
            logError("HostSweep --> Cannot move the previous " + progressLog.string() + " aside: " + error.message());
        else
            logInfo("HostSweep --> Moved the previous progress log aside to " + aside.string());
        return;
    }
}

} // namespace

// The service has to be owned by a shared_ptr: without one, weak_from_this() in executeHostSweep
// gives an expired pointer and the run's thread returns before launching anything.
std::shared_ptr<HostSweepService> HostSweepService::make(fs::path supportFolderURL, HostSweepEnvironment environment)
{
    return std::shared_ptr<HostSweepService>(new HostSweepService(std::move(supportFolderURL), std::move(environment)));
}

HostSweepService::HostSweepService(fs::path supportFolderURL, HostSweepEnvironment environment)
    : environment_(std::move(environment)), supportFolderURL_(std::move(supportFolderURL))
{
}

std::string HostSweepService::toolName(MacArchitecture architecture)
{
    return companionToolName("hostsweep", architecture);
}

std::optional<fs::path> HostSweepService::toolPath(const std::string& name) const
{
    return environment_.bundle.pathForResource(name);
}

// ---------------------------------------------------------------- the catalogue

void HostSweepService::executePluginMetaScript()
{
    logInfo("executePluginMetaScript()");
    runPluginMetaScript();
}

// Starts the tool and returns without its result. The thread holds copies only, so it can outlast
// the service.
void HostSweepService::runPluginMetaScript() const
{
    const std::string name = currentToolName();
    ChildProcess::LaunchConfiguration configuration;
    // A missing tool leaves the executable empty; the thread turns that into an exception, so it
    // is logged in the same place as a failed launch.
    if (const auto path = toolPath(name))
        configuration.executable = path->string();
    configuration.arguments = {"meta", supportFolderURL_.string()};
    configuration.inheritOutput = true;

    // Nothing waits for the run; its thread only reaps the tool.
    std::thread([configuration = std::move(configuration), name] {
        // An exception that left the thread's function would end the whole program.
        try {
            if (configuration.executable.empty())
                throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                                        name + " is not in the core's resource bundle");
            ChildProcess process;
            process.launch(configuration);
            process.waitUntilExit();
        } catch (const std::exception& error) {
            logInfo(std::string("\n executePluginMetaScript Error: ") + error.what());
        }
    }).detach();
}

std::vector<Artifact> HostSweepService::fetchArtifacts()
{
    // An empty list does not count as cached, so the file is read again on each call until it
    // yields artifacts.
    if (!artifacts_.empty())
        return artifacts_;
    return parseArtifactsFromJSON();
}

// Reads the catalogue file into artifacts_. When that fails it starts another meta run and returns
// an empty list at once, without waiting; the caller has to fetch again later to see what the run
// produced.
std::vector<Artifact> HostSweepService::parseArtifactsFromJSON()
{
    try {
        const nlohmann::json document = nlohmann::json::parse(FileManagerService().readData(supportFolderURL_ / jsonFileName));
        // Filled apart from artifacts_, so an entry that fails to parse leaves the old list
        // untouched.
        std::vector<Artifact> parsed;
        // get_ref throws when the top level is not a JSON object, which ends in the catch below
        // like a missing file. Entries come in key order, as the library's default object type is
        // sorted.
        for (const auto& [key, entry] : document.get_ref<const nlohmann::json::object_t&>()) {
            const std::vector<Artifact> artifacts = MacArtifact::fromJSON(entry).allArtifacts();
            parsed.insert(parsed.end(), artifacts.begin(), artifacts.end());
        }
        artifacts_ = std::move(parsed);
        logInfo("Extracted " + std::to_string(artifacts_.size()) + " mac artifacts.");
        return artifacts_;
    } catch (const std::exception& error) {
        logInfo(std::string("Error parseArtifactsFromJSON: ") + error.what());
    }
    // Counts of 0, 1 and 2 still start a run; from 3 on, a failure just gives an empty list. Runs
    // started through executePluginMetaScript are not counted.
    if (metaScriptRunCount_ > 2)
        return {};
    ++metaScriptRunCount_;
    logInfo("Re-runnig plugin meta script, try no " + std::to_string(metaScriptRunCount_));
    runPluginMetaScript();
    return {};
}

// ---------------------------------------------------------------- a collection run

ChildProcess::LaunchConfiguration HostSweepService::launchConfiguration(
    const fs::path& tool, const std::string& inputPath, const std::string& outputPath,
    const std::vector<std::string>& selectedArtifactKeys, const std::optional<std::string>& password,
    bool useSpotlight, const SystemToolPaths& tools)
{
    // True only for a password with text in it; a missing one and an empty one both launch the
    // tool directly, without sudo.
    const bool privileged = password && !password->empty();
    // The tool never takes the password: as root it needs none, and an
    // argument would show it to every user of the machine.
    const std::string passwordArgument = privileged ? "" : password.value_or("''");
    std::vector<std::string> arguments{"process", "-o", outputPath, "-c", "-l", "DEBUG", "-p", passwordArgument,
                                       "--search_method", useSpotlight ? "spotlight" : "manual", "MOUNTED",
                                       inputPath};
    // The artifact keys come last, after the input path; an empty selection adds nothing.
    arguments.insert(arguments.end(), selectedArtifactKeys.begin(), selectedArtifactKeys.end());

    ChildProcess::LaunchConfiguration configuration;
    if (privileged) {
        // exec replaces the shell with the tool, so no shell stays in between to receive signals
        // or give the exit status. Each word is quoted by itself, so a path such as "/Volumes/My
        // Disk" stays one argument.
        std::string commandLine = "exec " + shellSingleQuoted(tool.string());
        for (const std::string& argument : arguments)
            commandLine += " " + shellSingleQuoted(argument);
        configuration = sudoShellLaunch(tools, tools.sh, commandLine);
    } else {
        configuration.executable = tool.string();
        configuration.arguments = std::move(arguments);
        // executeHostSweep writes a password line whenever a password is given, even an empty one,
        // so the direct launch needs an input pipe as well.
        configuration.pipeStandardInput = true;
    }
    // Set after both branches, because sudoShellLaunch replaces the whole configuration.
    configuration.inheritOutput = true;
    return configuration;
}

// Prepares the run on the calling thread, then leaves launching and waiting to a detached one. The
// completion handler is not called if the service ends before the run has been reported, except
// after a failed launch, which is reported regardless.
void HostSweepService::executeHostSweep(const std::string& inputPath, const std::string& outputPath,
                                        const std::vector<std::string>& selectedArtifactKeys,
                                        const std::optional<std::string>& password, bool useSpotlight,
                                        HostSweepProgressHandler progressHandler,
                                        HostSweepCompletionHandler completionHandler)
{
    logInfo("executeHostSweep(inputPath:outputPath:selectedArtifactKeys:password:useSpotlight:progressHandler:"
            "completionHandler:)");
    // reportProgress reads this on the main thread without a lock, so this method has to be called
    // there. It also replaces the handler of an earlier run.
    progressHandler_ = std::move(progressHandler);
    // Each run starts the process it made: a run started meanwhile has its own.
    const auto process = std::make_shared<ChildProcess>();
    {
        // Published before the launch, so skipCurrentArtifact and terminate already act on this
        // run's process.
        std::lock_guard lock(mutex_);
        process_ = process;
    }

    const std::string name = currentToolName();
    const auto path = toolPath(name);
    // This failure alone is reported directly, before the method returns; the later ones go
    // through the main thread's queue.
    if (!path) {
        const std::string description = "HostSweep --> Unable to resolve path for " + name + ".";
        logError(description);
        // No process ran, so there is no exit status to give as the code.
        completionHandler(std::make_exception_ptr(FileServiceError(kDomain, ENOENT, description)));
        return;
    }
    const ChildProcess::LaunchConfiguration configuration =
        launchConfiguration(*path, inputPath, outputPath, selectedArtifactKeys, password, useSpotlight,
                            environment_.tools);

    const std::weak_ptr<HostSweepService> service = weak_from_this();
    const fs::path progressLog = fs::path(outputPath) / "Progress.log";
    // Has to come before polling starts, or the tailer would report the earlier run's lines as
    // this run's progress.
    movePreviousProgressLogAside(progressLog);
    // Every run has a tailer of its own, with no memory of an earlier run's lines.
    const auto logTailer = std::make_shared<LogTailer>();
    {
        std::lock_guard lock(mutex_);
        // Takes the place of the earlier run's tailer, which the service alone was keeping; that
        // run's weak pointer then finds nothing to stop.
        logTailer_ = logTailer;
        // The line callback runs on the tailer's thread and never holds the
        // service there: the tailer's thread must not be the one that ends it.
        logTailer->startPolling(progressLog, 0.1,
                                [service](const std::string& line) { reportProgress(service, line); });
    }

    // The process is shared, so it lives as long as this thread waits for it. The tailer is
    // captured weakly, which leaves the service as its owner.
    std::thread([service, logTailer = std::weak_ptr<LogTailer>(logTailer), process, configuration, password,
                 completionHandler = std::move(completionHandler)] {
        // The service can end before this thread gets to run; the tool is then never started.
        if (service.expired())
            return;
        try {
            process->launch(configuration);
        } catch (const std::exception& error) {
            logInfo(std::string("\n Error: ") + error.what());
            if (const auto tailer = lockTailer(service, logTailer))
                tailer->stop();
            // The exception is taken in the capture, while it is still being handled here; inside
            // the posted block on the main thread there would be none to take.
            mainThread::async([completionHandler, failure = std::current_exception()] { completionHandler(failure); });
            return;
        }
        // The input pipe exists only after the launch. An empty password is still a value, so it
        // gets its line too.
        if (password)
            process->writeStandardInputAndClose(sudoPasswordLine(*password));

        // Blocks this thread for the whole run, however it ends.
        const int status = process->waitUntilExit();
        if (service.expired())
            return;
        // The last lines come before the completion, on the main thread's queue.
        if (const auto tailer = lockTailer(service, logTailer))
            tailer->stopAfterLastRead();
        mainThread::async([service, status, completionHandler] {
            // Checked again because the service can end while this block waits in the queue.
            if (service.expired())
                return;
            if (status == 0) {
                completionHandler(nullptr);
                return;
            }
            const std::string code = std::to_string(status);
            logError("HostSweep --> Failed (exit code: " + code + ")");
            // The tool's exit status becomes the error's code, so a caller can tell failures apart
            // by code().
            completionHandler(std::make_exception_ptr(
                FileServiceError(kDomain, status, "HostSweep --> Process exited with code " + code)));
        });
    }).detach();
}

namespace {

// The character classes of the progress pattern, as the classic locale has them.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// ASCII only: a byte of a multi-byte UTF-8 character is in none of these classes, so a name with
// an accented letter does not match.
bool isWordCharacter(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Matches "\[(\d+)/(\d+)\]\s+(\w+)\s+(completed|skipped)\." at `start` in one
// pass: no class in it overlaps the next, so there is nothing to backtrack,
// and a line of any length costs no stack (std::regex recurses per character).
struct ProgressMatch {
    // These views point into the line that was matched and are valid only as long as it is.
    std::string_view done;
    std::string_view total;
    std::string_view artifactName;
};

// Each step consumes text from `position`, and the first one that fails ends the attempt. "[3/12]
// logs completed." gives done "3", total "12" and artifactName "logs"; text after the full stop is
// ignored.
std::optional<ProgressMatch> matchProgressAt(std::string_view line, std::size_t start)
{
    std::size_t position = start;
    const auto literal = [&](std::string_view text) {
        if (line.substr(position, text.size()) != text)
            return false;
        position += text.size();
        return true;
    };
    // Takes as many characters of the class as there are. An empty result means the pattern's "one
    // or more" is not met.
    const auto run = [&](bool (*inClass)(char)) {
        const std::size_t first = position;
        while (position < line.size() && inClass(line[position]))
            ++position;
        return line.substr(first, position - first);
    };
    ProgressMatch match;
    if (!literal("["))
        return std::nullopt;
    if ((match.done = run(isDigit)).empty() || !literal("/"))
        return std::nullopt;
    if ((match.total = run(isDigit)).empty() || !literal("]"))
        return std::nullopt;
    if (run(isBlank).empty() || (match.artifactName = run(isWordCharacter)).empty() || run(isBlank).empty())
        return std::nullopt;
    // literal moves `position` only on a match, so after "completed." fails "skipped." is tried at
    // the same place.
    if (!literal("completed.") && !literal("skipped."))
        return std::nullopt;
    return match;
}

} // namespace

// "[3/12] logs completed." gives the fraction 0.25, the count "3/12" and the name "logs". In "[x]
// [2/4] logs skipped." the first bracket fails and the second gives 0.5.
std::optional<HostSweepProgress> HostSweepService::parseProgress(std::string_view line)
{
    // The first position where the pattern matches, as a regex search finds it.
    for (std::size_t start = line.find('['); start != std::string_view::npos; start = line.find('[', start + 1)) {
        const auto match = matchProgressAt(line, start);
        if (!match)
            continue;
        const auto done = parseDecimalInteger(match->done);
        const auto total = parseDecimalInteger(match->total);
        // A total of 0 would divide by zero. A match with unusable numbers ends the search; later
        // brackets in the line are not tried.
        if (!done || !total || *total < 1)
            return std::nullopt;
        return HostSweepProgress{static_cast<double>(*done) / static_cast<double>(*total),
                                 std::to_string(*done) + "/" + std::to_string(*total),
                                 std::string(match->artifactName)};
    }
    return std::nullopt;
}

// Parses on the tailer's thread and posts only lines that match, so other log output costs the
// main thread nothing.
void HostSweepService::reportProgress(const std::weak_ptr<HostSweepService>& service, const std::string& line)
{
    const auto progress = parseProgress(line);
    if (!progress)
        return;
    mainThread::async([service, progress = *progress] {
        const auto self = service.lock();
        // The service may have ended since the line was read, and calling an empty std::function
        // would throw.
        if (self && self->progressHandler_)
            self->progressHandler_(progress.fraction, progress.count, progress.artifactName);
    });
}

// ---------------------------------------------------------------- skipping and stopping

std::shared_ptr<LogTailer> HostSweepService::lockTailer(const std::weak_ptr<HostSweepService>& service,
                                                        const std::weak_ptr<LogTailer>& tailer)
{
    // Held by the service alone: gone once the service is, or a later run replaced it.
    const auto self = service.lock();
    if (!self)
        return nullptr;
    // Declared after `self`, so the mutex is released before `self` lets go of the service that
    // contains it. The pointer returned keeps the tailer alive while the caller stops it, even if
    // a new run replaces it meanwhile.
    std::lock_guard lock(self->mutex_);
    return tailer.lock();
}

// Returns a shared copy made under the lock, so callers can use the process unlocked even when a
// new run replaces process_.
std::shared_ptr<ChildProcess> HostSweepService::currentProcess() const
{
    std::lock_guard lock(mutex_);
    return process_;
}

void HostSweepService::skipCurrentArtifact()
{
    const auto process = currentProcess();
    // The tool may still exit between this check and the signal; sendSignal then reports an error,
    // which is logged.
    if (!process->isRunning()) {
        logWarning("HostSweep --> Process not running, cannot send SIGUSR1");
        return;
    }
    // In a privileged run this is sudo's pid; sudo relays the signal to the tool.
    const std::string pid = std::to_string(process->processIdentifier().value_or(-1));
    // sendSignal gives 0 on success and otherwise an error number that strerror can put into
    // words.
    if (const int error = process->sendSignal(SIGUSR1); error != 0)
        logError(std::string("HostSweep --> Failed to send SIGUSR1: ") + std::strerror(error));
    else
        logInfo("HostSweep --> Sent SIGUSR1 to process (pid: " + pid + ")");
}

// Calls onTermination on the calling thread, also when nothing was running. The run's own
// completion handler still comes separately, from the thread that waits for the process, as long
// as the service lives.
void HostSweepService::terminate(std::function<void()> onTermination)
{
    const auto process = currentProcess();
    if (process->isRunning())
        process->terminate();
    if (onTermination)
        onTermination();
}

} // namespace quarn
