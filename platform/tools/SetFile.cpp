// Stand-in for the Mac's Finder-attribute tool: records attributes such as the
// custom-icon flag ("-a C") for paths inside the simulated Mac's sandbox.

#include "platform/tools/ToolMain.h"

#include <algorithm>
#include <cctype>

namespace fs = std::filesystem;
using namespace quarn::platform;

namespace {

const char* const tool = "SetFile";

int setFile(Sandbox& sandbox, const ToolArguments& arguments)
{
    if (arguments.size() < 3 || arguments[0] != "-a")
        return usageError(tool, "usage: SetFile -a <attributes> <path>...");
    const std::string& letters = arguments[1];
    if (letters.empty() || !std::all_of(letters.begin(), letters.end(), [](unsigned char c) { return std::isalpha(c); }))
        return usageError(tool, "invalid attributes: " + letters);
    for (std::size_t i = 2; i < arguments.size(); ++i) {
        const fs::path path = sandbox.checkedPath(arguments[i]);
        if (!fs::exists(path))
            throw SandboxError(SandboxError::Kind::notFound, "ERROR: File Not Found. (-43)  on file: " + arguments[i]);
        // An upper-case letter sets an attribute, a lower-case one clears it.
        std::string& attributes = sandbox.description().fileAttributes[path.string()];
        for (const char letter : letters) {
            const char flag = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
            std::erase(attributes, flag);
            if (std::isupper(static_cast<unsigned char>(letter)))
                attributes += flag;
        }
        std::sort(attributes.begin(), attributes.end());
    }
    sandbox.save();
    return 0;
}

} // namespace

int main(int argc, char** argv) { return runTool(tool, argc, argv, setFile); }
