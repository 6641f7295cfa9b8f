#include "core/Services/HostSweepService/HostSweepService.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Services/FileManagerService.h"
#include "core/Utils/MainThread.h"
#include "core/Utils/QLogger.h"

#include <csignal>
#include <cstring>
#include <regex>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace quarn {
namespace {

constexpr const char* kDomain = "HostSweep Service";

void logInfo(const std::string& message) { QLogger::log(message, QLogger::LogLevel::info); }
void logWarning(const std::string& message) { QLogger::log(message, QLogger::LogLevel::warning); }
void logError(const std::string& message) { QLogger::log(message, QLogger::LogLevel::error); }

} // namespace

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

void HostSweepService::runPluginMetaScript() const
{
    const std::string name = currentToolName();
    ChildProcess::LaunchConfiguration configuration;
    if (const auto path = toolPath(name))
        configuration.executable = path->string();
    configuration.arguments = {"meta", supportFolderURL_.string()};
    configuration.inheritOutput = true;

    // Nothing waits for the run; its thread only reaps the tool.
    std::thread([configuration = std::move(configuration), name] {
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
    if (!artifacts_.empty())
        return artifacts_;
    return parseArtifactsFromJSON();
}

std::vector<Artifact> HostSweepService::parseArtifactsFromJSON()
{
    try {
        const nlohmann::json document = nlohmann::json::parse(FileManagerService().readData(supportFolderURL_ / jsonFileName));
        std::vector<Artifact> parsed;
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
    const bool privileged = password && !password->empty();
    // The tool never takes the password: as root it needs none, and an
    // argument would show it to every user of the machine.
    const std::string passwordArgument = privileged ? "" : password.value_or("''");
    std::vector<std::string> arguments{"process", "-o", outputPath, "-c", "-l", "DEBUG", "-p", passwordArgument,
                                       "--search_method", useSpotlight ? "spotlight" : "manual", "MOUNTED",
                                       inputPath};
    arguments.insert(arguments.end(), selectedArtifactKeys.begin(), selectedArtifactKeys.end());

    ChildProcess::LaunchConfiguration configuration;
    if (privileged) {
        std::string commandLine = "exec " + shellSingleQuoted(tool.string());
        for (const std::string& argument : arguments)
            commandLine += " " + shellSingleQuoted(argument);
        configuration = sudoShellLaunch(tools, tools.sh, commandLine);
    } else {
        configuration.executable = tool.string();
        configuration.arguments = std::move(arguments);
        configuration.pipeStandardInput = true;
    }
    configuration.inheritOutput = true;
    return configuration;
}

void HostSweepService::executeHostSweep(const std::string& inputPath, const std::string& outputPath,
                                        const std::vector<std::string>& selectedArtifactKeys,
                                        const std::optional<std::string>& password, bool useSpotlight,
                                        HostSweepProgressHandler progressHandler,
                                        HostSweepCompletionHandler completionHandler)
{
    logInfo("executeHostSweep(inputPath:outputPath:selectedArtifactKeys:password:useSpotlight:progressHandler:"
            "completionHandler:)");
    progressHandler_ = std::move(progressHandler);
    // Each run starts the process it made: a run started meanwhile has its own.
    const auto process = std::make_shared<ChildProcess>();
    {
        std::lock_guard lock(mutex_);
        process_ = process;
    }

    const std::string name = currentToolName();
    const auto path = toolPath(name);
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
    {
        std::lock_guard lock(mutex_);
        // The line callback runs on the tailer's thread and never holds the
        // service there: the tailer's thread must not be the one that ends it.
        logTailer_.startPolling(fs::path(outputPath) / "Progress.log", 0.1,
                                [service](const std::string& line) { reportProgress(service, line); });
    }

    std::thread([service, process, configuration, password, completionHandler = std::move(completionHandler)] {
        if (service.expired())
            return;
        try {
            process->launch(configuration);
        } catch (const std::exception& error) {
            logInfo(std::string("\n Error: ") + error.what());
            if (const auto self = service.lock()) {
                std::lock_guard lock(self->mutex_);
                self->logTailer_.stop();
            }
            mainThread::async([completionHandler, failure = std::current_exception()] { completionHandler(failure); });
            return;
        }
        if (password)
            process->writeStandardInputAndClose(sudoPasswordLine(*password));

        const int status = process->waitUntilExit();
        if (const auto self = service.lock()) {
            // The last lines come before the completion, on the main thread's queue.
            std::lock_guard lock(self->mutex_);
            self->logTailer_.stopAfterLastRead();
        } else {
            return;
        }
        mainThread::async([service, status, completionHandler] {
            if (service.expired())
                return;
            if (status == 0) {
                completionHandler(nullptr);
                return;
            }
            const std::string code = std::to_string(status);
            logError("HostSweep --> Failed (exit code: " + code + ")");
            completionHandler(std::make_exception_ptr(
                FileServiceError(kDomain, status, "HostSweep --> Process exited with code " + code)));
        });
    }).detach();
}

std::optional<HostSweepProgress> HostSweepService::parseProgress(std::string_view line)
{
    static const std::regex pattern(R"(\[(\d+)/(\d+)\]\s+(\w+)\s+(completed|skipped)\.)");
    std::match_results<std::string_view::const_iterator> match;
    if (!std::regex_search(line.begin(), line.end(), match, pattern))
        return std::nullopt;
    const auto done = parseDecimalInteger(std::string_view(&*match[1].first, static_cast<std::size_t>(match[1].length())));
    const auto total = parseDecimalInteger(std::string_view(&*match[2].first, static_cast<std::size_t>(match[2].length())));
    if (!done || !total || *total < 1)
        return std::nullopt;
    return HostSweepProgress{static_cast<double>(*done) / static_cast<double>(*total),
                             std::to_string(*done) + "/" + std::to_string(*total), match[3].str()};
}

void HostSweepService::reportProgress(const std::weak_ptr<HostSweepService>& service, const std::string& line)
{
    const auto progress = parseProgress(line);
    if (!progress)
        return;
    mainThread::async([service, progress = *progress] {
        const auto self = service.lock();
        if (self && self->progressHandler_)
            self->progressHandler_(progress.fraction, progress.count, progress.artifactName);
    });
}

// ---------------------------------------------------------------- skipping and stopping

std::shared_ptr<ChildProcess> HostSweepService::currentProcess() const
{
    std::lock_guard lock(mutex_);
    return process_;
}

void HostSweepService::skipCurrentArtifact()
{
    const auto process = currentProcess();
    if (!process->isRunning()) {
        logWarning("HostSweep --> Process not running, cannot send SIGUSR1");
        return;
    }
    // In a privileged run this is sudo's pid; sudo relays the signal to the tool.
    const std::string pid = std::to_string(process->processIdentifier().value_or(-1));
    if (const int error = process->sendSignal(SIGUSR1); error != 0)
        logError(std::string("HostSweep --> Failed to send SIGUSR1: ") + std::strerror(error));
    else
        logInfo("HostSweep --> Sent SIGUSR1 to process (pid: " + pid + ")");
}

void HostSweepService::terminate(std::function<void()> onTermination)
{
    const auto process = currentProcess();
    if (process->isRunning())
        process->terminate();
    if (onTermination)
        onTermination();
}

} // namespace quarn
