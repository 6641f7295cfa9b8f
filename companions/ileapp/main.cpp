// ileapp: parses an unencrypted device backup with the plugins a profile names.
//
//   ileapp -t itunes -i <backup folder> -o <report folder> -m <profile>
//
// The profile is JSON: {"format_version": 1, "leapp": "ileapp", "plugins": [keys]}.
// The plugins are the description files of the "artifacts" folder beside the
// program. Each plugin writes <report folder>/<key>.tsv and then prints
// "[done/total] <key> completed." (or "failed."). The backup is untrusted:
// its files are found through its "Manifest.db" with the manifest's checks,
// and nothing is written outside the report folder.
//
// A file of the backup that cannot be read or parsed, and a manifest row that
// is refused or whose file the backup does not hold, is named on standard
// error and left out of its plugin's report, which the plugin's other files
// still fill; that plugin then prints "failed." with the number it skipped.
//
// Exit status 0 when every plugin ran over all its files, 1 when a plugin
// failed or skipped a file, 2 on a usage error (arguments, profile, a plugin
// the folder does not hold), 3 when the backup cannot be read. Each signal
// that would end it and that it can catch (terminationSignals(): SIGTERM,
// SIGINT, SIGHUP, SIGQUIT, SIGPIPE when the reader of its output is gone,
// SIGXFSZ past a file-size limit, SIGALRM, SIGUSR1, ...) ends it by that
// signal once its private copies of the backup's databases (in the temporary
// folder) are removed; one that it was started with ignored stays ignored.
// Each run holds a lock on its copies' folders, and removes, naming them on
// standard error, those that a run ended by SIGKILL or a power cut left.
#include "companions/ileapp/ArtifactParsers.h"
#include "companions/ileapp/ParserPlugin.h"
#include "core/Utils/EvidenceDatabaseCopy.h"
#include "core/Utils/TextExtraction/RegularFile.h"

#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace quarn;
using namespace quarn::ileapp;

namespace {

constexpr int kPluginFailed = 1;
constexpr int kUsage = 2;
constexpr int kUnreadableBackup = 3;

int usage(const std::string& problem)
{
    std::cerr << "ileapp: " << problem << "\nusage: ileapp -t itunes -i <backup> -o <report folder> -m <profile>\n";
    return kUsage;
}

// The profile's plugin keys, each once, in order; throws a message when the
// profile is not one of ours.
std::vector<std::string> profilePlugins(const fs::path& profile)
{
    std::string text;
    try {
        text = readRegularFile(profile, RegularFile::Links::follow, largestPluginFile);
    } catch (const fs::filesystem_error& failure) {
        throw std::runtime_error("cannot read the profile " + profile.string() + ": "
                                 + (failure.code() == std::errc::file_too_large ? "it is " + tooLargeReason()
                                                                                 : failure.code().message()));
    }
    const nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object() || document.value("format_version", nlohmann::json()) != 1
        || document.value("leapp", nlohmann::json()) != "ileapp" || !document.contains("plugins")
        || !document["plugins"].is_array())
        throw std::runtime_error(profile.string() + " is not an ileapp profile of format 1");
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const nlohmann::json& key : document["plugins"]) {
        if (!key.is_string())
            throw std::runtime_error("the profile lists a plugin that is not text");
        if (seen.insert(key.get<std::string>()).second)
            keys.push_back(key.get<std::string>());
    }
    return keys;
}

fs::path pluginFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path() / "artifacts";
}

} // namespace

int main(int argc, char** argv)
{
    // Its private copies of the backup's databases go with it when it is stopped.
    EvidenceDatabaseCopy::removeCopiesOnTermination();

    std::map<std::string, std::string> options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if ((argument == "-t" || argument == "-i" || argument == "-o" || argument == "-m") && index + 1 < argc
            && !options.contains(argument))
            options[argument] = argv[++index];
        else
            return usage("unexpected argument " + argument);
    }
    if (options.size() != 4 || options["-i"].empty() || options["-o"].empty() || options["-m"].empty())
        return usage("-t, -i, -o and -m are required");
    if (options["-t"] != "itunes")
        return usage("the only input type is itunes");

    std::vector<ParserPlugin> selected;
    try {
        std::map<std::string, ParserPlugin> available;
        for (ParserPlugin& plugin : readPluginFolder(pluginFolder(), std::cerr))
            available.emplace(plugin.key, std::move(plugin));
        for (const std::string& key : profilePlugins(options["-m"])) {
            // Keys become file names: only the plugin folder's own keys are accepted.
            const auto found = available.find(key);
            if (!isPluginName(key) || found == available.end())
                return usage("the profile names a plugin that the plugin folder does not hold");
            selected.push_back(found->second);
        }
    } catch (const std::exception& error) {
        return usage(error.what());
    }

    // Copies that a run ended by SIGKILL or a power cut left behind; those of
    // a run still going on stay locked and are left alone.
    try {
        for (const Leftover& leftover : EvidenceDatabaseCopy::removeLeftovers())
            std::cerr << "ileapp: " << leftover.description() << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "ileapp: cannot look for copies that stopped runs left: " << error.what() << std::endl;
    }

    std::optional<BackupManifest> manifest;
    try {
        manifest.emplace(options["-i"]);
    } catch (const std::exception& error) {
        std::cerr << "ileapp: the backup cannot be read: " << error.what() << std::endl;
        return kUnreadableBackup;
    }
    const fs::path output = options["-o"];
    std::error_code folderError;
    fs::create_directories(output, folderError);
    if (folderError)
        return usage("cannot create the report folder " + output.string() + ": " + folderError.message());

    std::cout << "Parsing " << options["-i"] << " with " << selected.size() << " plugins" << std::endl;
    int status = 0;
    const std::size_t total = selected.size();
    for (std::size_t index = 0; index < total; ++index) {
        const ParserPlugin& plugin = selected[index];
        const std::string progress = "[" + std::to_string(index + 1) + "/" + std::to_string(total) + "] ";
        try {
            const Report report = runPlugin(plugin, *manifest, std::cerr);
            if (report.filesRead > 0) {
                writeTsv(report, replaceableDestination(output, {plugin.key + ".tsv"}));
                std::cout << plugin.key << ": " << report.rows.size() << " rows from " << report.filesRead
                          << " files" << std::endl;
            } else if (report.filesSkipped == 0) {
                std::cout << plugin.key << ": no file of the backup matches" << std::endl;
            }
            if (report.filesSkipped > 0) {
                // The report lacks the rows of the files named on standard error.
                std::cout << plugin.key << ": " << report.filesSkipped << " files skipped" << std::endl;
                std::cout << progress << plugin.key << " failed." << std::endl;
                status = kPluginFailed;
            } else {
                std::cout << progress << plugin.key << " completed." << std::endl;
            }
        } catch (const std::exception& error) {
            // A file that does not parse, a refused report file or a failed
            // write: the other plugins still run.
            std::cerr << plugin.key << ": " << error.what() << std::endl;
            std::cout << progress << plugin.key << " failed." << std::endl;
            status = kPluginFailed;
        }
    }
    std::cout << "Reports written to " << output.string() << std::endl;
    return status;
}
