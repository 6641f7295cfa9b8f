/*
 * Creates, copies, flushes and removes entries of folder trees, with names looked up relative to
 * open folder descriptors. The paths called shown are not what the system calls here act on; they
 * go along for errors. Changes to a folder's entries are followed by a sync of that folder, so
 * that the new or removed name is written out as well as the contents. Failures surface as
 * filesystem_error with the errno code.
 */
#include "updater/core/Utils/FolderTree.h"

#include "core/Utils/FolderWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quarn::updater::FolderTree {
namespace {

namespace fs = std::filesystem;

// O_NOFOLLOW makes the open fail on a symbolic link, so a link in place of a folder stops the
// descent.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void fail(const char* what, const fs::path& path, int code)
{
    throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

FileDescriptor openAt(const FileDescriptor& folder, const std::string& name, int flags, const fs::path& shown,
    mode_t mode = 0)
{
    FileDescriptor opened(::openat(folder.get(), name.c_str(), flags | O_CLOEXEC, mode));
    if (!opened.isOpen())
        fail("Failed to open", shown, errno);
    return opened;
}

} // namespace

FileDescriptor openFolder(const FileDescriptor& base, const fs::path& relative, bool create, const fs::path& shown)
{
    // Working on a duplicate leaves the caller's descriptor open, and an empty relative path
    // simply returns that duplicate.
    FileDescriptor folder = base.duplicate(shown);
    fs::path reached = shown;
    for (const fs::path& component : relative) {
        const std::string name = component.string();
        if (name.empty() || name == ".")
            continue;
        reached /= component;
        // A parent step would climb out of the folder reached so far, so it is refused and not
        // resolved.
        if (name == "..")
            fail("Failed to open", reached, EINVAL);
        // Creating first and accepting EEXIST avoids a separate check for existence. Whatever had
        // the name already still has to pass the open below, which refuses a file or a link.
        if (create) {
            if (::mkdirat(folder.get(), name.c_str(), 0755) == 0)
                folder.sync(reached.parent_path());
            else if (errno != EEXIST)
                fail("Failed to create the folder", reached, errno);
        }
        folder = openAt(folder, name, folderFlags, reached);
    }
    return folder;
}

bool entryExists(const FileDescriptor& folder, const std::string& name, bool& isFolder)
{
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // Set only when the entry is found. A link is not followed, so a link to a folder does not
    // count as a folder.
    isFolder = S_ISDIR(status.st_mode);
    return true;
}

std::string linkTarget(const FileDescriptor& folder, const std::string& name, const fs::path& shown)
{
    const struct stat status = entryStatus(folder, name, shown);
    if (!S_ISLNK(status.st_mode))
        fail("Failed to read", shown, EINVAL);
    // For a symbolic link st_size is the length of its target, which tells the reader how much to
    // expect.
    return readLinkAt(folder, name, static_cast<std::size_t>(status.st_size), shown);
}

void copyEntryIntoPlace(const FileDescriptor& from, const std::string& name, const FileDescriptor& to,
    const std::string& toName, const fs::path& shownFrom, const fs::path& shownTo)
{
    // A name nothing has: what a copy stopped midway left there stays its own.
    std::string partial = "." + toName + ".partial";
    bool isFolder = false;
    // For "LIVE" the names tried are ".LIVE.partial", ".LIVE.partial-2", ".LIVE.partial-3" and so
    // on.
    for (int suffix = 2; entryExists(to, partial, isFolder); ++suffix)
        partial = "." + toName + ".partial-" + std::to_string(suffix);
    const fs::path shownPartial = shownTo.parent_path() / partial;
    bool made = false;
    try {
        copyFolderEntry(from, name, to, partial, shownFrom, shownPartial, true, &made);
        // renameat would replace an existing file without an error, so the target name is checked
        // just before it.
        if (entryExists(to, toName, isFolder))
            fail("Failed to copy", shownTo, EEXIST);
        if (::renameat(to.get(), partial.c_str(), to.get(), toName.c_str()) != 0)
            fail("Failed to copy", shownTo, errno);
    } catch (const std::exception&) {
        // Only an entry this call has made is removed; if the copy failed before that, the partial
        // name may belong to someone else.
        if (made)
            try {
                removeEntry(to, partial, shownPartial);
            } catch (const fs::filesystem_error&) {
                // Left under its temporary name; nothing is at `toName`.
            }
        // Rethrows the error of the copy, even when the clean-up failed too.
        throw;
    }
    to.sync(shownTo.parent_path());
}

void flushEntry(const FileDescriptor& folder, const std::string& name, const fs::path& shown)
{
    const auto flushHere = [](FolderPath& at, const std::string& entry, const fs::path& shownEntry) {
        const struct stat status = entryStatus(at.folder(), entry, shownEntry);
        if (S_ISDIR(status.st_mode))
            return FolderVisitor::Next::walkInto;
        // O_NONBLOCK: what was a file when looked at may be a pipe by now.
        if (S_ISREG(status.st_mode))
            openAt(at.folder(), entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, shownEntry).sync(shownEntry);
        return FolderVisitor::Next::sibling;
    };
    // A folder is synced on leaving it, after the files inside have been flushed. Links and
    // special files are passed over.
    walkFolderEntry(folder, name, shown, "Failed to write",
        {.entry = flushHere, .leave = [](FolderPath& at) { at.folder().sync(at.path()); }});
}

void removeEntry(const FileDescriptor& folder, const std::string& name, const fs::path& shown)
{
    bool isFolder = false;
    // A missing entry counts as removed already, so calling this twice does no harm.
    if (!entryExists(folder, name, isFolder))
        return;
    removeFolderEntry(folder, name, shown.parent_path());
    folder.sync(shown.parent_path());
}

} // namespace quarn::updater::FolderTree
