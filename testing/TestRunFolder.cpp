#include "testing/TestRunFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <system_error>

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

// A run folder in `parent`, open to every account as the system's temporary
// folder is, once the leftovers of killed runs beside it are gone.
::quarn::RunFolder makeRunFolder(const fs::path& parent)
{
    const FileDescriptor opened(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened.isOpen())
        throw fs::filesystem_error("Cannot open a folder", parent, std::error_code(errno, std::generic_category()));
    ::quarn::RunFolder folder(opened, parent, "quarn-run-");
    // The tests run tools as another account of the Mac, which reach their
    // files in it and make their own.
    setPermissionsWhereKept(folder.descriptor(), S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO, folder.path());
    for (const Leftover& leftover : folder.removeLeftoversBeside())
        std::cerr << leftover.description() << '\n';
    return folder;
}

void removeSayingWhatStays(::quarn::RunFolder& folder)
{
    try {
        folder.remove();
    } catch (const fs::filesystem_error& failure) {
        std::cerr << failure.what() << '\n';
    }
}

// Removed by the process that made it, at its end: not by a child forked
// from it that ends through exit().
class SystemTemporaryRunFolder {
public:
    SystemTemporaryRunFolder() : folder_(makeRunFolder(systemTemporaryFolder)) {}
    ~SystemTemporaryRunFolder()
    {
        if (::getpid() == maker_)
            removeSayingWhatStays(folder_);
    }
    SystemTemporaryRunFolder(const SystemTemporaryRunFolder&) = delete;
    SystemTemporaryRunFolder& operator=(const SystemTemporaryRunFolder&) = delete;

    const fs::path& path() const { return folder_.path(); }

private:
    pid_t maker_ = ::getpid();
    ::quarn::RunFolder folder_;
};

} // namespace

TestRunFolder::TestRunFolder() : folder_(makeRunFolder(fs::temp_directory_path()))
{
    if (const char* previous = std::getenv("TMPDIR"))
        previousTemporaryFolder_ = previous;
    ::setenv("TMPDIR", path().c_str(), 1);
}

TestRunFolder::~TestRunFolder()
{
    if (previousTemporaryFolder_)
        ::setenv("TMPDIR", previousTemporaryFolder_->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    removeSayingWhatStays(folder_);
}

const fs::path& systemTemporaryRunFolder()
{
    static const SystemTemporaryRunFolder folder;
    return folder.path();
}

} // namespace quarn::testing
