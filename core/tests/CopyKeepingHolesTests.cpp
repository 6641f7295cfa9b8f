#include "core/Utils/FileDescriptor.h"

#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace quarn {

void PrintTo(CopyEnd end, std::ostream* stream)
{
    *stream << (end == CopyEnd::whole ? "whole" : end == CopyEnd::stopped ? "stopped" : "sourceChanged");
}

namespace {

namespace fs = std::filesystem;

constexpr off_t kMiB = 1 << 20;

// A sparse source of 8 MiB: data in its first 3 MiB and in its sixth, holes
// between and after, each byte of data telling its offset apart from a
// shifted or zeroed one. Its bytes, holes read as zeros.
std::string writeSparseSource(const fs::path& path)
{
    std::string bytes(static_cast<std::size_t>(8 * kMiB), '\0');
    const FileDescriptor file = openFile(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    for (const auto& [from, to] : {std::pair{off_t{0}, 3 * kMiB}, std::pair{5 * kMiB, 6 * kMiB}}) {
        for (off_t offset = from; offset < to; ++offset)
            bytes[static_cast<std::size_t>(offset)] = static_cast<char>(1 + (offset * 7 + offset / 4096) % 251);
        EXPECT_EQ(::pwrite(file.get(), bytes.data() + from, static_cast<std::size_t>(to - from), from), to - from);
    }
    EXPECT_EQ(::ftruncate(file.get(), 8 * kMiB), 0);
    return bytes;
}

// A source cut short while it is copied (a log rotated during a collection)
// was copied at the size it had, the bytes it no longer held written as
// zeros, and reported whole. The copy is asked to stop before each block of
// 1 MiB and once at its end; there the source is cut. The copy ends at the
// bytes read, each the source's own, and tells that the source changed.
TEST(CopyKeepingHoles, ASourceCutShortWhileCopiedGivesTheBytesReadAndNoMore)
{
    struct Case {
        const char* name;
        std::optional<int> cutAtAsk; // the ask to stop, from 1, at which the source is cut
        off_t cutTo;
        CopyEnd end;
        off_t copied; // the copy's size
    };
    const std::vector<Case> cases{
        {"left whole", std::nullopt, 0, CopyEnd::whole, 8 * kMiB},
        {"rotated to 100 bytes after its first block", 2, 100, CopyEnd::sourceChanged, kMiB},
        {"emptied after its first block", 2, 0, CopyEnd::sourceChanged, kMiB},
        {"cut in the hole before its last data", 4, 4 * kMiB, CopyEnd::sourceChanged, 3 * kMiB},
        {"cut in the hole that ends it, after the last read", 5, 7 * kMiB, CopyEnd::sourceChanged, 6 * kMiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TemporaryDirectory root;
        const std::string original = writeSparseSource(root / "source");
        ASSERT_LT(testing::bytesOnDisk(root / "source"), std::uintmax_t{5} * kMiB) << "the file system keeps no holes";
        const FileDescriptor source = openFile(root / "source", O_RDONLY);
        const FileDescriptor copy = openFile(root / "copy", O_WRONLY | O_CREAT | O_EXCL, 0600);
        int asks = 0;
        const auto cutThere = [&] {
            if (++asks == c.cutAtAsk) {
                EXPECT_EQ(::truncate((root / "source").c_str(), c.cutTo), 0);
            }
            return false;
        };

        const CopyEnd end = copyKeepingHoles(source, root / "source", copy, root / "copy", cutThere);

        EXPECT_EQ(end, c.end);
        const std::string copied = testing::contentOf(root / "copy");
        EXPECT_EQ(copied.size(), static_cast<std::size_t>(c.copied));
        EXPECT_TRUE(copied == original.substr(0, copied.size())) << "the copy holds bytes the source did not";
    }
}

} // namespace
} // namespace quarn
