// dictpull: lists the mobile-artifact parser's plugins for the applications.
//
//   dictpull -i <plugin folder> -o <output folder>
//
// Reads the plugin description files of the folder (see ParserPlugin.h) and
// writes <output folder>/extracted_artifacts.json: an object of description
// files, each an object of its plugins by key, with the members that describe
// a plugin to the examiner (the parser's own settings stay behind). The list
// is written under a temporary name and renamed, so a reader never sees half
// of it. Exit status 0 on success, 1 when the folder cannot be read or the
// list cannot be written, 2 on a usage error.
#include "companions/ileapp/ParserPlugin.h"

#include "core/Utils/AtomicFileWriter.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kDescriptiveMembers[] = {"name",     "description", "author",       "version",
                                               "date",     "requirements", "category",    "notes",
                                               "paths",    "output_types", "artifact_icon", "function"};

int usage(const std::string& problem)
{
    std::cerr << "dictpull: " << problem << "\nusage: dictpull -i <plugin folder> -o <output folder>\n";
    return 2;
}

// The list, taking the plugins' descriptive members. The plugins come file by
// file, each key once in its file.
nlohmann::ordered_json pluginList(std::vector<quarn::ileapp::ParserPlugin>&& plugins)
{
    using nlohmann::ordered_json;
    using Members = std::vector<std::pair<std::string, ordered_json>>;
    Members files;
    for (auto first = plugins.begin(); first != plugins.end();) {
        const auto last = std::find_if(first, plugins.end(), [&](const quarn::ileapp::ParserPlugin& plugin) {
            return plugin.fileName != first->fileName;
        });
        Members entries;
        entries.reserve(static_cast<std::size_t>(last - first));
        for (auto plugin = first; plugin != last; ++plugin) {
            ordered_json entry = ordered_json::object();
            for (const char* member : kDescriptiveMembers)
                if (const auto found = plugin->definition.find(member); found != plugin->definition.end())
                    entry[member] = std::move(*found);
            entries.emplace_back(std::move(plugin->key), std::move(entry));
        }
        files.emplace_back(std::move(first->fileName), quarn::ileapp::orderedObject(std::move(entries)));
        first = last;
    }
    return quarn::ileapp::orderedObject(std::move(files));
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if ((argument == "-i" || argument == "-o") && index + 1 < argc && !options.contains(argument))
            options[argument] = argv[++index];
        else
            return usage("unexpected argument " + argument);
    }
    if (options["-i"].empty() || options["-o"].empty())
        return usage("-i and -o are required");

    try {
        std::vector<quarn::ileapp::ParserPlugin> plugins = quarn::ileapp::readPluginFolder(options["-i"], std::cerr);
        const std::size_t count = plugins.size();
        const fs::path output = options["-o"];
        fs::create_directories(output);
        quarn::writeFileAtomically(output / "extracted_artifacts.json", pluginList(std::move(plugins)).dump(2) + "\n");
        std::cout << "Listed " << count << " plugins in " << (output / "extracted_artifacts.json").string()
                  << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "dictpull: " << error.what() << std::endl;
        return 1;
    }
}
