#include "companions/hostsweep/ArtifactCatalogue.h"

namespace quarn::hostsweep {
namespace {

using nlohmann::json;

json absolutePaths(const std::vector<std::string>& paths)
{
    json list = json::array();
    for (const auto& path : paths)
        list.push_back("/" + path);
    return list;
}

} // namespace

const std::vector<ArtifactPlugin>& artifactCatalogue()
{
    static const std::vector<ArtifactPlugin> catalogue{
        {{"SAFARI", "Safari", "Browsing history, downloads and bookmarks of Safari.", {}},
         "1.0",
         false,
         {{"SAFARI_HISTORY", "Safari History", "Visited pages with their visit times.",
           {"Users/*/Library/Safari/History.db", "Users/*/Library/Safari/History.db-wal"}},
          {"SAFARI_DOWNLOADS", "Safari Downloads", "Files downloaded with Safari and where they came from.",
           {"Users/*/Library/Safari/Downloads.plist"}},
          {"SAFARI_BOOKMARKS", "Safari Bookmarks", "Bookmarks and the reading list.",
           {"Users/*/Library/Safari/Bookmarks.plist"}}}},
        {{"SHELL_HISTORY", "Shell History", "Commands typed in Terminal, per user and shell.",
          {"Users/*/.zsh_history", "Users/*/.bash_history", "Users/*/.zsh_sessions/*.history"}},
         "1.0",
         false,
         {}},
        {{"QUARANTINE_EVENTS", "Quarantine Events", "Downloaded files the system marked with their origin.",
          {"Users/*/Library/Preferences/com.apple.LaunchServices.QuarantineEventsV2"}},
         "1.0",
         false,
         {}},
        {{"PERSISTENCE", "Persistence", "Programs the system starts on its own.", {}},
         "1.1",
         false,
         {{"LAUNCH_AGENTS", "Launch Agents", "Jobs started at login, for every user or one.",
           {"Library/LaunchAgents/*.plist", "Users/*/Library/LaunchAgents/*.plist"}},
          {"LAUNCH_DAEMONS", "Launch Daemons", "Jobs started with the system.", {"Library/LaunchDaemons/*.plist"}}}},
        {{"INSTALL_HISTORY", "Install History", "Software and updates installed, with their dates.",
          {"Library/Receipts/InstallHistory.plist"}},
         "1.0",
         false,
         {}},
        {{"SYSTEM_INFO", "System Information", "System version and network configuration.",
          {"System/Library/CoreServices/SystemVersion.plist",
           "Library/Preferences/SystemConfiguration/preferences.plist"}},
         "1.0",
         false,
         {}},
        {{"TEMPORARY_FILES", "Temporary Files", "Files in the system's temporary folders; gone at restart.",
          {"private/tmp/*", "private/var/tmp/*"}},
         "1.0",
         true,
         {}},
    };
    return catalogue;
}

json pluginMetadata(const std::vector<ArtifactPlugin>& catalogue)
{
    json document = json::object();
    for (const ArtifactPlugin& plugin : catalogue) {
        json subPlugins = json::array();
        for (const ArtifactKind& kind : plugin.subPlugins)
            subPlugins.push_back({{"KEY", kind.key},
                                  {"NAME", kind.name},
                                  {"DESCRIPTION", kind.description},
                                  {"ARTEFACT", absolutePaths(kind.paths)}});
        json entry = {{"P_KEY", plugin.kind.key},
                      {"P_NAME", plugin.kind.name},
                      {"P_VERSION", plugin.version},
                      {"P_DESCRIPTION", plugin.kind.description},
                      {"IS_VOLATILE", plugin.isVolatile},
                      {"SUB-PLUGINS", std::move(subPlugins)}};
        if (plugin.subPlugins.empty())
            entry["P_ARTIFACT"] = absolutePaths(plugin.kind.paths);
        document[plugin.kind.key] = std::move(entry);
    }
    return document;
}

std::optional<std::vector<ArtifactKind>> kindsForKey(std::string_view key, const std::vector<ArtifactPlugin>& catalogue)
{
    for (const ArtifactPlugin& plugin : catalogue) {
        if (plugin.kind.key == key)
            return plugin.subPlugins.empty() ? std::vector<ArtifactKind>{plugin.kind} : plugin.subPlugins;
        for (const ArtifactKind& kind : plugin.subPlugins)
            if (kind.key == key)
                return std::vector<ArtifactKind>{kind};
    }
    return std::nullopt;
}

} // namespace quarn::hostsweep
