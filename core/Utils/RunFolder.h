#pragma once

#include "core/Utils/FileDescriptor.h"
#include "core/Utils/FolderWalk.h"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quarn {

// A folder that a run may have left when it ended before it removed it, and
// what became of it.
struct Leftover {
    enum class Outcome {
        removed,
        notRemoved, // `failure` says why
        notCertain, // the name of a run folder, but not its mark: left in place
    };

    std::filesystem::path path;
    Outcome outcome = Outcome::removed;
    std::error_code failure;

    // "removed <path>, left by a run that was stopped", or why it was not.
    std::string description() const;
};

// A folder that one run of a program makes for itself in a parent folder,
// named "<prefix>" and six random letters or digits. Its mark is an empty file
// in it, named markName, made before any work and removed last: a mark that
// every disk keeps, FAT and exFAT too, which keep no mode bits and no owners.
// Where the disk keeps modes it is its owner's alone (mode 01700; earlier
// versions marked it by that sticky bit alone, which a folder made as usual
// never has). It is reached through its descriptor, opened once, so a move of
// the parent or of any folder above it changes nothing of the run's work in
// it. The run holds a lock on it (flock) for as long as the object lives: a
// later run tells a folder left by a run that ended before it could remove it
// (a `kill -9`, a power cut) from one that is still in use, and removes only
// the first kind (removeLeftoversBeside).
class RunFolder {
public:
    // The name of the mark. A run's work in the folder never writes it, nor a
    // name that the disk takes for it (takesMarkName).
    static constexpr char markName[] = ".quarn-run-folder";
    // Whether a file named `name` would take the mark's place: the name
    // itself, or another that FAT or exFAT takes for it (its letters in
    // another case, dots and blanks after it). No letter of the mark has a
    // twin outside ASCII in any case (it has no i, k or s).
    static bool takesMarkName(std::string_view name);

    // Makes the folder in `parent`, opened by the caller, whose path
    // `parentPath` names it in messages. Throws
    // std::filesystem::filesystem_error naming that path.
    RunFolder(const FileDescriptor& parent, const std::filesystem::path& parentPath, std::string_view prefix);

    RunFolder(RunFolder&&) noexcept = default;
    RunFolder& operator=(RunFolder&&) noexcept = default;

    const FileDescriptor& descriptor() const { return folder_; }
    // Where it was made, for messages: a move of a folder above it is not seen here.
    const std::filesystem::path& path() const { return path_; }
    // The names in it, its mark left out. Throws
    // std::filesystem::filesystem_error naming the folder.
    std::vector<std::string> entries() const;

    // Removes everything in the folder, then its mark and then the folder,
    // from the parent it was made in (the lock is kept until the object goes).
    // Never follows a link. Throws std::filesystem::filesystem_error when
    // something stays.
    void remove();
    // Removes the files in the folder, then its mark and then the folder,
    // from the parent it was made in, with system calls alone: safe where
    // another thread may be stopped anywhere, as on a signal's path. A folder
    // in it stays, and so do the mark and the folder then. Never follows a
    // link.
    void removeFilesAndFolder() const noexcept;

    // Removes each run folder beside this one that a run of the same prefix
    // left and that no running program holds locked, with everything in it
    // and its mark last, naming each. A run folder is a folder of a run
    // folder's name that carries the mark (or the mode that earlier versions
    // gave) and whose owner, as the disk shows it, is the one it shows for
    // this folder: the running user where the disk keeps owners, the disk's
    // one owner for all where it keeps none (FAT, exFAT). A folder of such a
    // name and owner without the mark (a user's own, a decrypted one) is left
    // in place and reported as notCertain. Anything else, another user's
    // folder among them, is left alone without a word. Throws
    // std::filesystem::filesystem_error when the parent cannot be listed.
    std::vector<Leftover> removeLeftoversBeside() const;

private:
    FileDescriptor parent_;
    std::string prefix_;
    std::string name_;
    FileDescriptor folder_;
    std::filesystem::path path_;
    uid_t owner_ = 0; // as the disk shows it
};

} // namespace quarn
