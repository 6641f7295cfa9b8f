#include "testing/RunFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

// A run folder is named "quarn-run-" and six letters or digits (mkdtemp's),
// belongs to the account that runs the tests, and holds the mark: a file that
// its run keeps locked while it lives.
constexpr std::string_view runFolderPrefix = "quarn-run-";
constexpr const char* markName = ".quarn-run";
// The mark's name while it is being made.
constexpr const char* newMarkName = ".quarn-run-new";

bool hasRunFolderShape(std::string_view name)
{
    return name.size() == runFolderPrefix.size() + 6 && name.starts_with(runFolderPrefix)
        && std::ranges::all_of(name.substr(runFolderPrefix.size()), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

class Descriptor {
public:
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }

private:
    int descriptor_;
};

Descriptor openFolder(int parent, const char* name)
{
    return Descriptor(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::vector<std::string> entryNames(int folder)
{
    std::vector<std::string> names;
    DIR* listing = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!listing)
        return names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

// Removes everything in `folder` through descriptors: a link is removed, never
// followed, and a file system mounted inside is left alone.
void empty(int folder)
{
    struct stat own {};
    if (::fstat(folder, &own) != 0)
        return;
    // A folder the tests made read-only is emptied all the same.
    if (own.st_uid == ::geteuid() && (own.st_mode & S_IRWXU) != S_IRWXU)
        ::fchmod(folder, (own.st_mode & 07777) | S_IRWXU);
    for (const std::string& name : entryNames(folder)) {
        struct stat entry {};
        if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(entry.st_mode)) {
            ::unlinkat(folder, name.c_str(), 0);
            continue;
        }
        if (entry.st_dev != own.st_dev)
            continue;
        if (const Descriptor inner = openFolder(folder, name.c_str()))
            empty(inner.get());
        ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

// Removes `folder`, open from the entry `name` of `parent`, with all it holds;
// the entry only while it still is that folder.
void removeFolder(int parent, const std::string& name, int folder)
{
    empty(folder);
    struct stat opened {};
    struct stat named {};
    if (::fstat(folder, &opened) == 0 && ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// Removes the run folders in `temporary` whose runs have ended.
void removeFoldersOfEndedRuns(int temporary)
{
    for (const std::string& name : entryNames(temporary)) {
        if (!hasRunFolderShape(name))
            continue;
        const Descriptor folder = openFolder(temporary, name.c_str());
        struct stat owner {};
        if (!folder || ::fstat(folder.get(), &owner) != 0 || owner.st_uid != ::geteuid())
            continue;
        const Descriptor mark(::openat(folder.get(), markName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat marked {};
        if (!mark || ::fstat(mark.get(), &marked) != 0 || !S_ISREG(marked.st_mode) || marked.st_uid != ::geteuid())
            continue;
        // Free only once the run that holds it has ended; held by this run
        // while it removes the folder, so that no other run removes it too.
        if (::flock(mark.get(), LOCK_EX | LOCK_NB) == 0)
            removeFolder(temporary, name, folder.get());
    }
}

std::runtime_error failure(const std::string& what)
{
    return std::runtime_error("cannot make the run's temporary folder: " + what + ": " + std::strerror(errno));
}

} // namespace

RunFolder::RunFolder()
{
    const fs::path temporaryPath = fs::temp_directory_path();
    const Descriptor temporary(::open(temporaryPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!temporary)
        throw failure(temporaryPath.string());
    removeFoldersOfEndedRuns(temporary.get());

    std::string pattern = (temporaryPath / runFolderPrefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw failure(pattern);
    path_ = pattern;
    const Descriptor folder = openFolder(AT_FDCWD, path_.c_str());
    // Locked before it takes the mark's name: a run that finds the mark
    // unlocked knows that its run has ended.
    mark_ = ::openat(folder.get(), newMarkName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mark_ < 0 || ::flock(mark_, LOCK_EX) != 0 || ::renameat(folder.get(), newMarkName, folder.get(), markName) != 0)
        throw failure(path_.string());

    if (const char* previous = std::getenv("TMPDIR"))
        previousTemporaryFolder_ = previous;
    ::setenv("TMPDIR", path_.c_str(), 1);
}

RunFolder::~RunFolder()
{
    if (previousTemporaryFolder_)
        ::setenv("TMPDIR", previousTemporaryFolder_->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    const Descriptor parent(::open(path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (const Descriptor folder = openFolder(parent.get(), path_.filename().c_str()))
        removeFolder(parent.get(), path_.filename(), folder.get());
    ::close(mark_);
}

} // namespace quarn::testing
