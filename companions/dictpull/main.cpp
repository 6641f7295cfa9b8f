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

#include <iostream>
#include <map>
#include <string>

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

nlohmann::ordered_json pluginList(const std::vector<quarn::ileapp::ParserPlugin>& plugins)
{
    nlohmann::ordered_json list = nlohmann::ordered_json::object();
    for (const quarn::ileapp::ParserPlugin& plugin : plugins) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        for (const char* member : kDescriptiveMembers)
            if (plugin.definition.contains(member))
                entry[member] = plugin.definition[member];
        list[plugin.fileName][plugin.key] = std::move(entry);
    }
    return list;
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
        const auto plugins = quarn::ileapp::readPluginFolder(options["-i"], std::cerr);
        const fs::path output = options["-o"];
        fs::create_directories(output);
        quarn::writeFileAtomically(output / "extracted_artifacts.json", pluginList(plugins).dump(2) + "\n");
        std::cout << "Listed " << plugins.size() << " plugins in " << (output / "extracted_artifacts.json").string()
                  << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "dictpull: " << error.what() << std::endl;
        return 1;
    }
}
