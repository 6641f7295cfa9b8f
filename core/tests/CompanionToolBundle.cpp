/*
 * Fills a temporary bundle folder with tools copied from the module's own resources or written as
 * shell scripts, so a test decides which tools exist and which can run.
 */
#include "core/tests/CompanionToolBundle.h"

#include <fstream>

namespace fs = std::filesystem;

namespace quarn::testing {

void CompanionToolBundle::placeRealTool(const std::string& name, bool executable) const
{
    const fs::path target = folder_ / name;
    fs::copy_file(Bundle::module().resourcePath() / name, target, fs::copy_options::overwrite_existing);
    // Set in both cases, so the mode does not depend on the source file's or on that of a file
    // overwritten.
    fs::permissions(target, executable ? fs::perms(0755) : fs::perms(0644));
}

void CompanionToolBundle::placeAllRealToolsBut(const std::string& left) const
{
    for (const char* name : toolNames)
        if (name != left)
            placeRealTool(name);
}

void CompanionToolBundle::placeScript(const std::string& name, const std::string& body) const
{
    const fs::path target = folder_ / name;
    // The unnamed stream closes at the end of this statement, so the script is fully written
    // before anything can run it.
    std::ofstream(target) << "#!/bin/sh\n" << body << '\n';
    fs::permissions(target, fs::perms(0755));
}

} // namespace quarn::testing
