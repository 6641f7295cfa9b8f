// The updater driven through its window, as a person would, on simulated Macs:
// real disk tools, the real image-restore helper, the sandbox's HTTPS update
// server. Each test checks what the screen shows, the log file, the disk and
// the configurations on it.
#include "designkit/QuarnDesignKit.h"
#include "platform/ChildProcess.h"
#include "platform/HostPaths.h"
#include "platform/Utf8.h"
#include "testing/AnotherAccount.h"
#include "testing/ApplicationRun.h"
#include "testing/FileContent.h"
#include "testing/NamedPipe.h"
#include "updater/app/OrchestratorFactory.h"
#include "updater/app/UpdaterWindow.h"
#include "updater/app/tests/e2e/ScreenActions.h"
#include "updater/app/tests/e2e/UpdateOutcome.h"
#include "updater/app/tests/e2e/UpdateSandbox.h"
#include "updater/app/tests/e2e/UpdaterProgram.h"
#include "updater/app/tests/e2e/UpdaterUnderTest.h"
#include "updater/app/Views/UpdateModeCard.h"
#include "updater/app/Views/UpdateProgressView.h"
#include "updater/core/Errors/UpdateError.h"
#include "updater/core/LogStore.h"
#include "updater/core/Models/BackupManifest.h"
#include "updater/core/Services/HashService.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/types.h>
#include <unistd.h>

namespace quarn::updater::e2e {
namespace {

namespace fs = std::filesystem;

const std::string configurationFile = "QuarnVesk Resources/Configuration/settings.json";
const std::string sonomaShares = "Applications/Quarn Tessel Resources/network_shares.sqlite";
// An image the server sends in about a minute: still downloading when a test
// acts, and a test that waits for its end fails.
constexpr std::uint64_t slowImageSize = 16u << 20;
constexpr std::uint64_t slowImageBytesPerSecond = 256u << 10;
// How soon a run stopped before the write has ended, with the program when it
// quits: well past what a busy machine takes, well short of the slow image's
// minute.
constexpr auto stopsPromptly = 20s;

// The parent of each process now running, from /proc.
std::map<pid_t, pid_t> parentsOfProcesses()
{
    std::map<pid_t, pid_t> parents;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::string stat;
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        // "pid (name) state parent …", where the name may hold blanks and parentheses.
        const auto nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(nameEnd + 1));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent)
            parents[static_cast<pid_t>(std::stol(name))] = parent;
    }
    return parents;
}

// A child of this process that runs the program of this file name.
std::optional<pid_t> childRunning(const std::string& programName)
{
    for (const auto& [process, parent] : parentsOfProcesses()) {
        std::error_code error;
        if (parent == ::getpid()
            && fs::read_symlink("/proc/" + std::to_string(process) + "/exe", error).filename() == programName)
            return process;
    }
    return std::nullopt;
}

// Every process that `ancestor` started, directly or through others.
std::vector<pid_t> descendantsOf(pid_t ancestor)
{
    const auto parents = parentsOfProcesses();
    std::vector<pid_t> found{ancestor};
    for (std::size_t next = 0; next < found.size(); ++next)
        for (const auto& [process, parent] : parents)
            if (parent == found[next])
                found.push_back(process);
    found.erase(found.begin());
    return found;
}

// The program a process runs, from /proc.
fs::path programOf(pid_t process)
{
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(process) + "/exe", error);
}

// Whether the process holds this file open.
bool holdsOpen(pid_t process, const fs::path& file)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) == file)
            return true;
    }
    return false;
}

// Each entry at and below `folder`: its kind, size and modification time.
std::map<fs::path, std::string> folderState(const fs::path& folder)
{
    std::map<fs::path, std::string> state;
    const auto describe = [&state](const fs::path& path) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(path, error);
        std::string& entry = state[path];
        entry = std::to_string(static_cast<int>(status.type()));
        if (fs::is_regular_file(status))
            entry += " " + std::to_string(fs::file_size(path, error));
        if (!fs::is_symlink(status))
            entry += " " + std::to_string(fs::last_write_time(path, error).time_since_epoch().count());
    };
    describe(folder);
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::recursive_directory_iterator();
         entry.increment(error))
        describe(entry->path());
    return state;
}

// The alert that another updater runs on the Mac, with its title, message
// and button, as a second start shows it.
void expectAnotherUpdaterAlert(const QStringList& copied)
{
    EXPECT_TRUE(copied.contains(AnotherUpdaterAlertText::title)) << copied.join(" | ").toStdString();
    EXPECT_TRUE(copied.contains(AnotherUpdaterAlertText::message)) << copied.join(" | ").toStdString();
}

// The test process leads a process group of its own while this lives, as a
// terminal's foreground job does: the programs it starts join it unless they
// are given groups of their own, and a signal to the group reaches them all.
// A foreground job takes Ctrl+C; a shell's background job starts with SIGINT
// ignored, which the updater rightly keeps, so the test puts it back first,
// and the process's own disposition back after.
class ForegroundJob {
public:
    ForegroundJob() : started_(::setpgid(0, 0) == 0) {}
    ~ForegroundJob()
    {
        std::signal(SIGINT, startingInterrupt_);
        if (started_)
            ::setpgid(0, startingGroup_);
    }
    ForegroundJob(const ForegroundJob&) = delete;
    ForegroundJob& operator=(const ForegroundJob&) = delete;

    bool started() const { return started_; }

private:
    pid_t startingGroup_ = ::getpgrp();
    bool started_;
    sighandler_t startingInterrupt_ = std::signal(SIGINT, SIG_DFL);
};

class UpdaterEndToEnd : public ::testing::Test {
protected:
    // The product drive's name, "Connected" and an enabled "Update Drive".
    void expectDriveReady(const QString& driveName)
    {
        ASSERT_TRUE(showsText(driveName)) << textsOnScreen().join(" | ").toStdString();
        EXPECT_TRUE(showsText(QStringLiteral("Connected")));
        ASSERT_TRUE(waitUntil([] {
            const auto* button = visibleButton(QStringLiteral("Update Drive"));
            return button && button->isEnabled();
        }));
    }

    void click(const QString& button)
    {
        const auto failure = clickButton(button);
        ASSERT_FALSE(failure) << failure->toStdString();
    }

    void eraseAndUpdate()
    {
        // Screens replaced since the last update are deleted later, which the
        // application's own event loop has done by now; the test's waiting loop
        // does not, and a main screen left alive would raise its own erase alert.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        click(QStringLiteral("Update Drive"));
        ASSERT_TRUE(showsText(QStringLiteral("Erase QUARN VESK Drive?")));
        click(QStringLiteral("Erase and Update"));
        ASSERT_TRUE(visibleButton(QStringLiteral("Cancel"))) << "the progress screen is not shown";
    }

    // Waits for the completion screen; its title.
    QString completionTitle(std::chrono::milliseconds limit = wholeRun) { return e2e::completionTitle(limit); }

    QString completionText(const char* name) const
    {
        const auto* label = updater->window().findChild<QLabel*>(QString::fromUtf8(name));
        return label && label->isVisible() ? label->text() : QString();
    }

    void expectButtons(const QStringList& titles)
    {
        for (const QString& title : titles)
            EXPECT_NE(visibleButton(title), nullptr) << title.toStdString();
    }

    // The percentages the progress screen showed while the run went on.
    void recordPercentages()
    {
        QObject::connect(&updater->orchestrator(), &UpdateOrchestrator::changed, &updater->window(), [this] {
            if (const auto* label = updater->window().findChild<QLabel*>(QStringLiteral("percentage")); label && label->isVisible())
                percentages.insert(label->text());
        });
    }

    std::string liveConfiguration(const std::string& disk) const
    {
        const auto live = sandbox.mountPoint(disk, "LIVE");
        return live ? fileContent(*live / configurationFile) : std::string();
    }

    std::string sonomaConfiguration(const std::string& disk) const
    {
        const auto sonoma = sandbox.mountPoint(disk, "SONOMA");
        return sonoma ? fileContent(*sonoma / sonomaShares) : std::string();
    }

    // The run failed after a whole backup and `lineBefore`, saying `refusal` on
    // the completion screen and in the log, and logged nothing with `absent`.
    void expectRefusal(const std::string& refusal, const std::string& lineBefore, const std::string& absent)
    {
        EXPECT_NE(completionText("message").toStdString().find(refusal), std::string::npos)
            << completionText("message").toStdString();
        const auto lines = updater->logFileLines();
        EXPECT_TRUE(containsInOrder(lines,
            {"Backup complete: 6/6 items", lineBefore, "❌ Update failed: Unexpected error: " + refusal})) << joined(lines);
        EXPECT_TRUE(std::ranges::none_of(lines, [&](const std::string& line) { return line.find(absent) != std::string::npos; }))
            << joined(lines);
    }

    // Picks offline mode and the image file in its file dialog, as a person does.
    void chooseOfflineImage(const fs::path& image)
    {
        auto* picker = updater->window().findChild<views::SegmentedPicker*>(QStringLiteral("modePicker"));
        ASSERT_NE(picker, nullptr);
        ASSERT_EQ(picker->items().indexOf(QStringLiteral("Offline")), 1);
        ASSERT_EQ(e2e::click(*picker, picker->segmentRect(1).center()), std::nullopt);
        ASSERT_TRUE(showsText(QStringLiteral("Uses a previously downloaded DMG file.")));
        click(QStringLiteral("Select DMG File..."));
        ASSERT_TRUE(showsText(QStringLiteral("Select Update DMG")));
        answerNextFileDialog(updater->window(), image);
        click(QStringLiteral("Browse..."));
        ASSERT_TRUE(showsText(QString::fromStdString(image.filename().string()))) << textsOnScreen().join(" | ").toStdString();
        EXPECT_TRUE(showsText(QString::fromStdString(image.parent_path().string())));
        EXPECT_FALSE(textsOnScreen().contains(QStringLiteral("Select Update DMG")));
    }

