#include "testing/TestRunFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <system_error>

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

::quarn::RunFolder makeRunFolder()
{
    const fs::path temporary = fs::temp_directory_path();
    const FileDescriptor parent(::open(temporary.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen())
        throw fs::filesystem_error("Cannot open a folder", temporary, std::error_code(errno, std::generic_category()));
    return {parent, temporary, "quarn-run-"};
}

} // namespace

TestRunFolder::TestRunFolder() : folder_(makeRunFolder())
{
    // As the system's temporary folder: the tests run tools as another
    // account of the Mac, which reach their files in it and make their own.
    setPermissionsWhereKept(folder_.descriptor(), S_ISVTX | S_IRWXU | S_IRWXG | S_IRWXO, path());
    for (const Leftover& leftover : folder_.removeLeftoversBeside())
        std::cerr << leftover.description() << '\n';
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
    try {
        folder_.remove();
    } catch (const fs::filesystem_error& failure) {
        std::cerr << failure.what() << '\n';
    }
}

} // namespace quarn::testing
