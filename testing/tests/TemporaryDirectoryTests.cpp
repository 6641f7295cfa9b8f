/*
 * Checks that a temporary directory starts empty and is deleted with its nested content.
 */
#include "testing/TemporaryDirectory.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(TemporaryDirectory, IsCreatedFreshAndRemovedWithItsContent)
{
    // Declared outside the block so the path can be checked after the directory's destructor ran.
    fs::path kept;
    {
        quarn::testing::TemporaryDirectory directory;
        kept = directory.path();
        ASSERT_TRUE(fs::is_directory(kept));
        EXPECT_TRUE(fs::is_empty(kept));
        fs::create_directories(directory / "a/b");
        std::ofstream(directory / "a/b/file") << "content";
    }
    EXPECT_FALSE(fs::exists(kept));
}