    // An online update of the product drive, with one of the Mac's fault
    // switches set once the start-up checks have found the drive.
    void updateWithFault(const std::vector<std::string>& fault)
    {
        sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", 16u << 20));
        updater.emplace();
        expectDriveReady(QStringLiteral("QUARN VESK SSD"));
        sandbox.fault(fault);
        eraseAndUpdate();
    }

    // The one run folder the backup step made.
    fs::path backupRunFolder()
    {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(updater->orchestrator().services().backupService.backupRoot()))
            folders.push_back(entry.path());
        EXPECT_EQ(folders.size(), 1u);
        return folders.empty() ? fs::path() : folders.front();
    }

    // Starts an online update of a new product drive from a server that sends
    // its image slowly, so that the run is still downloading when the test
    // acts, and waits until the download shows. What the drive was goes into
    // `before`.
    void startDownloading()
    {
        before.disk = sandbox.addProductDrive();
        before.configuration = liveConfiguration(before.disk);
        before.imageId = sandbox.layout(before.disk)->imageId;
        sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", slowImageSize), slowImageBytesPerSecond);
        before.written = fs::last_write_time(sandbox.diskFile(before.disk));

        updater.emplace();
        expectDriveReady(QStringLiteral("QUARN VESK SSD"));
        eraseAndUpdate();
        ASSERT_TRUE(showsText(QStringLiteral("Locating/downloading disk image"), 60s));
        // Past the manifest, as the log console shows.
        ASSERT_TRUE(waitUntil([this] {
            return std::ranges::any_of(updater->orchestrator().logStore().logLines(),
                                       [](const std::string& line) { return line.ends_with("] Downloading QUARN_Tessel.dmg..."); });
        }, 60s));
    }

    // The run stopped during its download: the drive is as it was, the cache
    // holds neither the image nor a part of it, and the log ends with the
    // cancellation. The log's lines.
    std::vector<std::string> expectStoppedBeforeTheWrite()
    {
        expectUntouched(before.disk, before.imageId, before.written, before.configuration);
        const fs::path cache = updater->orchestrator().services().downloadService.configuration().cacheDirectory;
        EXPECT_TRUE(!fs::exists(cache) || fs::is_empty(cache)) << cache;
        const auto lines = updater->logFileLines();
        EXPECT_TRUE(containsInOrder(lines, {"✓ Drive validation passed — safe to proceed", "User requested cancellation...",
                                            "⚠ Update cancelled by user"})) << joined(lines);
        EXPECT_TRUE(!lines.empty() && lines.back().ends_with("[INFO] ⚠ Update cancelled by user")) << joined(lines);
        for (const char* after : {"Download complete", "STARTING WRITE"})
            EXPECT_TRUE(std::ranges::none_of(lines, [&](const std::string& line) { return line.find(after) != std::string::npos; }))
                << after;
        return lines;
    }

    // Runs the application's own event loop, as the program does, with
    // `action` as its first event, until the application ends; how long it
    // took after the action, or nothing when it did not end by itself, with
    // status 0, within `limit`.
    std::optional<std::chrono::milliseconds> runUntilTheApplicationEnds(const std::function<void()>& action,
                                                                        std::chrono::milliseconds limit)
    {
        std::chrono::steady_clock::time_point acted;
        const auto status = quarn::testing::runApplicationUntilItEnds([&] {
            acted = std::chrono::steady_clock::now();
            action();
        }, limit);
        if (status != 0)
            return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - acted);
    }

    // Clicks the close button of the window's title strip.
    void closeWindow()
    {
        auto* close = updater->window().findChild<QWidget*>(QStringLiteral("Close"));
        ASSERT_NE(close, nullptr);
        ASSERT_EQ(e2e::click(*close), std::nullopt);
    }

    // Every item of the run's backup is back on the drive, file by file.
    void expectEveryConfigurationOnTheDrive(const std::string& disk)
    {
        e2e::expectEveryConfigurationOnTheDrive(sandbox, backupRunFolder(), disk);
    }

    // The completion screen says that the configurations may be off the drive
    // and names the run's backup folder, whole and outside the scrolling error
    // text; the log's failure line, `failure` and what follows it, says the same.
    void expectBackupFolderNamed(const std::string& failure)
    {
        const std::string notice =
            "The configurations may no longer be on the drive. They are kept in the backup folder "
            + backupRunFolder().string();
        const auto* label = updater->window().findChild<QLabel*>(QStringLiteral("configurationsNotice"));
        ASSERT_NE(label, nullptr) << textsOnScreen().join(" | ").toStdString();
        EXPECT_EQ(label->text().toStdString(), notice);
        EXPECT_TRUE(label->isVisible());
        const QRect shown(label->mapTo(&updater->window(), QPoint(0, 0)), label->size());
        EXPECT_TRUE(updater->window().rect().contains(shown)) << shown.y() << " " << shown.height();
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        for (const QWidget* holder = label->parentWidget(); holder != nullptr; holder = holder->parentWidget())
            EXPECT_EQ(qobject_cast<const QAbstractScrollArea*>(holder), nullptr) << "the sentence scrolls out of view";

        const std::string log = joined(updater->logFileLines());
        const auto line = log.find("] ❌ Update failed: " + failure);
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_TRUE(log.ends_with(" — " + notice + "\n")) << log.substr(line);
    }

    // Starts an online update of the product drive and kills the helper and its
    // copy once the copy has begun, as a kill, a crash or a power cut would end
    // them. Once it has copied, the copy tool holds on, as the copy of a whole
    // drive still would.
    void killTheHelperDuringItsCopy()
    {
        updateWithFault({"copy-hold", "120"});
        ASSERT_TRUE(waitUntil([] {
            return std::ranges::any_of(textsOnScreen(), [](const QString& text) { return text.startsWith(QStringLiteral("Writing: ")); });
        }, wholeRun)) << textsOnScreen().join(" | ").toStdString();
        const auto helper = childRunning("HALVEX Image-Restore");
        ASSERT_TRUE(helper) << "the helper is not running";
        const std::vector<pid_t> copy = descendantsOf(*helper);
        EXPECT_FALSE(copy.empty()) << "the copy has already ended";
        ASSERT_EQ(::kill(*helper, SIGKILL), 0);
        for (const pid_t process : copy)
            ::kill(process, SIGKILL);
    }

    // The texts of the visible sentences naming an interrupted run's backup folder.
    QStringList interruptedRunNotices() const
    {
        QStringList texts;
        for (const QLabel* label : updater->window().findChildren<QLabel*>(QStringLiteral("interruptedRunNotice")))
            if (label->isVisible())
                texts << label->text();
        return texts;
    }

    void expectUntouched(const std::string& disk, const std::string& imageId, fs::file_time_type written,
                         const std::string& configuration)
    {
        ASSERT_TRUE(sandbox.layout(disk));
        EXPECT_EQ(sandbox.layout(disk)->imageId, imageId);
        EXPECT_EQ(fs::last_write_time(sandbox.diskFile(disk)), written);
        EXPECT_EQ(liveConfiguration(disk), configuration);
    }

    // Whether the disk now carries a fresh product image, with its volumes mounted.
    void expectWritten(const std::string& disk, const std::optional<std::string>& previousImageId)
    {
        const auto layout = sandbox.layout(disk);
        ASSERT_TRUE(layout);
        if (previousImageId) {
            EXPECT_NE(layout->imageId, *previousImageId);
        }
        for (const char* volume : {"SONOMA", "LIVE", "QUARN Tessel Data"})
            EXPECT_TRUE(sandbox.mountPoint(disk, volume)) << volume;
    }

    UpdateSandbox sandbox{platform::HostPaths::sandboxRoot()};
    // Ends after the updater, which gives back the signal dispositions it found.
    std::optional<ForegroundJob> job;
    std::optional<UpdaterUnderTest> updater;
    // The product drive before a run that is to stop before the write.
    struct {
        std::string disk;
        std::string configuration;
        std::string imageId;
        fs::file_time_type written;
    } before;
    std::set<QString> percentages;
};

// The process's simulated Mac lies under a folder named "josé" (EndToEndMain),
// as a home folder or a checkout may: the helper is given paths under it.
TEST_F(UpdaterEndToEnd, OnlineUpdateWritesTheDriveAndKeepsItsConfigurations)
{
    const std::string root = sandbox.root().string();
    ASSERT_TRUE(std::ranges::any_of(root, [](char c) { return static_cast<unsigned char>(c) > 0x7F; })) << root;
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);
    ASSERT_FALSE(configuration.empty());
    const std::string oldImage = sandbox.layout(disk)->imageId;
    sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", 64u << 20));

    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    EXPECT_TRUE(showsText(QStringLiteral("QV2024000123")));
    recordPercentages();
    eraseAndUpdate();

    ASSERT_EQ(completionTitle(), QStringLiteral("Update Complete")) << completionText("message").toStdString();
    EXPECT_EQ(completionText("message"),
              QStringLiteral("Your QUARN VESK drive has been updated successfully.\nYou can safely disconnect it."));
    expectButtons({QStringLiteral("Open Log File"), QStringLiteral("Done")});
    EXPECT_TRUE(std::ranges::any_of(percentages, [](const QString& text) {
        const int value = QStringView(text).chopped(1).toInt();
        return value > 0 && value < 100;
    })) << "the progress screen never showed a partial percentage";

    expectWritten(disk, oldImage);
    EXPECT_EQ(liveConfiguration(disk), configuration);
    expectEveryConfigurationOnTheDrive(disk);
    const auto lines = updater->logFileLines();
    EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& line) {
        return line.find("] Created symlink: " + root + "/tmp/quarn_src.dd → ") != std::string::npos;
    })) << joined(lines);
    EXPECT_TRUE(containsInOrder(lines,
        {"🚀 Starting update pipeline in Online Update mode", "Starting backup...",
         "✓ Drive validation passed — safe to proceed", "Downloading QUARN_Tessel.dmg...", "✓ Download complete",
         "⚠️ STARTING WRITE — TARGET DRIVE WILL BE ERASED", "✓ Disk image written successfully", "✓ Partitions verified",
         "✓ Configurations restored", "✓ Update complete!", "🎉 All steps completed successfully"}));
    EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) { return line.find("] ✓ Hash verified: ") != std::string::npos; }));

    // "Done" quits the application.
    EXPECT_TRUE(runUntilTheApplicationEnds([] { EXPECT_EQ(clickButton(QStringLiteral("Done")), std::nullopt); }, 60s))
        << "\"Done\" did not end the application";
}

