/*
 * Walks folder trees through open descriptors, so that each name is resolved in the folder it was
 * listed from even when a folder higher up is renamed. walkFolderEntry drives the walk with a
 * FolderPath and one list of unvisited names per level, and asks a visitor what to do with each
 * entry. Removal and copying are such visitors: both act on a folder again after its contents, in
 * the leave step. The copy moves a second FolderPath in step with the source's, and a copy that
 * fails partway leaves what it has made.
 */
#include "core/Utils/FolderWalk.h"

#include "core/Utils/TextExtraction/RegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace quarn {
namespace fs = std::filesystem;
namespace {

// O_DIRECTORY and O_NOFOLLOW make the open itself fail on a file or a link, so an entry exchanged
// for one after it was looked at is not entered.
constexpr int kWalkFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

[[noreturn]] void throwWalkError(const char* what, const fs::path& path, int code)
{
    throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

// Gives this account's own folder `name` of `folder`, that it may not list or
// write (a read-only folder copied as it was), every right of its owner before
// it is emptied: its entries go only with those. A link is never followed
// (fchmodat changes the folder itself, through a descriptor of it); a folder
// of another account's is left as it is. Where the disk keeps no modes the
// change is refused, and needed nowhere.
void openUpOwnFolderToEmpty(const FileDescriptor& folder, const std::string& name)
{
    struct stat status {};
    // Only missing owner's rights are added and the other bits stay: 0555 becomes 0755, while 0700
    // needs no change.
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::geteuid() || (status.st_mode & S_IRWXU) == S_IRWXU)
        return;
    // Refused, the removal that follows says why.
    static_cast<void>(::fchmodat(folder.get(), name.c_str(), (status.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW));
}

} // namespace

struct stat entryStatus(const FileDescriptor& folder, const std::string& name, const fs::path& shown)
{
    struct stat status {};
    if (::fstatat(folder.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        throwWalkError("Failed to read", shown, errno);
    return status;
}

FolderPath::FolderPath(const FileDescriptor& base, fs::path shown, const char* failure)
    : base_(base), path_(std::move(shown)), failure_(failure)
{
}

const FileDescriptor& FolderPath::folder() const
{
    // The last level is open whenever this is called: enter pushes it open and closes only levels
    // further up, and leave has the one above reopened before it pops.
    return levels_.empty() ? base_ : levels_.back().folder;
}

void FolderPath::enter(const std::string& name, const std::string& shownName)
{
    const fs::path shown = path_ / (shownName.empty() ? name : shownName);
    // Built aside and pushed only once it is open and identified, so a failure leaves the path
    // where it stood.
    Level level{FileDescriptor(::openat(folder().get(), name.c_str(), kWalkFolderFlags)), 0, 0, name};
    struct stat identity {};
    if (!level.folder.isOpen() || ::fstat(level.folder.get(), &identity) != 0)
        throwWalkError(failure_, shown, errno);
    // Kept beside the descriptor because it outlives it: above() compares these two when it
    // reopens a closed level.
    level.device = identity.st_dev;
    level.inode = identity.st_ino;
    // With 16 levels held, the one at index 0 is closed before the seventeenth is added; with 17,
    // the one at index 1. Closed levels stay in the list with their name and identity.
    if (levels_.size() >= maxOpen)
        levels_[levels_.size() - maxOpen].folder = FileDescriptor();
    levels_.push_back(std::move(level));
    path_ = shown;
}

const FileDescriptor& FolderPath::above()
{
    // One level down, the folder above is the base, which has no entry in levels_.
    if (levels_.size() < 2)
        return base_;
    Level& above = levels_[levels_.size() - 2];
    if (!above.folder.isOpen()) {
        FileDescriptor reopened(::openat(levels_.back().folder.get(), "..", kWalkFolderFlags));
        struct stat identity {};
        if (!reopened.isOpen() || ::fstat(reopened.get(), &identity) != 0)
            throwWalkError(failure_, path_.parent_path(), errno);
        if (identity.st_dev != above.device || identity.st_ino != above.inode) // moved while the walk was below it
            throwWalkError(failure_, path_.parent_path(), ESTALE);
        above.folder = std::move(reopened);
    }
    return above.folder;
}

void FolderPath::leave()
{
    // Called for its effect: a closed folder above can only be reopened through the descriptor of
    // the present one, so this must happen before the pop.
    above();
    levels_.pop_back();
    path_ = path_.parent_path();
}

std::vector<std::string> folderEntries(const FileDescriptor& folder, const fs::path& shown)
{
    // A stream of its own: readdir moves the offset of the descriptor it reads.
    FileDescriptor listing(::openat(folder.get(), ".", kWalkFolderFlags));
    if (!listing.isOpen())
        throwWalkError("Cannot list", shown, errno);
    const std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(listing.get()), ::closedir);
    if (!stream)
        throwWalkError("Cannot list", shown, errno);
    // From here the stream owns the descriptor and closedir closes it. Released before fdopendir
    // succeeded it would leak on failure; not released it would be closed twice.
    listing.release();
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared before each call, as the work between calls may set it.
    errno = 0;
    while (const dirent* entry = ::readdir(stream.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
        errno = 0;
    }
    if (errno != 0)
        throwWalkError("Cannot list", shown, errno);
    return names;
}

void walkFolderEntry(const FileDescriptor& base, const std::string& name, const fs::path& shown, const char* failure,
                     const FolderVisitor& visitor)
{
    // The entry itself is visited while this stands in the base, at depth 0; copyFolderEntry tells
    // the top entry from those below by that.
    FolderPath at(base, shown.parent_path(), failure);
    if (visitor.entry(at, name, shown) != FolderVisitor::Next::walkInto)
        return;
    // The names still to visit in each folder the walk stands in.
    std::vector<std::vector<std::string>> unvisited;
    // Steps down and lists at once, so that unvisited has one list for each level of the path. A
    // listing error keeps its code but gets the caller's text.
    const auto enter = [&](const std::string& folderName, const std::string& shownName) {
        at.enter(folderName, shownName);
        try {
            unvisited.push_back(folderEntries(at.folder(), at.path()));
        } catch (const fs::filesystem_error& error) {
            throwWalkError(failure, at.path(), error.code().value());
        }
    };
    enter(name, shown.filename().string());
    while (!unvisited.empty()) {
        std::vector<std::string>& names = unvisited.back();
        if (names.empty()) {
            // The visitor runs before the path climbs, while name(), path() and above() still
            // speak of the finished folder.
            if (visitor.leave)
                visitor.leave(at);
            at.leave();
            unvisited.pop_back();
            continue;
        }
        // Taken out of the list before the visit, because enter may grow unvisited and leave the
        // reference names dangling. Names are taken from the back, so the visit runs against the
        // listing order.
        const std::string entry = std::move(names.back());
        names.pop_back();
        if (visitor.entry(at, entry, at.path() / entry) == FolderVisitor::Next::walkInto)
            enter(entry, {});
    }
}

void removeFolderEntry(const FileDescriptor& folder, const std::string& name, const fs::path& shown)
{
    walkFolderEntry(folder, name, shown / name, "Cannot remove",
                    {.entry =
                         [](FolderPath& at, const std::string& entry, const fs::path& path) {
                             // Unlinking is tried without a look at the type first: files and
                             // links go in one call, and only a folder, for which Linux answers
                             // EISDIR, is walked into. An entry already gone counts as removed.
                             if (::unlinkat(at.folder().get(), entry.c_str(), 0) == 0 || errno == ENOENT)
                                 return FolderVisitor::Next::sibling;
                             if (errno != EISDIR)
                                 throwWalkError("Cannot remove", path, errno);
                             openUpOwnFolderToEmpty(at.folder(), entry);
                             return FolderVisitor::Next::walkInto;
                         },
                     .leave =
                         [](FolderPath& at) {
                             // A folder cannot be removed through its own descriptor, only by name
                             // from the one above. If something was added after the listing, this
                             // fails and the walk stops.
                             if (::unlinkat(at.above().get(), at.name().c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT)
                                 throwWalkError("Cannot remove", at.path(), errno);
                         }});
}

std::string readLinkAt(const FileDescriptor& folder, const std::string& name, std::size_t size, const fs::path& shown)
{
    // The spare byte reveals a link that grew after its status was read: for a size of 5, a result
    // of 6 is refused, where a 5-byte buffer would have cut the text unnoticed. A shorter result
    // is accepted.
    std::string target(size + 1, '\0');
    const ssize_t length = ::readlinkat(folder.get(), name.c_str(), target.data(), target.size());
    if (length < 0)
        throwWalkError("Failed to read", shown, errno);
    if (static_cast<std::size_t>(length) > size)
        throwWalkError("Failed to read", shown, EAGAIN); // changed while read
    target.resize(static_cast<std::size_t>(length));
    return target;
}

void copyFolderEntry(const FileDescriptor& from, const std::string& name, const FileDescriptor& to,
                     const std::string& toName, const fs::path& shownFrom, const fs::path& shownTo, bool flush,
                     bool* made)
{
    // The copy's folders, walked down and up beside the source's.
    FolderPath copy(to, shownTo.parent_path(), "Failed to copy");
    // The mode of each folder the copy stands in, given to its copy once all
    // it holds is copied, as `cp -a` does: a folder whose mode keeps this
    // account from writing in it (0555) is filled first.
    std::vector<mode_t> folderModes;
    bool madeBelow = false; // what is made in a folder made here goes with it
    const auto copyHere = [&](FolderPath& at, const std::string& entry, const fs::path& shown) {
        // Only the top entry takes the name toName and reports through made; entries below keep
        // their own names.
        const bool top = at.depth() == 0;
        const std::string& copyName = top ? toName : entry;
        const fs::path shownCopy = top ? shownTo : copy.path() / entry;
        bool* madeNow = top ? made : &madeBelow;
        const struct stat status = entryStatus(at.folder(), entry, shown);
        if (S_ISREG(status.st_mode)) {
            copyRegularFileAt({at.folder().get(), entry, shown}, RegularFile::Links::refuse,
                              {copy.folder().get(), copyName, shownCopy}, status.st_mode, "Failed to copy", flush,
                              madeNow);
            return FolderVisitor::Next::sibling;
        }
        if (S_ISLNK(status.st_mode)) {
            const std::string target = readLinkAt(at.folder(), entry, static_cast<std::size_t>(status.st_size), shown);
            if (::symlinkat(target.c_str(), copy.folder().get(), copyName.c_str()) != 0)
                throwWalkError("Failed to copy", shownCopy, errno);
        } else if (S_ISDIR(status.st_mode)) {
            // The owner's rights are added so that the copy can be filled: a 0555 source is made
            // as 0755, less the umask, and gets 0555 in the leave step.
            if (::mkdirat(copy.folder().get(), copyName.c_str(), status.st_mode | S_IRWXU) != 0)
                throwWalkError("Failed to create the folder", shownCopy, errno);
        } else {
            throwWalkError("Failed to copy", shown, EINVAL);
        }
        // Set before anything below is copied, so that a later failure still tells the caller that
        // the top entry was made here.
        if (madeNow)
            *madeNow = true;
        if (S_ISLNK(status.st_mode))
            return FolderVisitor::Next::sibling;
        // The walk enters the source folder right after this returns, which keeps both paths at
        // the same depth for the next entry.
        copy.enter(copyName, shownCopy.filename().string());
        folderModes.push_back(status.st_mode);
        return FolderVisitor::Next::walkInto;
    };
    walkFolderEntry(from, name, shownFrom, "Failed to copy",
                    {.entry = copyHere, .leave = [&](FolderPath&) {
                         // The mode is set before the sync, so that the flush covers it too.
                         setPermissionsWhereKept(copy.folder(), folderModes.back(), copy.path());
                         folderModes.pop_back();
                         if (flush)
                             copy.folder().sync(copy.path());
                         copy.leave();
                     }});
    // The new entry's name is recorded in `to` itself, which therefore has to be flushed as well.
    if (flush)
        to.sync(shownTo.parent_path());
}

} // namespace quarn
