// Stand-in for the Mac's disk-image tool, working on the simulated Mac's sandbox.

#include "platform/tools/ToolMain.h"

#include <iostream>

namespace fs = std::filesystem;
using nlohmann::json;
using namespace quarn::platform;

namespace {

// Verifies, attaches, detaches and creates disk images inside the simulated Mac's sandbox. The
// first argument selects the verb in hdiutil(), which passes the remaining ones to a handler.
// Handlers strip or parse their options, then leave the real work to Sandbox or DiskImage and
// print the outcome. Wrong usage and expected failures come back as a return value, while a bad
// option value is thrown as an exception.
const char* const tool = "hdiutil";

// The path is resolved through the sandbox before the file is read, but messages repeat it as the
// user typed it.
int verify(Sandbox& sandbox, const std::string& image)
{
    const fs::path file = sandbox.checkedPath(image);
    if (!DiskImage::verify(file)) {
        std::cerr << "hdiutil: verify failed - image data corrupted or not recognized: " << image << '\n';
        return 1;
    }
    std::cout << "hdiutil: verify: checksum of \"" << image << "\" is VALID\n";
    return 0;
}

int attach(Sandbox& sandbox, ToolArguments arguments)
{
    const bool plist = takeFlag(arguments, "-plist");
    // These two flags are accepted and dropped without effect. They must still be removed, or the
    // count below would take them for images.
    takeFlag(arguments, "-nobrowse");
    takeFlag(arguments, "-readonly");
    if (arguments.size() != 1)
        return usageError(tool, "usage: hdiutil attach <image> [-plist] [-nobrowse]");
    const AttachedImage attached = sandbox.attach(arguments.front());
    // The layout reported is fixed: the whole image device and one HFS slice, "s1", which alone
    // has a mount point. For an identifier of disk5 the entries are /dev/disk5 and /dev/disk5s1.
    const json entities = json::array({
        {{"content-hint", "GUID_partition_scheme"},
         {"dev-entry", "/dev/" + attached.identifier},
         {"potentially-mountable", false}},
        {{"content-hint", "Apple_HFS"},
         {"dev-entry", "/dev/" + attached.identifier + "s1"},
         {"mount-point", attached.mountPoint},
         {"potentially-mountable", true},
         {"volume-kind", "hfs"}},
    });
    if (plist) {
        printPlist({{"system-entities", entities}});
    } else {
        std::cout << "/dev/" << attached.identifier << "          \tGUID_partition_scheme\n"
                  << "/dev/" << attached.identifier << "s1        \tApple_HFS                      \t"
                  << attached.mountPoint << '\n';
    }
    return 0;
}

int detach(Sandbox& sandbox, ToolArguments arguments)
{
    // Accepted for compatibility with callers that pass it; detaching goes the same way with or
    // without it.
    takeFlag(arguments, "-force");
    if (arguments.size() != 1)
        return usageError(tool, "usage: hdiutil detach <mount point or device> [-force]");
    sandbox.detach(arguments.front());
    std::cout << "\"" << arguments.front() << "\" ejected.\n";
    return 0;
}

// "-size 10g" and the like, in bytes.
std::uint64_t parseSize(const std::string& text)
{
    std::size_t used = 0;
    // stoull() reports how many characters it used, and the rest is the unit: "10g" uses 2,
    // leaving "g", and gives 10 << 30 = 10737418240 bytes. Text that does not start with a number
    // makes it throw.
    const std::uint64_t number = std::stoull(text, &used);
    const std::string unit = text.substr(used);
    if (unit.empty() || unit == "b")
        return number;
    if (unit == "k")
        return number << 10;
    if (unit == "m")
        return number << 20;
    if (unit == "g")
        return number << 30;
    if (unit == "t")
        return number << 40;
    throw SandboxError(SandboxError::Kind::failed, "unknown size: " + text);
}

int create(Sandbox& sandbox, const ToolArguments& arguments)
{
    DiskImageIndex description;
    fs::path source;
    bool overwrite = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        // Takes the next argument as the option's value and moves the loop index past it, so it
        // must be called exactly once for each option that has one. That is why -fs calls it and
        // discards the result: its value would otherwise be collected as an image name.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw SandboxError(SandboxError::Kind::failed, option + " needs a value");
            return arguments[++i];
        };
        if (option == "-volname")
            description.volumeName = value();
        else if (option == "-srcfolder")
            source = sandbox.checkedPath(value());
        else if (option == "-format")
            description.format = value();
        else if (option == "-type")
            description.format = value();
        else if (option == "-size")
            description.capacity = parseSize(value());
        else if (option == "-fs")
            value();
        else if (option == "-ov")
            overwrite = true;
        else if (!option.empty() && option.front() == '-')
            return usageError(tool, "create: unknown option " + option);
        else
            files.push_back(option);
    }
    // Everything that is neither an option nor an option's value lands in files, and exactly one
    // image path is required.
    if (files.size() != 1)
        return usageError(tool, "usage: hdiutil create [-volname name] [-srcfolder folder | -size size -type SPARSE] "
                                "[-ov] [-format UDZO] <image>");
    const fs::path image = sandbox.checkedPath(files.front());
    if (fs::exists(image) && !overwrite) {
        std::cerr << "hdiutil: create failed - File exists\n";
        return 1;
    }
    // Without -volname the volume is named after the source folder, so a folder ending in "Tessel"
    // gives "Tessel"; with no folder either, it is "untitled".
    if (description.volumeName.empty())
        description.volumeName = source.empty() ? "untitled" : source.filename().string();
    // Checked before DiskImage::create() runs, so a missing source folder leaves an existing image
    // as it was, even with -ov.
    if (!source.empty() && !fs::is_directory(source)) {
        std::cerr << "hdiutil: create failed - No such file or directory: " << source.string() << '\n';
        return 1;
    }
    DiskImage::create(image, description, source);
    std::cout << "created: " << image.string() << '\n';
    return 0;
}

int hdiutil(Sandbox& sandbox, const ToolArguments& all)
{
    if (all.empty())
        return usageError(tool, "usage: hdiutil <verb> <options>");
    const std::string& verb = all.front();
    const ToolArguments arguments(all.begin() + 1, all.end());
    if (verb == "verify") {
        if (arguments.size() != 1)
            return usageError(tool, "usage: hdiutil verify <image>");
        return verify(sandbox, arguments.front());
    }
    if (verb == "attach")
        return attach(sandbox, arguments);
    if (verb == "detach")
        return detach(sandbox, arguments);
    if (verb == "create")
        return create(sandbox, arguments);
    return usageError(tool, "unknown verb: " + verb);
}

} // namespace

int main(int argc, char** argv) { return runTool(tool, argc, argv, hdiutil); }