TEST_F(UpdaterEndToEnd, OfflineUpdateWritesTheChosenImage)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);
    const std::string oldImage = sandbox.layout(disk)->imageId;
    // No update server: an offline update needs none.
    const fs::path image = sandbox.writeUpdateImage("QUARN_Tessel_offline.dmg", 16u << 20);

    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    ASSERT_NO_FATAL_FAILURE(chooseOfflineImage(image));

    eraseAndUpdate();
    ASSERT_EQ(completionTitle(), QStringLiteral("Update Complete")) << completionText("message").toStdString();
    expectWritten(disk, oldImage);
    EXPECT_EQ(liveConfiguration(disk), configuration);
    EXPECT_TRUE(containsInOrder(updater->logFileLines(),
        {"🚀 Starting update pipeline in Offline Update mode", "✓ Using offline DMG: QUARN_Tessel_offline.dmg",
         "⊘ Skipping hash verification (offline)", "✓ Configurations restored", "🎉 All steps completed successfully"}));
}

// An image file kept on the drive to be updated would be erased under the
// write: it is refused before anything is erased, with what to do instead.
TEST_F(UpdaterEndToEnd, AnOfflineImageOnTheDriveItselfIsRefusedBeforeTheErase)
{
    const std::string disk = sandbox.addProductDrive();
    const auto live = sandbox.mountPoint(disk, "LIVE");
    ASSERT_TRUE(live);
    const fs::path image = *live / "QUARN 2.0.0.dmg";
    fs::rename(sandbox.writeUpdateImage("QUARN 2.0.0.dmg", 16u << 20), image);
    const std::string imageBytes = fileContent(image);
    const auto imageWritten = fs::last_write_time(image);
    const std::string imageId = sandbox.layout(disk)->imageId;
    const auto written = fs::last_write_time(sandbox.diskFile(disk));
    const auto liveBefore = folderState(*live);

    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    ASSERT_NO_FATAL_FAILURE(chooseOfflineImage(image));
    eraseAndUpdate();

    ASSERT_EQ(completionTitle(), QStringLiteral("Update Failed")) << joined(updater->logFileLines());
    const std::string refusal = "The disk image file " + image.string()
        + " is on the volume LIVE of the drive to be updated, which the update erases; the drive was not erased. "
          "Copy the file to the Mac first and choose it there.";
    expectRefusal(refusal, "✓ Using offline DMG: QUARN 2.0.0.dmg", "STARTING WRITE");
    EXPECT_EQ(sandbox.layout(disk)->imageId, imageId);
    EXPECT_EQ(fs::last_write_time(sandbox.diskFile(disk)), written);
    EXPECT_EQ(sandbox.mountPoint(disk, "LIVE"), live);
    EXPECT_EQ(folderState(*live), liveBefore) << "every configuration, and the image, as they were";
    expectEveryConfigurationOnTheDrive(disk);
    EXPECT_EQ(fileContent(image), imageBytes);
    EXPECT_EQ(fs::last_write_time(image), imageWritten);
}

// The UUIDs of every volume the disk's bytes carry.
std::set<std::string> volumeUuids(const platform::DiskLayout& layout)
{
    std::set<std::string> uuids;
    for (const auto& partition : layout.partitions) {
        if (partition.volume)
            uuids.insert(partition.volume->uuid);
        if (partition.container)
            for (const auto& volume : partition.container->volumes)
                uuids.insert(volume.uuid);
    }
    return uuids;
}

// Drive A is backed up, then pulled during a slow download, and drive B is
// connected and takes A's device names: B is not erased, and the failure
// names A and the backup folder that keeps A's configurations. Told by the
// USB serial numbers, and by the volumes the backup read whether or not the
// drives have serial numbers, the same one included (USB bridges of one model
// may report one); B's volumes are not A's.
struct SwappedDrives {
    const char* name;
    const char* backedUpSerial;
    const char* otherSerial;
    const char* expected; // how the failure names the drive backed up
    const char* why;      // and what tells the drive in its place apart when the serial numbers do not
};

void PrintTo(const SwappedDrives& drives, std::ostream* out) { *out << drives.name; }

class DriveSwappedDuringTheDownload : public UpdaterEndToEnd, public ::testing::WithParamInterface<SwappedDrives> {};

TEST_P(DriveSwappedDuringTheDownload, IsNotErasedAndTheFailureNamesTheBackupFolder)
{
    const SwappedDrives& drives = GetParam();
    const std::string backedUp = sandbox.addProductDrive("QUARN VESK SSD", drives.backedUpSerial);
    sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", slowImageSize), slowImageBytesPerSecond);
    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    eraseAndUpdate();
    ASSERT_TRUE(waitUntil([this] {
        return std::ranges::any_of(updater->orchestrator().logStore().logLines(),
                                   [](const std::string& line) { return line.ends_with("] Downloading QUARN_Tessel.dmg..."); });
    }, 60s)) << joined(updater->logFileLines());

    const std::set<std::string> backedUpVolumes = volumeUuids(*sandbox.layout(backedUp));
    sandbox.pullDrive(backedUp);
    const std::string other = sandbox.addProductDrive("QUARN VESK SSD", drives.otherSerial);
    ASSERT_EQ(other, backedUp) << "the drive connected takes the pulled one's device names";
    for (const std::string& uuid : volumeUuids(*sandbox.layout(other)))
        ASSERT_FALSE(backedUpVolumes.contains(uuid)) << "the drive connected has a volume of the one backed up";
    const std::string otherConfiguration = "{\"examiner\": \"the other drive's examiner\"}\n";
    std::ofstream(*sandbox.mountPoint(other, "LIVE") / configurationFile, std::ios::trunc) << otherConfiguration;
    std::map<std::string, std::map<fs::path, std::string>> otherVolumes;
    for (const char* volume : {"SONOMA", "LIVE", "QUARN Tessel Data"}) {
        const auto mountPoint = sandbox.mountPoint(other, volume);
        ASSERT_TRUE(mountPoint) << volume;
        otherVolumes[volume] = folderState(*mountPoint);
    }
    const std::string otherImage = sandbox.layout(other)->imageId;
    const auto otherWritten = fs::last_write_time(sandbox.diskFile(other));

    ASSERT_EQ(completionTitle(wholeRun), QStringLiteral("Update Failed")) << joined(updater->logFileLines());
    const std::string refusal = "The drive now at /dev/" + other + " is not QUARN VESK SSD (" + drives.expected
        + "), the drive this update backed up" + drives.why
        + ", so nothing was erased. Its configurations are kept in the backup folder "
        + backupRunFolder().string() + ". Connect QUARN VESK SSD and start the update again.";
    expectRefusal(refusal, "✓ Download complete", "Image-Restore completed");
    EXPECT_EQ(sandbox.layout(other)->imageId, otherImage);
    EXPECT_EQ(fs::last_write_time(sandbox.diskFile(other)), otherWritten);
    for (const auto& [volume, state] : otherVolumes) {
        const auto mountPoint = sandbox.mountPoint(other, volume);
        ASSERT_TRUE(mountPoint) << volume;
        EXPECT_EQ(folderState(*mountPoint), state) << volume << ": every configuration of the drive connected, as it was";
    }
    EXPECT_EQ(liveConfiguration(other), otherConfiguration);
    const BackupManifest manifest = BackupManifest::decode(fileContent(backupRunFolder() / "manifest.json"));
    EXPECT_EQ(manifest.items.size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(By, DriveSwappedDuringTheDownload,
    ::testing::Values(SwappedDrives{"OtherSerials", "QV2024000123", "QV2024000999", "USB serial number QV2024000123", ""},
                      SwappedDrives{"NoSerials", "", "", "no USB serial number", ": it does not hold the volumes that were backed up"},
                      SwappedDrives{"OneSerial", "QV2024000123", "QV2024000123", "USB serial number QV2024000123",
                                    ": it does not hold the volumes that were backed up"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdaterEndToEnd, RecoveryModeImagesTheConfirmedBlankDrive)
{
    const std::string disk = sandbox.addBlankDrive("Portable SSD", "BLANK0001");
    sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", 16u << 20));

    updater.emplace();
    ASSERT_TRUE(showsText(QStringLiteral("Recovery Mode")));
    EXPECT_TRUE(showsText(QStringLiteral("Select the blank external drive to restore:")));
    ASSERT_NE(visibleButton(QStringLiteral("Update Drive")), nullptr);
    EXPECT_FALSE(visibleButton(QStringLiteral("Update Drive"))->isEnabled());

    auto* row = updater->window().findChild<QWidget*>(QStringLiteral("recoveryRow"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(e2e::click(*row), std::nullopt);
    ASSERT_TRUE(showsText(QStringLiteral("Confirm Target Drive")));
    EXPECT_TRUE(std::ranges::any_of(textsOnScreen(), [](const QString& text) {
        return text.startsWith(QStringLiteral("The drive \"Portable SSD\" ("));
    })) << textsOnScreen().join(" | ").toStdString();
    click(QStringLiteral("Use This Drive"));
    expectDriveReady(QStringLiteral("Portable SSD"));

    eraseAndUpdate();
    ASSERT_EQ(completionTitle(), QStringLiteral("Update Complete")) << completionText("message").toStdString();
    expectWritten(disk, std::nullopt);
    EXPECT_TRUE(containsInOrder(updater->logFileLines(),
        {"🔧 Recovery mode: selected Portable SSD at /dev/" + disk,
         "⊘ Recovery mode — skipping backup (drive has no partitions)", "✓ Disk image written successfully",
         "⊘ Recovery mode — no backup to restore", "🎉 All steps completed successfully"}));
}

TEST_F(UpdaterEndToEnd, CorruptedDownloadFailsBeforeTheDriveIsTouched)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);
    const std::string oldImage = sandbox.layout(disk)->imageId;
    const fs::path image = sandbox.writeUpdateImage("QUARN_Tessel.dmg", 16u << 20);
    const HashService hashes;
    const std::string published = hashes.hash(image, HashService::Algorithm::sha256);
    sandbox.serve(image);
    {
        // The server announced the digest of the good image; it now serves other bytes.
        std::fstream bytes(image, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(8u << 20);
        bytes << "corrupted in transit";
    }
    const std::string served = hashes.hash(image, HashService::Algorithm::sha256);
    const auto written = fs::last_write_time(sandbox.diskFile(disk));

    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    eraseAndUpdate();

    ASSERT_EQ(completionTitle(), QStringLiteral("Update Failed"));
    const std::string description = UpdateError::hashMismatch(published, served).errorDescription();
    EXPECT_EQ(completionText("message").toStdString(), description);
    EXPECT_EQ(completionText("suggestion"), QStringLiteral("Try deleting the cache and downloading again."));
    EXPECT_EQ(completionText("configurationsNotice"), QString());
    expectButtons({QStringLiteral("Copy Logs"), QStringLiteral("Open Log File"), QStringLiteral("Retry")});
    expectUntouched(disk, oldImage, written, configuration);
    const auto lines = updater->logFileLines();
    EXPECT_TRUE(containsInOrder(lines, {"✓ Download complete", "❌ Update failed: " + description}));
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) { return line.find("STARTING WRITE") != std::string::npos; }));

    // Retry goes back to the main screen with the drive.
    click(QStringLiteral("Retry"));
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
}

// The log quotes what the update server sends, in whatever encoding: a
// manifest saved in Latin-1 fails the run, and the log that quotes its parse
// error is still UTF-8, which Copy Logs copies whole.
TEST_F(UpdaterEndToEnd, AManifestThatIsNotUTF8FailsTheRunAndCopyLogsCopiesTheLog)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);
    const std::string oldImage = sandbox.layout(disk)->imageId;
    const auto written = fs::last_write_time(sandbox.diskFile(disk));
    const fs::path manifest = ::quarn::testing::putFile(sandbox.root() / "server" / "latin-1 manifest.json",
        R"({"base_url": "https://127.0.0.1/images/", "base_url-dev": "https://127.0.0.1/images-dev/",)"
        R"( "updaters-universal": {"quarn_tessel": {"url": "QUARN_Tessel.dmg", "hash-sha256": "00",)"
        " \"version\": \"2.0.0 M\xe4rz\"}}})");
    sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", 16u << 20), 0, manifest);

    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    eraseAndUpdate();

    ASSERT_EQ(completionTitle(), QStringLiteral("Update Failed"));
    expectUntouched(disk, oldImage, written, configuration);
    const std::string log = joined(updater->logFileLines());
    EXPECT_EQ(firstByteNotUtf8(log), std::string::npos) << log;
    const auto failure = log.find("] ❌ Update failed: ");
    ASSERT_NE(failure, std::string::npos) << log;
    EXPECT_NE(log.find("M\\xe4r", failure), std::string::npos) << "the byte is not written out: " << log.substr(failure);

    click(QStringLiteral("Copy Logs"));
    EXPECT_TRUE(showsText(QStringLiteral("Copied!"))) << textsOnScreen().join(" | ").toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
        ::quarn::testing::contentOf(LogStore::logFileIn(simulatedMacEnvironment().homeFolder)));
}

