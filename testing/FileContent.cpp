#include "testing/FileContent.h"

#include <fstream>
#include <sstream>

namespace quarn::testing {

std::string contentOf(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

std::filesystem::path putFile(const std::filesystem::path& file, std::string_view content)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(content.data(),
                                                                    static_cast<std::streamsize>(content.size()));
    return file;
}

} // namespace quarn::testing
