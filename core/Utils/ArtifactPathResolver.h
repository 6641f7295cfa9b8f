#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarn {

// Turns an artifact's path template into the files it stands for: "~" (each
// user folder under "/Users"), "<USER>" (each user's name), the browser
// profile placeholder "(Default|Profile \d+|Guest Profile)" (each profile folder),
// the wildcard placeholders ("{UUID}", "<CONTAINER_ID>", ...) and "*" within a
// path element. Symbolic links are never descended into nor returned.
//
// Absolute paths, "/Users" included, are taken below `root`, the machine's
// root folder by default; relative paths against the current directory. A
// trace of the stages goes to standard output. Never fails: a folder that
// cannot be read narrows the result.
class ArtifactPathResolver {
public:
    static std::vector<std::filesystem::path> resolve(const std::string& path,
                                                      const std::filesystem::path& root = "/");

    // Whether `name` matches a path element holding "*" (any run of characters).
    static bool matches(const std::string& name, const std::string& element);
};

} // namespace quarn