TEST_F(UpdaterEndToEnd, CancelDuringTheDownloadStopsBeforeTheDriveIsTouched)
{
    ASSERT_NO_FATAL_FAILURE(startDownloading());
    const auto clicked = std::chrono::steady_clock::now();
    click(QStringLiteral("Cancel"));

    // The download is stopped where it is, not left to run to its end.
    ASSERT_EQ(completionTitle(), QStringLiteral("Update Failed"));
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, stopsPromptly);
    EXPECT_EQ(completionText("message"), QStringLiteral("An unknown error occurred."));
    EXPECT_EQ(completionText("suggestion"), QString());
    const auto lines = expectStoppedBeforeTheWrite();
    EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) { return line.find("Hash verified") != std::string::npos; }));
}

// A request to quit while the image downloads, with the close alert open: its
// "Quit", or SIGTERM, which answers it the same way without waiting for anyone.
class QuitWhileDownloading : public UpdaterEndToEnd, public ::testing::WithParamInterface<const char*> {
protected:
    static void quit()
    {
        if (std::string_view(GetParam()) == "QuitInTheCloseAlert")
            EXPECT_EQ(clickButton(QStringLiteral("Quit")), std::nullopt);
        else
            ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    }
};

TEST_P(QuitWhileDownloading, EndsTheRunAndTheProgramBeforeTheDriveIsTouched)
{
    ASSERT_NO_FATAL_FAILURE(startDownloading());
    const QPointer<UpdaterWindow> window = &updater->window();

    closeWindow();
    ASSERT_TRUE(showsText(CloseAlertText::beforeWriteTitle)) << textsOnScreen().join(" | ").toStdString();
    EXPECT_TRUE(showsText(CloseAlertText::beforeWriteMessage));
    // Escape answers "Keep Updating".
    ASSERT_NE(QApplication::activeModalWidget(), nullptr);
    QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return !textsOnScreen().contains(CloseAlertText::beforeWriteTitle); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(updater->orchestrator().hasUpdateTask());

    // Quit while the application runs, as a person does: it ends once the run
    // has stopped, not when its window goes, and the download is stopped where
    // it is rather than left to run to its end.
    closeWindow();
    ASSERT_TRUE(showsText(CloseAlertText::beforeWriteTitle));
    const auto ended = runUntilTheApplicationEnds(quit, 60s);
    ASSERT_TRUE(ended) << "the application did not end";
    EXPECT_LT(*ended, stopsPromptly);
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(updater->orchestrator().isRunning()) << "the application ended before the run";
    EXPECT_EQ(updater->orchestrator().currentPhase(), UpdatePhase::cancelled());
    expectStoppedBeforeTheWrite();
}

INSTANTIATE_TEST_SUITE_P(By, QuitWhileDownloading, ::testing::Values("QuitInTheCloseAlert", "SIGTERM"),
                         [](const auto& info) { return std::string(info.param); });

// From the write on, a run cannot be stopped: the helper's copy goes on, and a
// run stopped after it would leave the configurations off the drive. The
// written drive's volumes hold back once, so the write waits to mount them.
TEST_F(UpdaterEndToEnd, OnceTheWriteHasBegunNeitherCloseNorCancelStopsTheRun)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string oldImage = sandbox.layout(disk)->imageId;
    updateWithFault({"apfs-delay", "1"});

    QAbstractButton* cancel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        cancel = visibleButton(QStringLiteral("Cancel"));
        return cancel && !cancel->isEnabled();
    }, 60s)) << "Cancel stayed enabled; the screen shows: " << textsOnScreen().join(" | ").toStdString();
    // Its tool tip, as hovering over it shows.
    QHelpEvent hover(QEvent::ToolTip, cancel->rect().center(), cancel->mapToGlobal(cancel->rect().center()));
    QApplication::sendEvent(cancel, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text().toStdString(), views::cancelDuringWriteToolTip.toStdString());
    QToolTip::hideText();

    closeWindow();
    ASSERT_TRUE(showsText(CloseAlertText::duringWriteTitle)) << textsOnScreen().join(" | ").toStdString();
    EXPECT_TRUE(showsText(CloseAlertText::duringWriteMessage));
    EXPECT_EQ(visibleButton(QStringLiteral("Quit")), nullptr);
    click(QStringLiteral("Keep Updating"));
    ASSERT_TRUE(waitUntil([] { return !textsOnScreen().contains(CloseAlertText::duringWriteTitle); }));
    EXPECT_TRUE(updater->window().isVisible());

    // A cancel that reaches the orchestrator all the same, from a click made
    // just before the write began.
    updater->orchestrator().cancelUpdate();

    ASSERT_EQ(completionTitle(runWithMountWaits), QStringLiteral("Update Complete")) << completionText("message").toStdString();
    expectWritten(disk, oldImage);
    expectEveryConfigurationOnTheDrive(disk);
    const auto lines = updater->logFileLines();
    EXPECT_TRUE(containsInOrder(lines,
        {"User requested cancellation...",
         "⚠ Not cancelled: the drive is being written, and the update finishes by putting the configurations back",
         "Waiting for APFS volumes to mount (attempt 1/4)...", "✓ Disk image written successfully",
         "✓ Configurations restored", "✓ Update complete!", "🎉 All steps completed successfully"})) << joined(lines);
}

// Signals from outside the window during the write: a terminal's Ctrl+C, which
// goes to its whole foreground process group, and a kill of the updater
// alone. Neither stops the run, nor reaches the helper, its copy or another
// tool the run starts; the window stays until the run has put the
// configurations back, and then the program ends. One run for both signals.
TEST_F(UpdaterEndToEnd, TerminationSignalsDuringTheWriteLetTheRunCompleteAndThenEndTheProgram)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string oldImage = sandbox.layout(disk)->imageId;
    sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", 16u << 20));

    // The display and the update server stay in the group they were started in.
    job.emplace();
    ASSERT_TRUE(job->started()) << std::strerror(errno);

    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    // Once it has copied, the copy tool holds on, as the copy of a whole drive still would.
    sandbox.fault({"copy-hold", "5"});
    eraseAndUpdate();
    ASSERT_TRUE(waitUntil([] {
        return std::ranges::any_of(textsOnScreen(), [](const QString& text) { return text.startsWith(QStringLiteral("Writing: ")); });
    }, wholeRun)) << textsOnScreen().join(" | ").toStdString();

    const QPointer<UpdaterWindow> window = &updater->window();
    bool stayedWhileRunning = false;
    const auto ended = runUntilTheApplicationEnds([&] {
        ASSERT_EQ(::kill(0, SIGINT), 0);
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        QTimer::singleShot(1s, &updater->orchestrator(), [&] {
            stayedWhileRunning = updater->orchestrator().isRunning() && window && window->isVisible();
        });
    }, wholeRun);
    ASSERT_TRUE(ended) << "the application did not end: " << joined(updater->logFileLines());
    EXPECT_TRUE(stayedWhileRunning) << "the window went before the run had ended";
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(updater->orchestrator().currentPhase(), UpdatePhase::completed(true));
    expectWritten(disk, oldImage);
    expectEveryConfigurationOnTheDrive(disk);
    const std::string notCancelled =
        "⚠ Not cancelled: the drive is being written, and the update finishes by putting the configurations back";
    const auto lines = updater->logFileLines();
    EXPECT_TRUE(containsInOrder(lines,
        {"⚠️ STARTING WRITE — TARGET DRIVE WILL BE ERASED", "Received SIGINT", notCancelled, "Received SIGTERM",
         notCancelled, "Image-Restore completed", "✓ Configurations restored", "🎉 All steps completed successfully"}))
        << joined(lines);
}

