// vaultread: decrypts an encrypted device backup into a folder.
//
//   vaultread -i <encrypted backup> -o <output folder> -t db -p "" -d
//
// The password is read from standard input (one line of at most 4096 bytes
// before its line feed), never from the command line, where every local user
// could read it; "-p" must be empty. A backup holds an encrypted "Manifest.db"
// at its top; an input without one is refused.
//
// The output folder is made where missing and opened once, and the backup is
// decrypted into a staging folder of its own inside it (".vaultread-XXXXXX",
// for its owner alone), on the output's own file system, so that a mounted
// output or one whose parent the user may not write takes the backup as any
// other. Every file is made relative to the staging folder's descriptor, and
// its entries are moved into the output by renames that replace nothing only
// when every file decrypted; the run succeeds only when every file decrypted
// is then read back at its place in the output, of its size (a disk may lose
// what a rename moved), and the output's path still names that folder, so a
// move of it or of a folder above it fails the run rather than leaving the
// backup elsewhere. A failure (a wrong
// password, a full disk, a name already in the output) removes the staging
// folder, what it moved into the output and the folders the run made, each
// on its own: what cannot be removed is named, and keeps nothing else. Each
// signal that would end the tool and that it can catch (terminationSignals(),
// one it was started with ignored left ignored) waits for the work's next
// step (a file, a buffer, an entry moved into place), which removes all that
// as for a failure, and then ends the tool by that signal; once the backup is
// whole in the output, the run ends with status 0 whatever signal comes, so
// that its status and its output always agree. The run holds a lock on its
// staging folder, which bears the mark of a RunFolder, on any disk: one that
// a run stopped by `kill -9` or a power cut left is removed by the next run
// into that output, named on standard error, one of a run still going on is
// left alone, and a folder of the staging folders' name without their mark (a
// user's own, a backup's own decrypted folder) is named and left in place.
// The mark never moves into the output, and no decrypted file takes its name
// (such a backup is refused). Exit status 0 on success, 1 when decryption
// fails, 2 on a usage error (a longer password line included).
#include "companions/vaultread/VaultCipher.h"
#include "core/Utils/DeferredTermination.h"
#include "core/Utils/RunFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;
using quarn::FileDescriptor;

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

// The prefix of a staging folder's name.
constexpr std::string_view kStagingPrefix = ".vaultread-";

