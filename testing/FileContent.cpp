#include "testing/FileContent.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace quarn::testing {

std::string contentOf(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream content;
    content << stream.rdbuf();
    return content.str();
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return 0;
    return status.st_mode & 07777;
}

std::filesystem::path putFile(const std::filesystem::path& file, std::string_view content)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(content.data(),
                                                                    static_cast<std::streamsize>(content.size()));
    return file;
}

std::map<std::string, std::string> folderContents(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        const auto name = fs::relative(entry.path(), folder).string();
        if (fs::is_regular_file(status)) {
            const std::string bytes = contentOf(entry.path());
            contents[name] = std::to_string(bytes.size()) + " bytes, hash " +
                             std::to_string(std::hash<std::string>{}(bytes));
        }
        else
            contents[name] = "<kind " + std::to_string(static_cast<int>(status.type())) + ">";
    }
    return contents;
}

} // namespace quarn::testing