TEST_F(UpdaterEndToEnd, AConfigurationWhoseVolumeMountsOnlyAtTheFinalRemountIsRestoredThere)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);
    const std::string shares = sonomaConfiguration(disk);
    ASSERT_FALSE(shares.empty());

    // The written drive's APFS volumes hold back through the write's mount
    // attempts; SONOMA, asked for first, mounts only at the final remount.
    updateWithFault({"apfs-delay", "20"});

    ASSERT_EQ(completionTitle(runWithMountWaits), QStringLiteral("Update Complete")) << completionText("message").toStdString();
    EXPECT_EQ(sonomaConfiguration(disk), shares);
    EXPECT_EQ(liveConfiguration(disk), configuration);
    const auto lines = updater->logFileLines();
    EXPECT_TRUE(containsInOrder(lines,
        {"Volume SONOMA not mounted, skipping restore of " + sonomaShares, "  Re-discovering volumes after remount...",
         "Restored: SONOMA/" + sonomaShares, "  ✓ Volume icons applied", "✓ Update complete!",
         "🎉 All steps completed successfully"})) << joined(lines);
}

TEST_F(UpdaterEndToEnd, ConfigurationsThatCannotBePutBackFailTheRunAndNameTheirBackup)
{
    sandbox.addProductDrive();

    // More held-back mount requests than the write and the final remount make.
    updateWithFault({"apfs-delay", "100"});

    ASSERT_EQ(completionTitle(runWithMountWaits), QStringLiteral("Update Failed")) << completionText("message").toStdString();
    const fs::path runFolder = backupRunFolder();
    const BackupManifest manifest = BackupManifest::decode(fileContent(runFolder / "manifest.json"));
    std::string items;
    for (const BackupItem& item : manifest.items) {
        if (item.status != BackupItem::BackupItemStatus::backed_up)
            continue;
        items += (items.empty() ? "" : ", ") + item.volumeName + "/" + item.relativePath + " (volume not mounted)";
        EXPECT_TRUE(fs::exists(runFolder / item.volumeName / item.relativePath)) << item.relativePath;
    }
    ASSERT_NE(items.find("SONOMA/" + sonomaShares), std::string::npos) << items;
    ASSERT_NE(items.find("LIVE/QuarnVesk Resources/Configuration"), std::string::npos) << items;
    const std::string description = "Failed to restore: " + items;
    EXPECT_EQ(completionText("message").toStdString(), description);
    EXPECT_EQ(completionText("suggestion"), QStringLiteral("Check the logs for details."));
    expectButtons({QStringLiteral("Copy Logs"), QStringLiteral("Open Log File"), QStringLiteral("Retry")});
    expectBackupFolderNamed(description);

    const auto lines = updater->logFileLines();
    EXPECT_TRUE(containsInOrder(lines,
        {"Volume SONOMA not mounted, skipping restore of " + sonomaShares, "  ⚠ SONOMA still not available after remount",
         "  ✓ Volume icons applied", "❌ Update failed: " + description + " — The configurations may no longer be on the "
         "drive. They are kept in the backup folder " + runFolder.string()})) << joined(lines);
    for (const char* success : {"✓ Update complete!", "🎉 All steps completed successfully"})
        EXPECT_TRUE(std::ranges::none_of(lines, [&](const std::string& line) { return line.ends_with(success); })) << success;
}

TEST_F(UpdaterEndToEnd, AHelperKilledDuringItsCopyNamesTheBackupFolderThatKeepsTheConfigurations)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);

    ASSERT_NO_FATAL_FAILURE(killTheHelperDuringItsCopy());

    ASSERT_EQ(completionTitle(), QStringLiteral("Update Failed"));
    EXPECT_TRUE(completionText("message").startsWith(QStringLiteral("Unexpected error: Command ended by signal 9 (Killed): ")))
        << completionText("message").toStdString();
    expectBackupFolderNamed("Command ended by signal 9 (Killed): ");
    EXPECT_EQ(fileContent(backupRunFolder() / "LIVE" / configurationFile), configuration);
}

TEST_F(UpdaterEndToEnd, AFailedFinalRemountNamesTheBackupFolderThatKeepsTheConfigurations)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);
    sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", 16u << 20));
    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));

    // From the moment the finalize step starts, the drive's listing fails, so
    // its re-mount cannot find the volumes.
    bool faultSet = false;
    const auto finalizing =
        QObject::connect(&updater->orchestrator(), &UpdateOrchestrator::changed, &updater->window(), [&] {
            if (!faultSet && updater->orchestrator().steps().back().state == StepState::running) {
                faultSet = true;
                sandbox.fault({"call", "diskutil", "1", "--", "list", "-plist", "/dev/" + disk});
            }
        });
    eraseAndUpdate();

    ASSERT_EQ(completionTitle(), QStringLiteral("Update Failed")) << joined(updater->logFileLines());
    QObject::disconnect(finalizing);
    const std::string failure = "Command failed with exit code 1: diskutil: simulated failure of this call (status 1)";
    EXPECT_EQ(completionText("message").toStdString(), "Unexpected error: " + failure);
    expectBackupFolderNamed(failure);
    EXPECT_TRUE(containsInOrder(updater->logFileLines(), {"✓ Configurations restored", "  Re-discovering volumes after remount..."}));
    EXPECT_EQ(fileContent(backupRunFolder() / "LIVE" / configurationFile), configuration);
}

// The helper unmounts the drive and is then refused administrator rights, or
// cannot ask for them: nothing was written.
class RefusedAdministratorRights : public UpdaterEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedAdministratorRights, LeaveTheDriveMountedForASecondUpdateThatKeepsItsConfigurations)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);
    const std::string shares = sonomaConfiguration(disk);
    const std::string oldImage = sandbox.layout(disk)->imageId;

    updateWithFault({"admin", GetParam()});

    ASSERT_EQ(completionTitle(), QStringLiteral("Update Failed"));
    EXPECT_TRUE(completionText("message").startsWith(QStringLiteral("Unexpected error: Command failed with exit code 252: ")))
        << completionText("message").toStdString();
    EXPECT_EQ(completionText("configurationsNotice"), QString()) << "nothing was written";
    EXPECT_EQ(sandbox.layout(disk)->imageId, oldImage);
    EXPECT_EQ(liveConfiguration(disk), configuration);
    EXPECT_EQ(sonomaConfiguration(disk), shares);

    // Retry checks again and finds the product drive, not a blank one to erase.
    click(QStringLiteral("Retry"));
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    EXPECT_FALSE(textsOnScreen().contains(QStringLiteral("Recovery Mode")));

    sandbox.fault({"admin", "granted"});
    eraseAndUpdate();
    ASSERT_EQ(completionTitle(), QStringLiteral("Update Complete")) << completionText("message").toStdString();
    expectWritten(disk, oldImage);
    EXPECT_EQ(liveConfiguration(disk), configuration);
    EXPECT_EQ(sonomaConfiguration(disk), shares);
}

INSTANTIATE_TEST_SUITE_P(Answer, RefusedAdministratorRights, ::testing::Values("denied", "failing"),
                         [](const auto& info) { return std::string(info.param); });

// An update stopped while the drive is being written cannot put the
// configurations back, whatever stopped it: a kill of the updater, a crash or a
// power cut, or as here its helper and copy killed. After Retry and at every
// later start, the main screen and the log name the backup folder that keeps
// them before the user chooses anything, and a recovery run of the drive,
// which neither backs up nor restores, names it at its end.
TEST_F(UpdaterEndToEnd, AnUpdateStoppedDuringTheWriteIsNamedAtEveryLaterStartAndByARecoveryRun)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);
    ASSERT_NO_FATAL_FAILURE(killTheHelperDuringItsCopy());
    ASSERT_EQ(completionTitle(), QStringLiteral("Update Failed"));
    const fs::path runFolder = backupRunFolder();
    // The drive, unmounted by the helper and partly written, is found as a blank drive.
    const QString notice = QStringLiteral("An earlier update of QUARN VESK SSD did not finish. Its configurations are "
                                          "kept in the backup folder ")
                           + QString::fromStdString(runFolder.string());

    click(QStringLiteral("Retry"));
    ASSERT_TRUE(showsText(QStringLiteral("Recovery Mode"))) << textsOnScreen().join(" | ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return interruptedRunNotices() == QStringList{notice}; }))
        << interruptedRunNotices().join(" | ").toStdString();

    // The next start of the updater on the same Mac, whose copy tool no longer holds on.
    sandbox.fault({"copy-hold", "0"});
    updater.reset();
    updater.emplace();
    ASSERT_TRUE(showsText(QStringLiteral("Recovery Mode"))) << textsOnScreen().join(" | ").toStdString();
    EXPECT_TRUE(waitUntil([&] { return interruptedRunNotices() == QStringList{notice}; }))
        << interruptedRunNotices().join(" | ").toStdString();
    auto lines = updater->logFileLines();
    EXPECT_TRUE(containsInOrder(lines,
        {"Found 1 external drive available for imaging:", "⚠ " + notice.toStdString(),
         "Please confirm and select the target drive to continue."})) << joined(lines);

    auto* row = updater->window().findChild<QWidget*>(QStringLiteral("recoveryRow"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(e2e::click(*row), std::nullopt);
    click(QStringLiteral("Use This Drive"));
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    eraseAndUpdate();

    ASSERT_EQ(completionTitle(), QStringLiteral("Update Complete")) << completionText("message").toStdString();
    EXPECT_EQ(interruptedRunNotices().join(" | ").toStdString(), notice.toStdString());
    expectWritten(disk, std::nullopt);
    lines = updater->logFileLines();
    EXPECT_TRUE(containsInOrder(lines,
        {"⊘ Recovery mode — skipping backup (drive has no partitions)", "⊘ Recovery mode — no backup to restore",
         "⚠ " + notice.toStdString(), "🎉 All steps completed successfully"})) << joined(lines);
    EXPECT_EQ(fileContent(runFolder / "LIVE" / configurationFile), configuration);
}

// A volume of the drive ejected after the start-up checks found it, as a
// person may from the Finder or a terminal, is mounted and read again before
// the erase: none of its configurations is left out of the backup.
TEST_F(UpdaterEndToEnd, AVolumeEjectedAfterTheStartUpChecksIsReadAgainBeforeTheErase)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);
    ASSERT_FALSE(configuration.empty());
    const auto live = sandbox.mountPoint(disk, "LIVE");
    ASSERT_TRUE(live);
    sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", 16u << 20));

    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    ASSERT_TRUE(containsInOrder(updater->logFileLines(), {"Startup checks complete. Ready to begin update."}))
        << joined(updater->logFileLines());
    sandbox.diskutil({"unmount", live->string()});
    ASSERT_FALSE(sandbox.mountPoint(disk, "LIVE"));
    eraseAndUpdate();

    ASSERT_EQ(completionTitle(), QStringLiteral("Update Complete")) << completionText("message").toStdString();
    const BackupManifest manifest = BackupManifest::decode(fileContent(backupRunFolder() / "manifest.json"));
    EXPECT_EQ(manifest.items.size(), 6u);
    expectEveryConfigurationOnTheDrive(disk);
    EXPECT_EQ(liveConfiguration(disk), configuration);
    const auto lines = updater->logFileLines();
    EXPECT_TRUE(containsInOrder(lines,
        {"Starting backup...", "Volume LIVE is not mounted; mounting it again", "Reading volume LIVE again at " + live->string(),
         "Backup complete: 6/6 items", "⚠️ STARTING WRITE — TARGET DRIVE WILL BE ERASED",
         "🎉 All steps completed successfully"})) << joined(lines);
}

