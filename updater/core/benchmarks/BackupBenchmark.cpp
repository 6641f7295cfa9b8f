// The backup of a drive whose LIVE volume holds 6 006 template files, and the
// flush of its copies before the write, timed with the flushes counted, over
// a few runs. Run by hand:
//   build/default/updater/core/quarn_updater_backup_benchmark [runs]
// Everything is made under the system's temporary folder and removed at the end.

#include "core/tests/FakeMacPlatform.h"
#include "testing/FileContent.h"
#include "testing/TemporaryDirectory.h"
#include "updater/core/Services/BackupRunRecords.h"
#include "updater/core/Services/BackupService.h"
#include "updater/core/tests/DiskSandbox.h"
#include "updater/core/tests/FlushRecorder.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quarn::updater;
namespace fixtures = quarn::updater::testing;

// At 77 to a folder these fill 78 folders exactly, set-0 to set-77; the sizes run from 512 to 2559
// bytes.
constexpr int templateFiles = 6006;

struct Run {
    double seconds = 0;
    std::size_t flushes = 0;
};

// Times one backup with a home of its own under `folder`, so no run meets the copies or records of
// an earlier one. The runs share the live volume named in `drive`.
Run backUpOnce(const fs::path& folder, const DriveInfo& drive, const std::string& diskutil)
{
    const quarn::testing::FakeMacPlatform platform;
    LogStore logStore(folder / "log-home");
    const fs::path home = folder / "home";
    BackupService service(home, quarn::FileManagerService(platform), [](std::string, quarn::QLogger::LogLevel) {},
        std::chrono::system_clock::now, nullptr, DiskTools(DiskToolPaths{diskutil, "", "", "/usr/bin/touch", "/bin/sh"}),
        platform);
    // Made before the clock starts, so that setting up the recorder is not timed.
    const fixtures::FlushRecorder flushes;
    const auto start = std::chrono::steady_clock::now();
    const BackupManifest manifest = service.backup(drive);
    // Still inside the timed span; it needs the manifest the backup has just returned.
    BackupRunRecords(home / "QUARN_TESSEL_BACKUP").recordWriteBegun(manifest);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return {took.count(), flushes.flushed().size()};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    // A count that is zero, negative or not a number becomes 1, so `measured` is not empty when
    // front() and back() are read below.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const quarn::testing::TemporaryDirectory folder;
    const fs::path live = folder.path() / "Volumes/LIVE";
    // Templates in folders of 77, as a toolkit's template sets are laid out.
    for (int file = 0; file < templateFiles; ++file)
        quarn::testing::putFile(live / "QuarnVesk Resources/.Support/iOSSupport/Templates" / ("set-" + std::to_string(file / 77))
                / ("template-" + std::to_string(file) + ".json"),
            std::string(512 + file % 2048, 't'));
    quarn::testing::putFile(live / "QuarnVesk Resources/Configuration/settings.json", "settings");

    // Names the same disks as the scripted diskutil answer below: volume disk5s1 belongs to disk5,
    // whose physical store disk4s2 lies on the drive's own /dev/disk4.
    DriveInfo drive;
    drive.serialNumber = "QV-0042";
    drive.physicalDiskNode = "/dev/disk4";
    PartitionInfo volume;
    volume.name = "LIVE";
    volume.identifier = "disk5s1";
    volume.volumeUuid = "disk5s1-uuid";
    volume.mountPoint = live.string();
    drive.partitions.push_back(volume);
    fixtures::ScriptedTool diskutil(folder.path() / "diskutil");
    const std::string description = fixtures::xmlPlist({{"MountPoint", live.string()}, {"VolumeName", "LIVE"},
        {"DeviceIdentifier", "disk5s1"}, {"VolumeUUID", "disk5s1-uuid"}, {"ParentWholeDisk", "disk5"},
        {"APFSPhysicalStore", "disk4s2"}});
    // The same answer serves a query by mount point and one by device identifier.
    diskutil.on({"info", "-plist", live.string()}, description).on({"info", "-plist", "disk5s1"}, description);

    std::vector<Run> measured;
    for (int run = 0; run < runs; ++run) {
        const fs::path runFolder = folder.path() / ("run-" + std::to_string(run));
        measured.push_back(backUpOnce(runFolder, drive, diskutil.path()));
        // Outside the timed span; keeps the copies of several runs from piling up on the disk.
        fs::remove_all(runFolder);
        std::printf("run %d: %.3f s, %zu flushes\n", run + 1, measured.back().seconds, measured.back().flushes);
    }
    // Sorted by time, so the flush count printed below is that of the fastest run. The median is
    // the element at size / 2: the third of 5 runs, or the slower of the middle two when there are
    // 4.
    std::ranges::sort(measured, {}, &Run::seconds);
    std::printf("%d files, %d runs: min %.3f s, median %.3f s, max %.3f s; flushes %zu\n", templateFiles, runs,
        measured.front().seconds, measured[measured.size() / 2].seconds, measured.back().seconds,
        measured.front().flushes);
    return 0;
}
