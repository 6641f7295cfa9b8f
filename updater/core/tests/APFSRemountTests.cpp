/*
 * Checks how APFSRemount brings a drive's APFS volumes back, on a simulated set of disks that the
 * tests arrange through `change`. The fixture hands it a log that collects messages and a wait
 * that records durations instead of sleeping, so a test reads the course of the attempts from
 * `logged` and `waits`. The expectations fix the order within an attempt: its log line, the wait,
 * then the mounts. The last test leaves the fixture aside and runs the real wait against the
 * clock.
 */
#include "updater/core/Services/APFSRemount.h"

#include "updater/core/Errors/CancellationError.h"
#include "updater/core/tests/DiskSandbox.h"

#include <gtest/gtest.h>

namespace quarn::updater {
namespace {

using namespace std::chrono_literals;

class APFSRemountTest : public testing::DiskSandboxTest {
protected:
    // A product drive whose volumes are all unmounted, as after the final
    // unmount; `heldBack` mount requests of APFS volumes fail first.
    std::string unmountedProductDrive(int heldBack)
    {
        return change([heldBack](platform::Sandbox& sandbox) {
            const std::string disk = platform::SandboxBuilder::addProductDrive(sandbox, "QUARN VESK SSD", "QV1", 128000000000ULL);
            std::vector<std::string> mounted;
            // The identifiers are collected first, so that nothing is unmounted while the device
            // list is being walked.
            for (const auto& device : sandbox.devices())
                if (device.physicalDisk == disk && !device.mountPoint.empty())
                    mounted.push_back(device.identifier);
            for (const auto& identifier : mounted)
                sandbox.unmount(sandbox.device(identifier));
            sandbox.description().faults.apfsMountDelay = heldBack;
            sandbox.save();
            return disk;
        });
    }

    std::map<std::string, std::string> remount(const std::string& disk, std::stop_token stopToken = {})
    {
        // Records the duration before calling the hook, so a hook that looks at `waits` already
        // counts the wait it is called from. The check for a stop comes last: a stop requested by
        // the hook ends this same wait with CancellationError.
        const CancellableWait wait = [this](std::chrono::nanoseconds duration, std::stop_token token) {
            waits.push_back(duration);
            if (onWait)
                onWait();
            throwIfCancelled(token);
        };
        return APFSRemount(log, DiskTools(), wait).remountAPFSVolumes(disk, stopToken);
    }

    // Leaves out the "Mounting APFS volume" lines, so the size of the result is the number of
    // attempts begun.
    std::vector<std::string> attemptLines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : logged)
            if (line.starts_with("Post-remount"))
                lines.push_back(line);
        return lines;
    }

    std::vector<std::string> logged;
    // Every message must be at info level, so a warning or error fails whichever test caused it, a
    // test with failing mounts included.
    LogFunction log = [this](std::string message, QLogger::LogLevel level) {
        EXPECT_EQ(level, QLogger::LogLevel::info);
        logged.push_back(std::move(message));
    };
    std::vector<std::chrono::nanoseconds> waits;
    std::function<void()> onWait;
};

TEST_F(APFSRemountTest, AMountedSystemVolumeReturnsAtOnce)
{
    const std::string disk = change([](platform::Sandbox& sandbox) {
        return platform::SandboxBuilder::addProductDrive(sandbox, "QUARN VESK SSD", "QV1", 128000000000ULL);
    });
    const auto mountPoints = remount("/dev/" + disk);
    EXPECT_TRUE(mountPoints.contains("SONOMA"));
    EXPECT_TRUE(logged.empty());
    EXPECT_TRUE(waits.empty());
}

TEST_F(APFSRemountTest, ADiskWithoutAPFSIsLeftAlone)
{
    const std::string disk = addDrive("Stick", "S1", 128000000000ULL, {testing::hfsPartition("LIVE")}, {"LIVE"});
    const auto mountPoints = remount("/dev/" + disk);
    // The one HFS volume is still reported as mounted, though there is nothing to remount.
    EXPECT_EQ(mountPoints.size(), 1u);
    EXPECT_TRUE(logged.empty());
    EXPECT_TRUE(waits.empty());
}