// The backup root, or the home folder holding it, reached through a link to a
// folder elsewhere, as a home folder moved to another volume is: the run keeps
// its configurations in the real folder and updates the drive whole.
class LinkedBackupFolder : public UpdaterEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(LinkedBackupFolder, UpdatesTheDriveAndKeepsItsConfigurations)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string configuration = liveConfiguration(disk);
    const fs::path home = simulatedMacEnvironment().homeFolder;
    const fs::path elsewhere = sandbox.root() / "Users/Shared/moved";
    fs::create_directories(home);
    fs::create_directories(elsewhere.parent_path());
    const bool linksTheRoot = GetParam() == std::string_view("BackupRoot");
    if (linksTheRoot) {
        fs::create_directory(elsewhere);
        fs::create_directory_symlink(elsewhere, home / "QUARN_TESSEL_BACKUP");
    } else {
        fs::rename(home, elsewhere);
        fs::create_directory_symlink(elsewhere, home);
    }
    sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", 16u << 20));

    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    eraseAndUpdate();

    ASSERT_EQ(completionTitle(), QStringLiteral("Update Complete")) << completionText("message").toStdString()
        << joined(updater->logFileLines());
    EXPECT_EQ(liveConfiguration(disk), configuration);
    expectEveryConfigurationOnTheDrive(disk);
    const fs::path runFolder = fs::canonical(backupRunFolder());
    const fs::path realRoot = linksTheRoot ? elsewhere : elsewhere / "QUARN_TESSEL_BACKUP";
    EXPECT_EQ(runFolder.parent_path(), fs::canonical(realRoot));
    for (const char* record : {"write-begun.json", "configurations-restored.json"})
        EXPECT_TRUE(fs::is_regular_file(runFolder / record)) << record;
}

INSTANTIATE_TEST_SUITE_P(ThroughALink, LinkedBackupFolder, ::testing::Values("BackupRoot", "HomeFolder"),
                         [](const auto& info) { return std::string(info.param); });

// A second start of the updater on the same Mac, the built program started
// again during a run's write, says that another updater runs and ends once its
// alert is closed. It logs nothing and changes nothing in the backups, the
// download cache or the drive; the first run completes. The helper holds the
// Mac's updater lock as well, so that the lock lasts while it copies even when
// the updater that started it is gone.
TEST_F(UpdaterEndToEnd, ASecondUpdaterDuringAWriteSaysThatAnotherRunsAndEndsWithNothingChanged)
{
    const std::string disk = sandbox.addProductDrive();
    const std::string oldImage = sandbox.layout(disk)->imageId;
    const auto driveSize = fs::file_size(sandbox.diskFile(disk));
    // Once it has copied, the copy tool holds on, long after the second start has ended.
    updateWithFault({"copy-hold", "60"});

    // The image is on the drive, the block copy has ended and the copy tool
    // has given the drive back the size the copy cut: nothing of the first run
    // changes until that tool lets go.
    std::optional<pid_t> helper;
    ASSERT_TRUE(waitUntil([&] {
        helper = childRunning("HALVEX Image-Restore");
        const auto layout = sandbox.layout(disk);
        std::error_code error;
        return helper && layout && layout->imageId != oldImage && !descendantsOf(*helper).empty()
            && fs::file_size(sandbox.diskFile(disk), error) == driveSize
            && std::ranges::none_of(descendantsOf(*helper), [](pid_t process) {
                   return programOf(process) == fs::weakly_canonical(platform::HostPaths::dc3dd());
               });
    }, wholeRun)) << textsOnScreen().join(" | ").toStdString();
    EXPECT_TRUE(holdsOpen(*helper, sandbox.root() / "tmp/QUARN_TESSEL_Updater.lock"))
        << "the helper does not hold the updater's lock";
    const auto& services = updater->orchestrator().services();
    const fs::path backupRoot = services.backupService.backupRoot();
    const fs::path cache = services.downloadService.configuration().cacheDirectory;
    const auto backupsBefore = folderState(backupRoot);
    const auto cacheBefore = folderState(cache);
    const auto driveBefore = fs::last_write_time(sandbox.diskFile(disk));
    const std::string imageBefore = sandbox.layout(disk)->imageId;

    UpdaterProgram second;
    ASSERT_GT(second.process(), 0) << std::strerror(errno);
    const auto alert = second.visibleWindow(60s);
    ASSERT_TRUE(alert) << "the second updater shows no window";
    expectAnotherUpdaterAlert(copiedFromAlert(*alert));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_EQ(second.endedWithin(30s), 0) << "the second updater did not end once its alert was closed";

    // Still the first run's hold: what was compared cannot have changed by the first run.
    EXPECT_TRUE(childRunning("HALVEX Image-Restore")) << "the copy ended before the second updater did";
    EXPECT_EQ(folderState(backupRoot), backupsBefore);
    EXPECT_EQ(folderState(cache), cacheBefore);
    EXPECT_EQ(fs::last_write_time(sandbox.diskFile(disk)), driveBefore);
    EXPECT_EQ(sandbox.layout(disk)->imageId, imageBefore);
    // Every line of the log file is one of the first run's.
    std::vector<std::string> firstRunLines;
    for (const std::string& message : updater->orchestrator().logStore().logLines()) {
        std::istringstream lines(message);
        for (std::string line; std::getline(lines, line);)
            firstRunLines.push_back(line);
    }
    EXPECT_EQ(updater->logFileLines(), firstRunLines);

    // What the hold was for is checked: the first run's copy tool may go.
    sandbox.fault({"copy-hold", "0"});
    ASSERT_EQ(completionTitle(), QStringLiteral("Update Complete")) << completionText("message").toStdString();
    expectWritten(disk, oldImage);
    expectEveryConfigurationOnTheDrive(disk);
}

// The Mac's updater lock is the system's: a start while an updater runs is
// refused, with the alert, and a termination signal ends that start as
// closing the alert does; once the running updater is killed, a start is not
// refused.
TEST_F(UpdaterEndToEnd, AStartAfterAKilledUpdaterIsNotRefused)
{
    sandbox.addProductDrive();
    sandbox.serve(sandbox.writeUpdateImage("QUARN_Tessel.dmg", 16u << 20));
    UpdaterProgram first;
    ASSERT_GT(first.process(), 0) << std::strerror(errno);
    ASSERT_TRUE(first.visibleWindow(60s)) << "the first updater shows no window";

    UpdaterProgram second;
    const auto alert = second.visibleWindow(60s);
    ASSERT_TRUE(alert) << "the second updater shows no window";
    expectAnotherUpdaterAlert(copiedFromAlert(*alert));
    ASSERT_EQ(::kill(second.process(), SIGTERM), 0);
    EXPECT_EQ(second.endedWithin(30s), 0) << "SIGTERM did not end the second updater";

    first.kill();
    ASSERT_NO_THROW(updater.emplace()) << "a start after a killed updater is refused";
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
}

// The built updater, on its main screen with its log file open, ends on a
// termination signal at once and with status 0, its log written: no thread of
// its own is left for its exit to wait for. (Its exit waits for such threads
// for at most ten seconds, hence the bound.)
TEST_F(UpdaterEndToEnd, AnUpdaterOnItsMainScreenEndsAtOnceOnATerminationSignal)
{
    sandbox.addProductDrive();
    UpdaterProgram program;
    ASSERT_TRUE(program.visibleWindow(60s)) << "the updater shows no window";
    const fs::path log = LogStore::logFileIn(simulatedMacEnvironment().homeFolder);
    ASSERT_TRUE(waitUntil([&] { return quarn::testing::contentOf(log).find("Startup checks complete") != std::string::npos; },
                          60s)) << quarn::testing::contentOf(log);

    ASSERT_EQ(::kill(program.process(), SIGTERM), 0);
    EXPECT_EQ(program.endedWithin(8s), 0) << "the updater did not end at once";
}

