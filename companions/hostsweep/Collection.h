#pragma once

#include "companions/hostsweep/ArtifactCatalogue.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quarn::hostsweep {

// How the files of an artifact are found on the volume: by walking its folders
// along the artifact's paths, or by asking the Mac's Spotlight index for
// files of the paths' names (files the index does not know are not found).
enum class SearchMethod { manual, spotlight };

struct CollectionRequest {
    std::filesystem::path volume; // the mounted volume's root
    std::filesystem::path output; // receives <key>/<path on the volume> and Progress.log
    SearchMethod searchMethod = SearchMethod::manual;
    bool keepTimes = false;       // copies keep the access and modification times
    std::vector<ArtifactKind> kinds;
};

// Where a Spotlight search looks: the items of the files at or below a folder,
// each file's path with its name as the index holds it ("kMDItemFSName").
using SpotlightSearch = std::function<std::vector<std::pair<std::filesystem::path, std::string>>(
    const std::filesystem::path& folder)>;

// The files of the volume at one of the paths (relative, with wildcards), by
// walking: a component without wildcards is looked up, one with them lists its
// folder. Links are never followed and only regular files are returned, sorted.
std::vector<std::filesystem::path> findByWalking(const std::filesystem::path& volume,
                                                 const std::vector<std::string>& paths);

// The same files as the index knows them: items whose name and whole path
// relative to the volume match one of the paths, still present as regular
// files reached without a link. Sorted.
std::vector<std::filesystem::path> findBySpotlight(const std::filesystem::path& volume,
                                                   const std::vector<std::string>& paths,
                                                   const SpotlightSearch& search);

// True when every component of the relative path matches the pattern's
// component in the same place (wildcards within a component only).
bool matchesPath(const std::filesystem::path& relative, const std::string& pattern);

// A diagnostic of a run: its progress, or a file that could not be copied.
enum class Severity { debug, error };
using Diagnostics = std::function<void(Severity severity, const std::string& message)>;

struct CollectionResult {
    int collected = 0; // artifacts completed
    int skipped = 0;
    int failedFiles = 0; // files that could not be copied
};

// Collects each artifact in order: finds its files, copies them below
// `<output>/<key>/` and appends "[i/n] KEY completed." or "[i/n] KEY skipped."
// to Progress.log. A skip request (the flag, set by a signal) skips the first
// artifact not yet reported: it is checked after each search and between the
// blocks of a copy, and the file being copied is removed. Nothing below the
// output is written through a link (OutputFolder.h): a file whose way passes
// one is not copied, and the error names the link. Throws std::runtime_error
// when the output or its log cannot be made.
CollectionResult collect(const CollectionRequest& request, const SpotlightSearch& spotlight,
                         std::atomic<bool>& skipRequested, const Diagnostics& log);

} // namespace quarn::hostsweep
