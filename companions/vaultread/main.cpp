// vaultread: decrypts an encrypted device backup into a folder.
//
//   vaultread -i <encrypted backup> -o <output folder> -t db -p "" -d
//
// The password is read from standard input (one line of at most 4096 bytes
// before its line feed), never from the command line, where every local user
// could read it; "-p" must be empty. A backup holds an encrypted "Manifest.db"
// at its top; an input without one is refused. The backup is decrypted into a
// staging folder in the output's nearest existing folder, and the output's
// missing folders are made and the backup moved into place only when every
// file decrypted: a wrong password or a failed write (a full disk) writes
// nothing. SIGTERM, SIGINT and SIGHUP while the staging folder exists remove it
// first, and then end the tool by that signal. Exit status 0 on success, 1
// when decryption fails, 2 on a usage error (a longer password line included).
#include "companions/vaultread/VaultCipher.h"
#include "core/Utils/DeferredTermination.h"

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLongestPassword = 4096;

int usage(const std::string& problem)
{
    std::cerr << "vaultread: " << problem << "\nusage: vaultread -i <backup> -o <folder> -t db -p \"\" -d"
              << " (password on standard input)\n";
    return 2;
}

// The password line, without its line feed, read in bounded memory: nothing
// when it runs past kLongestPassword bytes. The caller writes one password and
// a line feed; an input that ends without one gives what it held.
std::optional<std::string> readPasswordLine(std::istream& input)
{
    std::array<char, kLongestPassword + 1> line{}; // the terminator takes the last place
    input.getline(line.data(), line.size());
    if (input.fail() && !input.eof())
        return std::nullopt;
    const auto length = static_cast<std::size_t>(input.gcount());
    return std::string(line.data(), input.eof() ? length : length - 1);
}

// The output's folders that do not exist yet, outermost first.
std::vector<fs::path> missingFolders(const fs::path& output)
{
    std::vector<fs::path> missing;
    for (fs::path folder = output.parent_path(); !fs::exists(fs::symlink_status(folder)); folder = folder.parent_path())
        missing.insert(missing.begin(), folder);
    return missing;
}

// A folder inside `folder`, which exists: on the output's file system, so the
// decrypted backup moves into place by renaming.
fs::path makeStagingFolder(const fs::path& folder)
{
    std::string pattern = (folder / ".vaultread-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw quarn::vault::VaultError("cannot create a staging folder in " + folder.string());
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

    const std::optional<std::string> password = readPasswordLine(std::cin);
    if (!password)
        return usage("the password line is longer than " + std::to_string(kLongestPassword) + " bytes");

    const fs::path input = options["-i"];
    fs::path output = fs::absolute(options["-o"]);
    while (!output.has_filename() && output.has_relative_path()) // "out/" names the folder "out"
        output = output.parent_path();
    fs::path staging;
    std::vector<fs::path> created;
    try {
        if (!fs::is_directory(input))
            throw quarn::vault::VaultError(input.string() + " is not a folder");
        if (!quarn::vault::isEncryptedFile(input / quarn::vault::manifestName))
            throw quarn::vault::VaultError(input.string() + " holds no encrypted "
                                           + std::string(quarn::vault::manifestName) + " at its top");
        const std::vector<fs::path> missing = missingFolders(output);
        std::cout << "Decrypting " << input.string() << std::endl;
        // The staging folder holds decrypted evidence: a signal to end waits for
        // the work's next step, which removes the folder as for any failure.
        quarn::deferTermination();
        staging = makeStagingFolder(missing.empty() ? output.parent_path() : missing.front().parent_path());
        quarn::vault::decryptFolder(input, staging, *password, quarn::throwIfTerminationRequested);
        quarn::throwIfTerminationRequested();
        for (const fs::path& folder : missing) {
            fs::create_directory(folder);
            created.push_back(folder);
        }
        moveIntoPlace(staging, output);
        // A signal that came while the backup moved into place ends the tool now.
        quarn::resumeTermination();
        std::cout << "Decrypted backup written to " << output.string() << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::error_code ignored;
        if (!staging.empty())
            fs::remove_all(staging, ignored);
        for (auto folder = created.rbegin(); folder != created.rend(); ++folder)
            fs::remove(*folder, ignored);
        std::cerr << "vaultread: " << error.what() << std::endl;
        quarn::resumeTermination();
        return 1;
    }
}
