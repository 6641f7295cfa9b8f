#include "core/Utils/RunFolder.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace quarn {
namespace {

namespace fs = std::filesystem;

// The descriptors this process has open now.
rlim_t openDescriptors()
{
    rlim_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// A tree whose depth no path can name (6 000 bytes of "aaa/aaa/…", past PATH_MAX)
// is removed whole, a folder at a time, with a few descriptors: the limit
// leaves 40 free.
TEST(RemoveFolderEntry, RemovesATreeDeeperThanAnyPathWithAFewDescriptors)
{
    testing::TemporaryDirectory root;
    const FileDescriptor top = openFile(root.path(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::mkdirat(top.get(), "tree", 0700), 0);
    FileDescriptor folder(::openat(top.get(), "tree", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int depth = 0; depth < 1500; ++depth) {
        ASSERT_TRUE(folder.isOpen()) << depth;
        if (depth % 100 == 0) {
            ASSERT_TRUE(FileDescriptor(::openat(folder.get(), "file", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600))
                            .isOpen())
                << depth;
        }
        ASSERT_EQ(::mkdirat(folder.get(), "aaa", 0700), 0) << depth;
        folder = FileDescriptor(::openat(folder.get(), "aaa", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    folder = FileDescriptor();

    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlimit few{openDescriptors() + 40, limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    std::string failure;
    try {
        removeFolderEntry(top, "tree", root.path());
    } catch (const std::exception& error) {
        failure = error.what();
    }
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);

    EXPECT_EQ(failure, "");
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "tree")));
}

} // namespace
} // namespace quarn
