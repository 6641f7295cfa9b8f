/*
 * Checks that the service passes on the platform's volume figures, turning a missing one into
 * zero, and lets the platform's error through for a path it cannot read.
 */
#include "updater/core/Services/DiskService.h"

#include "core/tests/FakeMacPlatform.h"

#include <gtest/gtest.h>

namespace quarn::updater {
namespace {

TEST(DiskServiceTest, reportsTheVolumeFiguresWithUnreportedOnesAsZero)
{
    struct Case {
        platform::VolumeCapacity reported;
        DiskService::VolumeCapacity expected;
    };
    const Case cases[] = {
        {{500'000'000'000ULL, 123'456'789ULL}, {500'000'000'000ULL, 123'456'789ULL}},
        {{std::nullopt, 42ULL}, {0, 42ULL}},
        {{7ULL, std::nullopt}, {7ULL, 0}},
        {{std::nullopt, std::nullopt}, {0, 0}},
    };
    for (const Case& c : cases) {
        ::quarn::testing::FakeMacPlatform platform;
        // Each pass has a fresh platform that knows this one path. The cases leave out either
        // figure alone, so a missing total cannot blank the free figure or the reverse.
        platform.capacities["/Volumes/LIVE"] = c.reported;
        DiskService service(platform);
        EXPECT_EQ(service.volumeCapacity("/Volumes/LIVE"), c.expected);
    }
}

TEST(DiskServiceTest, pathThePlatformCannotReadFailsWithItsError)
{
    ::quarn::testing::FakeMacPlatform platform;
    DiskService service(platform);
    EXPECT_THROW(service.volumeCapacity("/Volumes/Gone"), std::filesystem::filesystem_error);
}

} // namespace
} // namespace quarn::updater