// The output folder, opened once. Where it is missing it is made with its
// missing folders, each relative to the one before, and a failed run removes
// those it made (when they are still empty), relative to their open parents.
class Output {
public:
    explicit Output(const fs::path& path) : path_(path)
    {
        std::vector<std::string> missing; // outermost first
        fs::path existing = path;
        for (; !fs::exists(fs::symlink_status(existing)); existing = existing.parent_path())
            missing.insert(missing.begin(), existing.filename().string());
        // The caller's path is taken as it stands, a link in it too.
        folder_ = quarn::openFile(existing, O_RDONLY | O_DIRECTORY, 0, "Cannot open the output folder");
        for (const std::string& name : missing) {
            if (::mkdirat(folder_.get(), name.c_str(), 0777) == 0)
                made_.push_back({folder_.duplicate(existing), name});
            else if (errno != EEXIST)
                throw fs::filesystem_error("Cannot create the output folder", existing / name,
                                           std::error_code(errno, std::generic_category()));
            existing /= name;
            FileDescriptor next(::openat(folder_.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.isOpen())
                throw fs::filesystem_error("Cannot open the output folder", existing,
                                           std::error_code(errno, std::generic_category()));
            folder_ = std::move(next);
        }
    }

    const fs::path& path() const { return path_; }
    const FileDescriptor& folder() const { return folder_; }

    // Whether the output's path still names the folder opened: a move of it,
    // or of a folder above it, has taken the backup elsewhere.
    bool stillInPlace() const
    {
        struct stat named {};
        struct stat opened {};
        return ::stat(path_.c_str(), &named) == 0 && ::fstat(folder_.get(), &opened) == 0
            && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
    }

    void removeMadeFolders() noexcept
    {
        for (auto made = made_.rbegin(); made != made_.rend(); ++made)
            ::unlinkat(made->parent.get(), made->name.c_str(), AT_REMOVEDIR);
    }

private:
    struct MadeFolder {
        FileDescriptor parent;
        std::string name;
    };

    fs::path path_;
    FileDescriptor folder_;
    std::vector<MadeFolder> made_;
};

// Renames `name` from one open folder to another unless the second holds it
// already (EEXIST). A file system without RENAME_NOREPLACE is asked first.
int renameWithoutReplacing(int from, int to, const std::string& name)
{
    if (::renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL)
        return -1;
    struct stat existing {};
    if (::fstatat(to, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(from, name.c_str(), to, name.c_str());
}

// Moves each entry of the staging folder into the output by a rename that
// replaces nothing, both folders reached through their descriptors; `moved`
// gets each name moved, for a failure or a signal to take back.
void moveIntoPlace(const quarn::RunFolder& staging, const Output& output, std::vector<std::string>& moved)
{
    for (const std::string& name : staging.entries()) {
        quarn::throwIfTerminationRequested();
        if (renameWithoutReplacing(staging.descriptor().get(), output.folder().get(), name) != 0) {
            if (errno == EEXIST)
                throw quarn::vault::VaultError((output.path() / name).string() + " already exists");
            throw fs::filesystem_error("Cannot move into place", output.path() / name,
                                       std::error_code(errno, std::generic_category()));
        }
        moved.push_back(name);
    }
}

// Runs a removal of decrypted files, naming on standard error what stays.
void removeNaming(const std::function<void()>& removal) noexcept
{
    try {
        removal();
    } catch (const std::exception& remaining) {
        std::cerr << "vaultread: decrypted files left behind: " << remaining.what() << std::endl;
    }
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
    std::optional<Output> folder;
    std::optional<quarn::RunFolder> staging;
    std::vector<std::string> moved;
    try {
        if (!fs::is_directory(input))
            throw quarn::vault::VaultError(input.string() + " is not a folder");
        if (!quarn::vault::isEncryptedFile(input / quarn::vault::manifestName))
            throw quarn::vault::VaultError(input.string() + " holds no encrypted "
                                           + std::string(quarn::vault::manifestName) + " at its top");
        std::cout << "Decrypting " << input.string() << std::endl;
        // The staging folder holds decrypted evidence: a signal to end waits for
        // the work's next step, which removes the folder as for any failure.
        quarn::deferTermination();
        folder.emplace(output);
        staging.emplace(folder->folder(), output, kStagingPrefix);
        for (const quarn::Leftover& leftover : staging->removeLeftoversBeside())
            std::cerr << "vaultread: " << leftover.description() << std::endl;
        const std::vector<quarn::vault::DecryptedFile> decrypted = quarn::vault::decryptFolder(
            input, staging->descriptor(), staging->path(), *password, quarn::throwIfTerminationRequested);
        quarn::throwIfTerminationRequested();
        moveIntoPlace(*staging, *folder, moved);
        quarn::vault::verifyMovedFiles(folder->folder(), output, moved, decrypted);
        if (!folder->stillInPlace())
            throw quarn::vault::VaultError(output.string() + " was moved or replaced while the backup was decrypted");
        staging->remove();
        quarn::throwIfTerminationRequested();
        // The backup is whole in the output: the run has succeeded, and ends
        // so. A signal from now on (SIGPIPE from a standard output that was
        // closed among them) finds nothing left to stop, and is only recorded.
        std::cout << "Decrypted backup written to " << output.string() << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "vaultread: " << error.what() << std::endl;
        // What was decrypted goes, wherever a move took its folders: each
        // entry on its own, so one that cannot go keeps no other.
        for (const std::string& name : moved)
            removeNaming([&] { quarn::removeFolderEntry(folder->folder(), name, output); });
        if (staging)
            removeNaming([&] { staging->remove(); });
        if (folder)
            folder->removeMadeFolders();
        quarn::resumeTermination();
        return 1;
    }
}
