/*
 * Checks how percentages are read from a copy tool's text, first from whole strings, then by a
 * PercentageReader fed in pieces. Three of the reader tests cut one sample transcript in different
 * ways and pass the pieces through barValues(), which keeps a single reader for the run. The
 * outcome must equal transcriptPercentages, or follow its order where a chunk may hold several
 * percentages.
 */
#include "image-restore/Restore/PercentageReader.h"

#include <gtest/gtest.h>

namespace halvex {
namespace {

TEST(ExtractPercentage, FirstWholeNumberBeforeAPercentSign)
{
    // Only the digits right before the sign count, so 12.5% gives 5. A number too large for 64
    // bits gives nothing rather than a wrapped value.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"     1048576 bytes ( 1 M ) copied ( 12% ),    0 s, 8.7 M/s \r", 12},
        {"copied ( 12% ) ... copied ( 13% )", 12},
        {"(0%)", 0},
        {"100%", 100},
        {"  12.5% done", 5},
        {"no percentage here", std::nullopt},
        {"%", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999999%", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(extractPercentageFromString(text), expected) << text;
}

// What dc3dd writes for a 100 MiB copy: a header, progress lines ended by a
// carriage return, and a summary.
const std::string dc3ddTranscript =
    "\ndc3dd 7.2.646 started at 2026-12-14 08:17:20 +0000\ncompiled options:\n"
    "command line: dc3dd if=/tmp/quarn_src.dd of=/dev/disk4 bufsz=1M\nsector size: 512 bytes (assumed)\n"
    "     5242880 bytes ( 5 M ) copied (  5% ),    0 s, 52 M/s \r"
    "    20971520 bytes ( 20 M ) copied ( 20% ),    1 s, 20 M/s \r"
    "    47185920 bytes ( 45 M ) copied ( 45% ),    2 s, 22 M/s \r"
    "    83886080 bytes ( 80 M ) copied ( 80% ),    3 s, 26 M/s \r"
    "   104857600 bytes ( 100 M ) copied ( 100% ),    4 s, 25 M/s \r"
    "   104857600 bytes ( 100 M ) copied ( 100% ),    4 s, 25 M/s \n\n"
    "input results for file `/tmp/quarn_src.dd':\n   204800 sectors in\n\n"
    "output results for file `/dev/disk4':\n   204800 sectors out\n\ndc3dd completed at 2026-12-14 08:17:24 +0000\n\n";
// The transcript shows 100% twice, but barValues() drops a value equal to the one before, so it
// stands here once.
const std::vector<std::int64_t> transcriptPercentages{5, 20, 45, 80, 100};

// The percentages the bar is moved to, as the restore run passes them on.
std::vector<std::int64_t> barValues(const std::vector<std::string>& chunks)
{
    PercentageReader reader;
    std::vector<std::int64_t> values;
    for (const std::string& chunk : chunks) {
        const std::optional<std::int64_t> percentage = reader.feed(chunk);
        // The empty() test must come first, as back() on an empty vector is undefined.
        if (percentage && (values.empty() || values.back() != *percentage))
            values.push_back(*percentage);
    }
    return values;
}

// Every value read is one dc3dd wrote, in the order it wrote them. A chunk
// counts with its first percentage only, so a big chunk may skip later ones.
void expectFollowsTheCopy(const std::vector<std::int64_t>& values, const std::string& how)
{
    // ASSERT macros return from the function they stand in, so this one must return void, and a
    // failure leaves the caller's loop running.
    ASSERT_FALSE(values.empty()) << how;
    auto next = transcriptPercentages.begin();
    for (const std::int64_t value : values) {
        // The search resumes at the last match, so 5 then 45 passes, while 20 then 5 runs to the
        // end and fails.
        next = std::find(next, transcriptPercentages.end(), value);
        ASSERT_NE(next, transcriptPercentages.end()) << how << ": read " << value;
    }
}

TEST(PercentageReader, OneChunkPerProgressLineGivesEveryPercentage)
{
    std::vector<std::string> chunks;
    std::size_t start = 0;
    for (std::size_t end = dc3ddTranscript.find('\r'); end != std::string::npos; end = dc3ddTranscript.find('\r', start)) {
        chunks.push_back(dc3ddTranscript.substr(start, end + 1 - start));
        start = end + 1;
    }
    // The rest after the last carriage return holds the second 100% line and the summary.
    chunks.push_back(dc3ddTranscript.substr(start));
    EXPECT_EQ(barValues(chunks), transcriptPercentages);
}

TEST(PercentageReader, SplitAnywhereStillReadsOnlyTrueValues)
{
    for (std::size_t split = 1; split < dc3ddTranscript.size(); ++split)
        expectFollowsTheCopy(barValues({dc3ddTranscript.substr(0, split), dc3ddTranscript.substr(split)}),
                             "split at " + std::to_string(split));
}

TEST(PercentageReader, SmallChunksStillReadEveryPercentage)
{
    // Even 7 characters are too few to hold two of the transcript's percentages, so none is
    // skipped; at size 1 the digits of 100% must be carried over several chunks.
    for (const std::size_t size : {1u, 2u, 3u, 7u}) {
        std::vector<std::string> chunks;
        for (std::size_t offset = 0; offset < dc3ddTranscript.size(); offset += size)
            chunks.push_back(dc3ddTranscript.substr(offset, size));
        EXPECT_EQ(barValues(chunks), transcriptPercentages) << "chunks of " << size;
    }
}

TEST(PercentageReader, DigitsSplitFromTheirPercentSignJoinTheNextChunk)
{
    PercentageReader reader;
    EXPECT_EQ(reader.feed("copied ( 4"), std::nullopt);
    // Without the 4 kept from the chunk before, this would read 5.
    EXPECT_EQ(reader.feed("5% ),"), 45);
    EXPECT_EQ(reader.feed("   104857"), std::nullopt);
    // The kept digits turn out to be part of a byte count, with no percent sign after them, so
    // nothing is read.
    EXPECT_EQ(reader.feed("600 bytes"), std::nullopt);
}

TEST(PercentageReader, RepeatedPercentageIsStillReadSoTheCallerCanSkipIt)
{
    // The first chunk counts as 12 only, so 13 comes from the second.
    EXPECT_EQ(barValues({"12% 13%", "13%", "13%"}), (std::vector<std::int64_t>{12, 13}));
}

} // namespace
} // namespace halvex