const std::string cachedImageName = "QUARN_Tessel.dmg";

// A download cache in the Mac's temporary folder, which every account may
// write to, beside another account of the Mac: its copy of the image the
// server is to send, and an image of another version.
class DownloadCacheEndToEnd : public UpdaterEndToEnd {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "only the super-user can act as another account of the Mac";
        // As on a Mac: every account passes through the folders down to the
        // Mac's (the main puts it where they do) and writes in its temporary
        // folder, whose sticky bit keeps each account's entries its own.
        fs::create_directories(temporaryFolder);
        fs::permissions(temporaryFolder, fs::perms::all | fs::perms::sticky_bit);
        disk = sandbox.addProductDrive();
        versionBefore = driveVersion();
        served = sandbox.writeUpdateImage(cachedImageName, 16u << 20, "2.0.0");
        const fs::path other = sandbox.writeUpdateImage("other.dmg", 16u << 20, "6.6.6");
        ASSERT_EQ(runAsAnotherAccount({"cp", served.string(), theirCopy.string()}), 0);
        ASSERT_EQ(runAsAnotherAccount({"cp", other.string(), theirOtherImage.string()}), 0);
    }

    void TearDown() override
    {
        // A run still held up (the fault a test looks for) is stopped and let go.
        if (!updater || !updater->orchestrator().isRunning())
            return;
        updater->orchestrator().cancelUpdate();
        waitUntil([this] {
            if (const int writer = ::open(cachedImage().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); writer >= 0)
                ::close(writer);
            return !updater->orchestrator().isRunning();
        }, 60s);
    }

    // The cache folder's own name, without the "/" that ends the folder's path.
    static fs::path cacheEntry() { return simulatedMacEnvironment().download.cacheDirectory.parent_path(); }
    static fs::path cachedImage() { return cacheEntry() / cachedImageName; }

    // What the drive's system volume says it is, as its version file reads.
    std::string driveVersion() const
    {
        const auto sonoma = sandbox.mountPoint(disk, "SONOMA");
        return sonoma ? fileContent(*sonoma / "System/Library/CoreServices/SystemVersion.plist")
                      : std::string("(SONOMA not mounted)");
    }

    // The first line of the log console that holds `text`, once there is one.
    std::optional<std::string> loggedLine(const std::string& text, std::chrono::milliseconds limit = 60s)
    {
        std::optional<std::string> found;
        waitUntil([&] {
            const auto& lines = updater->orchestrator().logStore().logLines();
            const auto line = std::ranges::find_if(lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
            if (line != lines.end())
                found = *line;
            return found.has_value();
        }, limit);
        return found;
    }

    const fs::path temporaryFolder = cacheEntry().parent_path();
    const fs::path theirCopy = temporaryFolder / "their copy.dmg";
    const fs::path theirOtherImage = temporaryFolder / "their other image.dmg";
    std::string disk;
    std::string versionBefore;
    fs::path served;
};

// What another account left at the cache's place before the updater starts,
// and what the run then ends with.
struct PlantedCache {
    const char* name;
    std::function<void(const fs::path& cacheEntry, const fs::path& theirCopy)> make;
    const char* title;
    // In the failed run's message, after the cache folder's path: why it was refused.
    const char* refusal = "";
    friend void PrintTo(const PlantedCache& planted, std::ostream* out) { *out << planted.name; }
};

class CacheOfAnotherAccount : public DownloadCacheEndToEnd, public ::testing::WithParamInterface<PlantedCache> {};

