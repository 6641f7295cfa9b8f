#include "updater/core/Services/ImageFile.h"

#include "testing/FatMount.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <string_view>
#include <utility>
#include <thread>

namespace quarn::updater {
namespace {

namespace fs = std::filesystem;

struct stat statusOf(const fs::path& file)
{
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0) << file << ": " << std::strerror(errno);
    return status;
}

bool earlier(const timespec& one, const timespec& other)
{
    return one.tv_sec < other.tv_sec || (one.tv_sec == other.tv_sec && one.tv_nsec < other.tv_nsec);
}

// Waits until the clock the file system stamps times with has passed the
// file's status change time, so that a change now stamps a later one, as any
// change made after the image's check does.
void waitPastStatusChange(const fs::path& file)
{
    const timespec changed = statusOf(file).st_ctim;
    timespec now {};
    while (::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && !earlier(changed, now))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Other bytes over the image's own, of its size, with its access and
// modification times put back: what its size and times say is what they said.
void rewriteInPlaceKeepingSizeAndTimes(const fs::path& image)
{
    const struct stat original = statusOf(image);
    const int file = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(file, 0) << std::strerror(errno);
    const std::string other(static_cast<std::size_t>(original.st_size), 'x');
    EXPECT_EQ(::pwrite(file, other.data(), other.size(), 0), original.st_size);
    ::close(file);
    const timespec times[] = {original.st_atim, original.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, image.c_str(), times, 0), 0) << std::strerror(errno);
    const struct stat rewritten = statusOf(image);
    ASSERT_EQ(rewritten.st_size, original.st_size);
    ASSERT_FALSE(earlier(rewritten.st_mtim, original.st_mtim) || earlier(original.st_mtim, rewritten.st_mtim));
}

struct Use {
    const char* name;
    std::function<void(const fs::path& image)> between; // what happens between the opening and the check
    bool refused;
};

const Use uses[] = {
    {"left alone", [](const fs::path&) {}, false},
    {"read again", [](const fs::path& image) { EXPECT_FALSE(::quarn::testing::contentOf(image).empty()); }, false},
    {"rewritten in place with its size and times put back", rewriteInPlaceKeepingSizeAndTimes, true},
};

// The image's path is handed to the disk tools only while it leads to the
// file opened, unchanged: a rewrite that puts back the size and times still
// shows in the status change time, which no program can set back. An offline
// image may lie on a FAT drive, whose times FUSE reports as the disk keeps
// them (no status change time of its own): one left alone there is used.
TEST(ImageFileTest, AnImageChangedAfterItsOpeningIsRefusedWhateverItsSizeAndTimesSay)
{
    ::quarn::testing::TemporaryDirectory folder;
    const ::quarn::testing::FatMount fat(folder.path() / "fat");
    if (!fat.mounted())
        std::cout << "Not tried on a FAT drive: " << fat.why() << std::endl;
    for (const auto& [disk, place] : {std::pair{"local", folder.path()}, std::pair{"FAT", fat.path()}}) {
        if (std::string_view(disk) == "FAT" && !fat.mounted())
            continue;
        for (const Use& use : uses) {
            // FAT keeps no status change time: a rewrite whose times are put back cannot show there.
            if (std::string_view(disk) == "FAT" && use.refused)
                continue;
            SCOPED_TRACE(std::string(disk) + ": " + use.name);
            const fs::path path = ::quarn::testing::putFile(place / "QUARN 2.0.0.dmg", std::string(4096, 'i'));
            const ImageFile image = ImageFile::open(path);
            waitPastStatusChange(path);

            use.between(path);

            if (use.refused)
                EXPECT_THROW(image.checkUnchanged(), ImageChangedError);
            else
                EXPECT_NO_THROW(image.checkUnchanged());
        }
    }
}

} // namespace
} // namespace quarn::updater
