// vaultread: decrypts an encrypted device backup into a folder.
//
//   vaultread -i <encrypted backup> -o <output folder> -t db -p "" -d
//
// The password is read from standard input (one line), never from the command
// line, where every local user could read it; "-p" must be empty. The backup is
// decrypted into a staging folder beside the output and moved into place only
// when every file decrypted: a wrong password writes nothing. Exit status 0 on
// success, 1 when decryption fails, 2 on a usage error.
#include "companions/vaultread/VaultCipher.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int usage(const std::string& problem)
{
    std::cerr << "vaultread: " << problem << "\nusage: vaultread -i <backup> -o <folder> -t db -p \"\" -d"
              << " (password on standard input)\n";
    return 2;
}

fs::path makeStagingFolder(const fs::path& output)
{
    fs::create_directories(output.parent_path());
    std::string pattern = (output.parent_path() / ".vaultread-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw quarn::vault::VaultError("cannot create a staging folder beside " + output.string());
    return pattern;
}

// Into an existing folder, every name is checked before anything moves, and a
// move that fails takes back those before it: a failed run leaves the folder
// as it was.
void moveIntoPlace(const fs::path& staging, const fs::path& output)
{
    if (!fs::exists(fs::symlink_status(output))) {
        fs::rename(staging, output);
        return;
    }
    std::vector<fs::path> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(staging)) {
        const fs::path name = entry.path().filename();
        if (fs::exists(fs::symlink_status(output / name)))
            throw quarn::vault::VaultError((output / name).string() + " already exists");
        names.push_back(name);
    }
    std::vector<fs::path> moved;
    try {
        for (const fs::path& name : names) {
            fs::rename(staging / name, output / name);
            moved.push_back(name);
        }
    } catch (...) {
        for (const fs::path& name : moved) {
            std::error_code ignored;
            fs::rename(output / name, staging / name, ignored);
        }
        throw;
    }
    fs::remove(staging);
}

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    bool decrypt = false;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "-d") {
            decrypt = true;
        } else if ((argument == "-i" || argument == "-o" || argument == "-t" || argument == "-p") && index + 1 < argc) {
            options[argument] = argv[++index];
        } else {
            return usage("unknown argument " + argument);
        }
    }
    if (!decrypt || options["-i"].empty() || options["-o"].empty())
        return usage("-i, -o and -d are required");
    if (options.contains("-t") && options["-t"] != "db")
        return usage("the only output type is db");
    if (!options["-p"].empty())
        return usage("the password is read from standard input, never from the command line");

    std::string password;
    std::getline(std::cin, password);

    const fs::path input = options["-i"];
    const fs::path output = fs::absolute(options["-o"]);
    fs::path staging;
    try {
        if (!fs::is_directory(input))
            throw quarn::vault::VaultError(input.string() + " is not a folder");
        staging = makeStagingFolder(output);
        std::cout << "Decrypting " << input.string() << std::endl;
        quarn::vault::decryptFolder(input, staging, password);
        moveIntoPlace(staging, output);
        std::cout << "Decrypted backup written to " << output.string() << std::endl;
        return 0;
    } catch (const std::exception& error) {
        if (!staging.empty()) {
            std::error_code ignored;
            fs::remove_all(staging, ignored);
        }
        std::cerr << "vaultread: " << error.what() << std::endl;
        return 1;
    }
}
