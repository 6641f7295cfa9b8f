/*
 * Runs two bundled command-line programs and turns what they leave or print into artifacts,
 * progress reports and a completion call. The plugin list travels through the support folder: a
 * detached thread runs the lister, and a later call parses its file and keeps the result in
 * `artifacts_`. A parser run first writes the chosen profile, then launches the program on a
 * thread of its own, which scans each output chunk for progress and posts the callbacks to the
 * main thread. That thread shares `process_` with the service, so a stop request reaches the run
 * started last.
 */
#include "core/Services/iOS-Services/IleapService.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/MainThread.h"
#include "core/Utils/QLogger.h"
#include "core/Utils/SupportedFileExtensions.h"
#include "platform/ChildProcess.h"

#include <cerrno>
#include <system_error>
#include <thread>

namespace quarn {

namespace fs = std::filesystem;

namespace {

std::system_error missingTool(std::string_view tool)
{
    return std::system_error(std::make_error_code(std::errc::no_such_file_or_directory),
                             std::string(tool) + " is not in the resource bundle");
}

// The parser's output is read as its pattern "\[(\d+)/(\d+)\]\s+(\w+)" reads
// it, in one pass without backtracking: a long chunk costs no stack.
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Plain comparisons do not depend on the locale and stay defined for negative char values, which
// std::isspace does not accept.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isWordCharacter(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// Returns a view into `text`, empty when the first character does not fit. `from` may equal the
// size of the text but not exceed it, or substr throws; progressAt keeps to this by checking its
// position before each step past a character.
template <typename Predicate>
std::string_view leadingRun(std::string_view text, std::size_t from, Predicate predicate)
{
    std::size_t end = from;
    while (end < text.size() && predicate(text[end]))
        ++end;
    return text.substr(from, end - from);
}

// The views point into the scanned chunk, so they must be converted or copied before that buffer
// goes away, as progress() does.
struct ProgressMatch {
    std::string_view done, total, name;
};

// The caller must pass the index of a '['; it is not checked here. For "[3/12] calls" at 0, the
// done count is "3", the slash is at 2, the total "12" starts at 3, the bracket is at 5, the space
// at 6 and the name starts at 7.
std::optional<ProgressMatch> progressAt(std::string_view text, std::size_t at)
{
    std::size_t position = at + 1; // past '['
    const std::string_view done = leadingRun(text, position, isDigit);
    position += done.size();
    // The bounds test has to come before the indexing: a chunk may end right after the digits,
    // which then is no match.
    if (done.empty() || position >= text.size() || text[position] != '/')
        return std::nullopt;
    const std::string_view total = leadingRun(text, ++position, isDigit);
    position += total.size();
    if (total.empty() || position >= text.size() || text[position] != ']')
        return std::nullopt;
    const std::string_view space = leadingRun(text, ++position, isSpace);
    const std::string_view name = leadingRun(text, position + space.size(), isWordCharacter);
    if (space.empty() || name.empty())
        return std::nullopt;
    return ProgressMatch{done, total, name};
}

} // namespace

IleapService::IleapService(AppType appType, fs::path supportFolderURL, FileManagerService fileService,
                           const Bundle& bundle, std::function<MacArchitecture()> architecture,
                           std::ostream& standardOutput)
    : appType_(appType)
    , supportFolderURL_(std::move(supportFolderURL))
    , fileService_(std::move(fileService))
    , bundle_(bundle)
    , architecture_(std::move(architecture))
    , standardOutput_(&standardOutput)
{
}

std::string IleapService::toolName(std::string_view tool, MacArchitecture architecture)
{
    return companionToolName(tool, architecture);
}

std::vector<std::string> IleapService::dictpullArguments(const fs::path& pluginsFolder, const fs::path& supportFolder)
{
    return {"-i", pluginsFolder.string(), "-o", supportFolder.string()};
}

std::vector<std::string> IleapService::ileappArguments(const std::string& inputPath, const std::string& outputPath,
                                                       const fs::path& profile)
{
    return {"-t", "itunes", "-i", inputPath, "-o", outputPath, "-m", profile.string()};
}

std::optional<IleapService::Progress> IleapService::progress(std::string_view chunk)
{
    // A bracket that opens something else is passed over: in "[INFO] [2/4] sms" the one at 0 fails
    // on 'I' and the one at 7 matches.
    for (std::size_t at = chunk.find('['); at != std::string_view::npos; at = chunk.find('[', at + 1)) {
        const std::optional<ProgressMatch> match = progressAt(chunk, at);
        if (!match)
            continue;
        // Only the first match counts, whatever its numbers.
        const std::optional<std::int64_t> done = parseDecimalInteger(match->done);
        const std::optional<std::int64_t> total = parseDecimalInteger(match->total);
        if (!done || !total || *total < 1)
            return std::nullopt;
        // The count text is rebuilt from the parsed numbers, not copied from the chunk. "[3/12]
        // calls" gives 0.25, "3/12" and "calls".
        return Progress{static_cast<double>(*done) / static_cast<double>(*total),
                        std::to_string(*done) + "/" + std::to_string(*total), std::string(match->name)};
    }
    return std::nullopt;
}

// The architecture is asked for at each lookup, not kept from construction. Both callers take an
// empty result to mean that the program is missing.
std::optional<fs::path> IleapService::tool(std::string_view name) const
{
    return bundle_.pathForResource(toolName(name, architecture_()));
}

// An existing list is only parsed, and no program starts. Otherwise the call returns with
// `artifacts_` unchanged while the lister may still be working, so callers cannot expect artifacts
// right afterwards.
void IleapService::executeParsePluginsDirectoryScript()
{
    logInfo("executeParsePluginsDirectoryScript()");
    if (fileService_.exists(pluginListFile())) {
        logInfo("Already have json at app support dir, don't need to run the script");
        parseExtractedArtifacts();
        return;
    }
    const fs::path resources = bundle_.resourcePath();
    if (!fs::is_directory(resources)) {
        *standardOutput_ << "artifacts dir not found" << std::endl;
        return;
    }

    std::vector<std::string> argv = dictpullArguments(resources / "artifacts", supportFolderURL_);
    const std::optional<fs::path> executable = tool("dictpull");
    // The program's path has to be the first element. A missing program leaves an empty string
    // there, and `found` keeps the thread from starting it.
    argv.insert(argv.begin(), executable ? executable->string() : std::string());

    // Nothing waits for the lister: it writes the plugin list, which a later
    // call reads. Its thread only reaps it.
    std::thread([argv = std::move(argv), found = executable.has_value()] {
        const auto started = found ? platform::ChildProcess::start(argv, platform::ChildProcess::Output::inherit,
                                                                   platform::ChildProcess::Output::inherit)
                                   : std::nullopt;
        if (!started) {
            // errno is read before logging can change it. It says nothing about a missing program,
            // for which start was not called, so that case brings its own error.
            const std::system_error error = found ? std::system_error(errno, std::generic_category(), argv.front())
                                                  : missingTool("dictpull");
            logInfo(std::string("\n executeParsePluginsDirectoryScript Error: ") + error.what());
            return;
        }
        platform::ChildProcess::wait(started->pid);
    }).detach();
}

// While the cache is empty each call tries the file again, which is how a list written since the
// last call gets picked up. Once it holds artifacts, the file is not read here.
std::vector<Artifact> IleapService::fetchArtifacts()
{
    return artifacts_.empty() ? parseExtractedArtifacts() : artifacts_;
}

std::vector<Artifact> IleapService::parseExtractedArtifacts()
{
    std::string data;
    try {
        // Only the reading is guarded: an unreadable file keeps the artifacts loaded earlier,
        // whereas an exception from flattening would reach the caller.
        data = fileService_.readData(pluginListFile());
    } catch (const std::exception&) {
        logInfo("Could not found extracted_artifacts.json");
        return artifacts_;
    }
    artifacts_ = flattenArtifacts(data);
    logInfo("Extracted " + std::to_string(artifacts_.size()) + " artifacts.");
    return artifacts_;
}

// `completionHandler` must be callable, since it is invoked without a check, unlike
// `progressHandler`. The profile is written before the process starts because its path is one of
// the parser's arguments.
void IleapService::executeILeapp(const std::string& inputPath, const std::string& outputPath,
                                 const std::vector<Artifact>& selectedArtifacts,
                                 IleapProgressHandler progressHandler, IleapCompletion completionHandler)
{
    logInfo("executeILeapp(inputPath:outputPath:selectedArtifacts:progressHandler:completionHandler:)");

    const std::optional<fs::path> profile = fileService_.writeArtifactsToFile(
        selectedArtifacts, supportFolderURL_, "selected_plugins", SupportedFileExtensions::ilprofile);
    if (!profile) {
        completionHandler(std::make_exception_ptr(
            FileServiceError("IleapService", -666, "Failed to write artifacts to selected_plugins.ilprofile.")));
        return;
    }

    // Each run gets a new object. The thread holds its own reference, so replacing `process_` or
    // destroying the service does not destroy the one in use.
    process_ = std::make_shared<ChildProcess>();
    ChildProcess::LaunchConfiguration configuration;
    // Without the program the path stays empty, and the thread throws for it, so this failure
    // takes the same route to the main thread as a failed launch.
    if (const std::optional<fs::path> executable = tool("ileapp"))
        configuration.executable = executable->string();
    configuration.arguments = ileappArguments(inputPath, outputPath, *profile);
    configuration.mergeStandardError = true; // one pipe, so progress keeps the parser's order

    std::thread([process = process_, configuration = std::move(configuration),
                 progressHandler = std::move(progressHandler), completion = std::move(completionHandler),
                 standardOutput = standardOutput_] {
        try {
            if (configuration.executable.empty())
                throw missingTool("ileapp");
            process->launch(configuration);
        } catch (const std::exception& error) {
            logInfo(std::string("\n Error: ") + error.what());
            // The exception must be captured here, inside the handler: when the posted task runs,
            // there is no current exception left to ask for.
            mainThread::async([completion, failure = std::current_exception()] { completion(failure); });
            return;
        }

        // A chunk that is empty or not valid UTF-8 is skipped whole, neither logged nor searched.
        // The posted task copies the handler and the progress because it may run after this call
        // has returned.
        const auto onChunk = [&progressHandler](std::string_view bytes) {
            if (bytes.empty() || !isValidUtf8(bytes))
                return;
            logInfo(bytes);
            if (const std::optional<Progress> reported = progress(bytes))
                mainThread::async([progressHandler, reported = *reported] {
                    if (progressHandler)
                        progressHandler(reported.fraction, reported.count, reported.plugin);
                });
        };
        // The chunk handlers have seen all output by now: nothing is left unread.
        const int status = process->collectUntilExit(onChunk, {}, false).exitStatus;

        // Only status 0 counts as success. Any other becomes the code of the error, including the
        // signal number when a signal ended the parser.
        mainThread::async([status, completion, standardOutput] {
            if (status == 0) {
                logInfo("iLEAPP --> Successfully finished with code: " + std::to_string(status) + "\n");
                completion(nullptr);
                return;
            }
            *standardOutput << "iLEAPP --> Process failed (exit code: " << status << std::endl;
            completion(std::make_exception_ptr(FileServiceError(
                "iLeap Service", status, "iLEAPP --> Process exited with code " + std::to_string(status))));
        });
    }).detach();
}

void IleapService::terminateILeapp(std::function<void()> onTermination)
{
    // `process_` is set from construction on, so calling this before the first run is harmless.
    // `onTermination` may be empty, and it runs on the calling thread even when nothing was
    // running.
    if (process_->isRunning())
        process_->terminate();
    if (onTermination)
        onTermination();
}

} // namespace quarn
