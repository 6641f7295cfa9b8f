/*
 * Creates a uniquely named folder through mkdtemp, or throws, so that a constructed object holds a
 * folder it made itself.
 */
#include "testing/TemporaryDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace quarn::testing {

TemporaryDirectory::TemporaryDirectory() : TemporaryDirectory(std::filesystem::temp_directory_path()) {}

TemporaryDirectory::TemporaryDirectory(const std::filesystem::path& parent)
{
    std::string pattern = (parent / "quarn-test-XXXXXX").string();
    // The X's are overwritten in place, so pattern then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    // Without an error code, a failed removal would throw out of the destructor and end the
    // program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace quarn::testing
