/*
 * Moves whole files through standard streams for tests; parent folders are made before the stream
 * opens, because an ofstream creates just the file itself.
 */
#include "core/tests/TestFiles.h"

#include <fstream>
#include <sstream>

namespace quarn::testing {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << content;
}

} // namespace quarn::testing