TEST_F(APFSRemountTest, TheFirstAttemptMountsTheVolumes)
{
    const std::string disk = unmountedProductDrive(0);
    const auto mountPoints = remount("/dev/" + disk);
    EXPECT_TRUE(mountPoints.contains("SONOMA"));
    EXPECT_TRUE(mountPoints.contains("LIVE"));
    EXPECT_EQ(attemptLines(), std::vector<std::string>{"Post-remount: waiting for APFS volumes (attempt 1/6)..."});
    EXPECT_EQ(waits, std::vector<std::chrono::nanoseconds>{5s});
    // Cuts the slice off the identifier: disk5s3 gives disk5. It has to be the last 's', since the
    // word "disk" holds one too.
    const std::string container = deviceOfVolume(disk, "SONOMA").substr(0, deviceOfVolume(disk, "SONOMA").rfind('s'));
    EXPECT_EQ(logged.at(1), "Mounting APFS volume: " + container + "s1");
    EXPECT_EQ(logged.size(), 1u + 6u); // one attempt line, six volumes
}

TEST_F(APFSRemountTest, ASystemVolumeThatNeverMountsEndsAfterSixAttempts)
{
    // More failures than the call can use up: six volumes in each of six attempts make 36 mount
    // requests, so SONOMA stays unmounted throughout.
    const std::string disk = unmountedProductDrive(1000);
    const auto mountPoints = remount("/dev/" + disk);
    EXPECT_FALSE(mountPoints.contains("SONOMA"));
    EXPECT_EQ(attemptLines(),
        (std::vector<std::string>{"Post-remount: waiting for APFS volumes (attempt 1/6)...",
            "Post-remount: waiting for APFS volumes (attempt 2/6)...",
            "Post-remount: waiting for APFS volumes (attempt 3/6)...",
            "Post-remount: waiting for APFS volumes (attempt 4/6)...",
            "Post-remount: waiting for APFS volumes (attempt 5/6)...",
            "Post-remount: waiting for APFS volumes (attempt 6/6)..."}));
    // Six waits of 5 s, one for each attempt; the recorded 30 s take no real time.
    EXPECT_EQ(waits, std::vector<std::chrono::nanoseconds>(6, 5s));
}

TEST_F(APFSRemountTest, AFailingMountDoesNotStopTheOthers)
{
    const std::string disk = unmountedProductDrive(0);
    const std::string sonoma = deviceOfVolume(disk, "SONOMA");
    const std::string live = deviceOfVolume(disk, "LIVE");
    change([&](platform::Sandbox& sandbox) {
        // Only the mount of SONOMA is made to fail. LIVE must come up regardless, and the missing
        // system volume is what calls for a second attempt.
        sandbox.description().faults.calls.push_back({"diskutil", {"mount", sonoma}, "fail", 1, 1});
        sandbox.save();
        return 0;
    });
    const auto mountPoints = remount("/dev/" + disk);
    EXPECT_TRUE(mountPoints.contains("LIVE"));
    EXPECT_TRUE(mountPoints.contains("SONOMA")); // mounted by the second attempt
    EXPECT_EQ(attemptLines().size(), 2u);
    (void)live;
}

TEST_F(APFSRemountTest, CancellingDuringAWaitEndsTheCall)
{
    const std::string disk = unmountedProductDrive(1000);
    std::stop_source stop;
    // Stops in the second wait. That attempt's line is already logged by then, so two lines are
    // expected and a third would mean the stop was missed.
    onWait = [&] {
        if (waits.size() == 2)
            stop.request_stop();
    };
    EXPECT_THROW(remount("/dev/" + disk, stop.get_token()), CancellationError);
    EXPECT_EQ(attemptLines().size(), 2u);
}

TEST(CancellableWaitTest, AStopRequestEndsTheRealWaitEarly)
{
    std::stop_source stop;
    // Declared after `stop`, so it is joined before the stop source it uses goes away.
    std::jthread stopper([&] {
        std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(waitCancellably(60s, stop.get_token()), CancellationError);
    // The bound lies far below the 60 s asked for and far above the 10 ms delay, so a slow machine
    // still passes while a wait that ignores the stop does not.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // A default token can never be stopped, so this wait runs its full length and returns
    // normally.
    EXPECT_NO_THROW(waitCancellably(1ms, std::stop_token()));
}

} // namespace
} // namespace quarn::updater