// Once the run has proved the image's digest, the other account moves an image
// of another version over it. The drive never ends with that image: a cache
// folder the other account holds is refused before anything is used, and an
// entry it made in the user's own folder is never used, the folder being
// closed to it before the run downloads the image afresh.
TEST_P(CacheOfAnotherAccount, TheDriveNeverEndsWithAnImageOtherThanTheOneVerified)
{
    ASSERT_NO_FATAL_FAILURE(GetParam().make(cacheEntry(), theirCopy));
    sandbox.serve(served);
    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    std::optional<int> swapStatus;
    // Run on the main thread as the line is logged, before the verify step's
    // end reaches it and the write step starts.
    QObject::connect(&updater->orchestrator().logStore(), &LogStore::changed, &updater->window(), [&] {
        const auto& lines = updater->orchestrator().logStore().logLines();
        if (!swapStatus && !lines.empty() && lines.back().find("] ✓ Hash verified: ") != std::string::npos)
            swapStatus = runAsAnotherAccount({"mv", "-f", theirOtherImage.string(), cachedImage().string()});
    });
    eraseAndUpdate();

    const QString title = completionTitle();
    const std::string message = completionText("message").toStdString();
    const std::string version = driveVersion();
    EXPECT_EQ(version.find("6.6.6"), std::string::npos) << "the drive holds the other account's image";
    EXPECT_NE(swapStatus, std::optional(0)) << "the other account replaced the verified image";
    EXPECT_EQ(title.toStdString(), GetParam().title) << message << "\n" << joined(updater->logFileLines());
    if (std::string_view(GetParam().title) == "Update Failed") {
        EXPECT_NE(message.find("The download cache folder " + cacheEntry().string() + GetParam().refusal), std::string::npos)
            << message;
        EXPECT_EQ(version, versionBefore);
    } else {
        EXPECT_EQ(version, "QUARN VESK 2.0.0\n");
        EXPECT_TRUE(containsInOrder(updater->logFileLines(),
            {"Removed corrupted cache: " + cachedImageName, "✓ Download complete", "🎉 All steps completed successfully"}))
            << joined(updater->logFileLines());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Planted, CacheOfAnotherAccount,
    ::testing::Values(
        PlantedCache{"TheirFolderHoldingTheImage",
                     [](const fs::path& cache, const fs::path& theirCopy) {
                         ASSERT_EQ(runAsAnotherAccount({"mkdir", "-m", "0777", cache.string()}), 0);
                         ASSERT_EQ(runAsAnotherAccount({"cp", theirCopy.string(), (cache / cachedImageName).string()}), 0);
                     },
                     "Update Failed", " belongs to another account of this Mac (nobody), so this account cannot use it."},
        PlantedCache{"LinkToTheirFolderHoldingTheImage",
                     [](const fs::path& cache, const fs::path& theirCopy) {
                         const fs::path theirs = cache.parent_path() / "their folder";
                         ASSERT_EQ(runAsAnotherAccount({"mkdir", "-m", "0777", theirs.string()}), 0);
                         ASSERT_EQ(runAsAnotherAccount({"cp", theirCopy.string(), (theirs / cachedImageName).string()}), 0);
                         ASSERT_EQ(runAsAnotherAccount({"ln", "-s", theirs.string(), cache.string()}), 0);
                     },
                     "Update Failed", " is a symbolic link made by another account of this Mac (nobody), not a folder."},
        PlantedCache{"TheirImageInTheUsersOpenFolder",
                     [](const fs::path& cache, const fs::path& theirCopy) {
                         fs::create_directory(cache);
                         fs::permissions(cache, fs::perms::all);
                         ASSERT_EQ(runAsAnotherAccount({"cp", theirCopy.string(), (cache / cachedImageName).string()}), 0);
                     },
                     "Update Complete"},
        PlantedCache{"TheirLinkInTheUsersOpenFolder",
                     [](const fs::path& cache, const fs::path& theirCopy) {
                         fs::create_directory(cache);
                         fs::permissions(cache, fs::perms::all);
                         ASSERT_EQ(runAsAnotherAccount({"ln", "-s", theirCopy.string(), (cache / cachedImageName).string()}), 0);
                     },
                     "Update Complete"}),
    [](const auto& info) { return std::string(info.param.name); });

// What a second account of the Mac finds at the cache's place when it runs
// the updater, and how its run ends.
struct SecondAccountsCache {
    const char* name;
    // Makes it, as the super-user, given the cache folder's path and the image the server sends.
    std::function<void(const fs::path& cacheEntry, const fs::path& served)> make;
    // After the cache folder's path in the message of the run's failure; none when the run completes.
    const char* refusal = nullptr;
    friend void PrintTo(const SecondAccountsCache& cache, std::ostream* out) { *out << cache.name; }
};

class SecondAccountsUpdate : public DownloadCacheEndToEnd {
protected:
    // The Mac, its drives and a home folder are the second account's own, as
    // on a Mac where that account runs the updater, and so are the Mac's
    // tools. The account reaches no file of the build: the updater's bundle,
    // with the helper it starts, and the tools are copies that it reaches,
    // made, as the kit's faces are read, before the process acts as the
    // account.
    void giveTheMacToTheSecondAccount()
    {
        kit::QuarnDesignKit::initlize();
        secondAccountsBundle = updaterBundleForAnotherAccount();
        fs::create_directory_symlink(::quarn::testing::copyForAnotherAccount(platform::HostPaths::toolsFolder()),
                                     sandbox.root() / "tools");
        fs::create_directories(sandbox.root() / "Users" / "nobody");
        const auto giveAway = [](const fs::path& path) {
            ASSERT_EQ(::lchown(path.c_str(), anotherAccount, anotherAccount), 0) << path << ": " << std::strerror(errno);
        };
        giveAway(sandbox.root());
        for (const auto& entry : fs::recursive_directory_iterator(sandbox.root()))
            giveAway(entry.path());
    }

    // The updater's bundle that the second account's updater runs from.
    fs::path secondAccountsBundle;
};

class UpdateByASecondAccount : public SecondAccountsUpdate, public ::testing::WithParamInterface<SecondAccountsCache> {};

// The second account of the Mac runs the updater (as uid 65534), the first
// having left its cache folder. A cache folder it cannot use ends the run
// before the drive is touched, and Clear Cache removes nothing, both with a
// message that says whose folder it is and what to do, in place of the
// system's words; its own folder, whatever its mode, is narrowed and serves.
TEST_P(UpdateByASecondAccount, IsToldWhoseCacheFolderStandsInTheWayOrUsesItsOwn)
{
    ASSERT_NO_FATAL_FAILURE(giveTheMacToTheSecondAccount());
    ASSERT_NO_FATAL_FAILURE(GetParam().make(cacheEntry(), served));
    const auto cacheBefore = ::quarn::testing::folderContents(cacheEntry());
    const std::string imageBefore = sandbox.layout(disk)->imageId;
    const auto written = fs::last_write_time(sandbox.diskFile(disk));
    sandbox.serve(served);
    const std::string refusal = GetParam().refusal
        ? "The download cache folder " + cacheEntry().string() + GetParam().refusal
        : std::string();
    std::optional<ActingAsAnotherAccount> secondAccount(std::in_place);
    ASSERT_TRUE(secondAccount->acting()) << secondAccount->why();
    updater.emplace(secondAccountsBundle);
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    if (!refusal.empty()) {
        click(QStringLiteral("Clear Cache"));
        const auto line = loggedLine("Download cache ");
        ASSERT_TRUE(line) << "the clearing logged nothing";
        EXPECT_TRUE(line->ends_with("] ⚠ Download cache not cleared: " + refusal)) << *line;
    }
    eraseAndUpdate();
    const QString title = completionTitle();
    const std::string message = completionText("message").toStdString();
    const auto lines = updater->logFileLines();
    updater.reset();
    secondAccount.reset(); // the first account's folder is looked into as the super-user

    if (!refusal.empty()) {
        EXPECT_EQ(title, QStringLiteral("Update Failed"));
        EXPECT_EQ(message, "Unexpected error: " + refusal);
        EXPECT_TRUE(containsInOrder(lines, {"❌ Update failed: " + refusal})) << joined(lines);
        EXPECT_EQ(::quarn::testing::folderContents(cacheEntry()), cacheBefore);
        EXPECT_EQ(sandbox.layout(disk)->imageId, imageBefore);
        EXPECT_EQ(fs::last_write_time(sandbox.diskFile(disk)), written);
        EXPECT_EQ(driveVersion(), versionBefore);
    } else {
        EXPECT_EQ(title, QStringLiteral("Update Complete")) << message << "\n" << joined(lines);
        EXPECT_TRUE(containsInOrder(lines, {"Cache hit: " + cachedImageName, "✓ Using cached: " + cachedImageName,
                                            "🎉 All steps completed successfully"})) << joined(lines);
        EXPECT_TRUE(std::ranges::none_of(lines, [](const std::string& line) {
            return line.find("] Downloading " + cachedImageName) != std::string::npos;
        })) << joined(lines);
        EXPECT_EQ(::quarn::testing::modeOf(cacheEntry()), 0700u);
        EXPECT_EQ(driveVersion(), "QUARN VESK 2.0.0\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    LeftByAnEarlierRun, UpdateByASecondAccount,
    ::testing::Values(
        SecondAccountsCache{"TheFirstAccountsPrivateFolder",
                            [](const fs::path& cache, const fs::path& served) {
                                fs::create_directory(cache);
                                fs::copy_file(served, cache / cachedImageName);
                                fs::permissions(cache, fs::perms::owner_all);
                            },
                            " belongs to another account of this Mac (root), so this account cannot use it. To update, "
                            "have an administrator remove it, or update in Offline mode from a downloaded disk image "
                            "(DMG) file."},
        SecondAccountsCache{"ItsOwnFolderOfMode0300",
                            [](const fs::path& cache, const fs::path& served) {
                                ASSERT_EQ(runAsAnotherAccount({"mkdir", cache.string()}), 0);
                                ASSERT_EQ(runAsAnotherAccount({"cp", served.string(), (cache / cachedImageName).string()}), 0);
                                ASSERT_EQ(runAsAnotherAccount({"chmod", "0644", (cache / cachedImageName).string()}), 0);
                                ASSERT_EQ(runAsAnotherAccount({"chmod", "0300", cache.string()}), 0);
                            }}),
    [](const auto& info) { return std::string(info.param.name); });

// A template set in the LIVE configuration, its folder read-only (0555) as a
// set copied from a disk image keeps it, updated by the second account of the
// Mac: a copy of the folder made read-only before it was filled took no file,
// and the run stopped before the erase. The folder is backed up and put back
// on the drive with its file and its mode.
TEST_F(SecondAccountsUpdate, KeepsAReadOnlyFolderOfAConfigurationWithItsMode)
{
    const fs::path templates = fs::path(configurationFile).parent_path() / "Vorlagen шаблоны 模板";
    const std::string caseTemplate = "{\"template\": \"the examiner's own\"}\n";
    const auto live = sandbox.mountPoint(disk, "LIVE");
    ASSERT_TRUE(live);
    ::quarn::testing::putFile(*live / templates / "case-template.json", caseTemplate);
    fs::permissions(*live / templates, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read
                                           | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    ASSERT_NO_FATAL_FAILURE(giveTheMacToTheSecondAccount());
    sandbox.serve(served);
    std::optional<ActingAsAnotherAccount> secondAccount(std::in_place);
    ASSERT_TRUE(secondAccount->acting()) << secondAccount->why();
    updater.emplace(secondAccountsBundle);
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    eraseAndUpdate();
    const QString title = completionTitle();
    const std::string message = completionText("message").toStdString();
    const auto lines = updater->logFileLines();
    const fs::path runFolder = backupRunFolder();
    updater.reset();
    secondAccount.reset(); // the simulated Mac's records are looked at as the super-user

    EXPECT_EQ(title, QStringLiteral("Update Complete")) << message << "\n" << joined(lines);
    EXPECT_TRUE(containsInOrder(lines, {"Backup complete: 6/6 items", "✓ Configurations restored",
                                        "🎉 All steps completed successfully"})) << joined(lines);
    EXPECT_EQ(driveVersion(), "QUARN VESK 2.0.0\n");
    e2e::expectEveryConfigurationOnTheDrive(sandbox, runFolder, disk);
    const auto liveAfter = sandbox.mountPoint(disk, "LIVE");
    ASSERT_TRUE(liveAfter);
    EXPECT_EQ(fileContent(*liveAfter / templates / "case-template.json"), caseTemplate);
    EXPECT_EQ(::quarn::testing::modeOf(*liveAfter / templates), 0555u);
}

// A named pipe at the cached image's name opens at once and is no image: it is
// removed and the image downloaded, and a Cancel during the download ends the
// run at once.
TEST_F(DownloadCacheEndToEnd, ANamedPipeAtTheImagesNameHoldsUpNeitherTheRunNorItsCancel)
{
    fs::create_directories(cacheEntry());
    ::quarn::testing::makeNamedPipe(cachedImage());
    sandbox.serve(served, slowImageBytesPerSecond); // still downloading when the test acts
    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));
    eraseAndUpdate();

    ASSERT_TRUE(loggedLine("] Downloading " + cachedImageName + "...")) << joined(updater->logFileLines());
    const auto clicked = std::chrono::steady_clock::now();
    click(QStringLiteral("Cancel"));
    ASSERT_EQ(completionTitle(stopsPromptly * 2), QStringLiteral("Update Failed"));
    EXPECT_LT(std::chrono::steady_clock::now() - clicked, stopsPromptly);

    EXPECT_TRUE(containsInOrder(updater->logFileLines(),
        {"Removed corrupted cache: " + cachedImageName, "Downloading " + cachedImageName + "...", "⚠ Update cancelled by user"}))
        << joined(updater->logFileLines());
    EXPECT_EQ(driveVersion(), versionBefore);
}

// What stands at the cache's place when the user clears the cache, and the
// folder whose content must stay as it was.
struct ClearedCache {
    const char* name;
    std::function<fs::path(const fs::path& cacheEntry, const fs::path& theirCopy)> make;
    const char* refusal;
    friend void PrintTo(const ClearedCache& cleared, std::ostream* out) { *out << cleared.name; }
};

class ClearCacheOutsideTheCache : public DownloadCacheEndToEnd, public ::testing::WithParamInterface<ClearedCache> {};

// Clear Cache empties only the user's own cache folder: through a link in its
// place, or in another account's folder, it removes nothing, says why in the
// log and shows no notice that the cache was cleared.
TEST_P(ClearCacheOutsideTheCache, RemovesNothingAndSaysWhy)
{
    const fs::path kept = GetParam().make(cacheEntry(), theirCopy);
    const auto before = ::quarn::testing::folderContents(kept);
    ASSERT_FALSE(before.empty());
    updater.emplace();
    expectDriveReady(QStringLiteral("QUARN VESK SSD"));

    click(QStringLiteral("Clear Cache"));

    const auto line = loggedLine("Download cache ");
    ASSERT_TRUE(line) << "the clearing logged nothing";
    EXPECT_NE(line->find("] ⚠ Download cache not cleared: The download cache folder " + cacheEntry().string()
                  + GetParam().refusal), std::string::npos) << *line;
    EXPECT_EQ(::quarn::testing::folderContents(kept), before);
    QCoreApplication::processEvents();
    EXPECT_FALSE(textsOnScreen().contains(QStringLiteral("Cache Cleared")));
}

INSTANTIATE_TEST_SUITE_P(
    Refused, ClearCacheOutsideTheCache,
    ::testing::Values(
        ClearedCache{"LinkToTheUsersDocuments",
                     [](const fs::path& cache, const fs::path&) {
                         const fs::path documents = simulatedMacEnvironment().homeFolder / "Documents" / "Case 12";
                         ::quarn::testing::putFile(documents / "report.pdf", "the report");
                         ::quarn::testing::putFile(documents / "Evidence" / "notes.txt", "notes");
                         fs::create_directory_symlink(documents, cache);
                         return documents;
                     },
                     " is a symbolic link, not a folder. To update, remove it, or update in Offline mode"},
        ClearedCache{"TheirFolder",
                     [](const fs::path& cache, const fs::path& theirCopy) {
                         EXPECT_EQ(runAsAnotherAccount({"mkdir", "-m", "0777", cache.string()}), 0);
                         EXPECT_EQ(runAsAnotherAccount({"cp", theirCopy.string(), (cache / cachedImageName).string()}), 0);
                         EXPECT_EQ(runAsAnotherAccount({"mkdir", (cache / "theirs").string()}), 0);
                         return cache;
                     },
                     " belongs to another account of this Mac (nobody), so this account cannot use it."}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::updater::e2e
