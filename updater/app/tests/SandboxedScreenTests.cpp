// The main and completion screens over a real orchestrator whose start-up
// checks run on a simulated Mac: the drive card's recovery and multiple-drive
// forms, the card naming the backup folders of interrupted runs, and the
// buttons whose effect is the orchestrator's.

#include "updater/app/ContentView.h"
#include "updater/app/OrchestratorFactory.h"
#include "updater/app/UpdaterWindow.h"
#include "updater/app/Views/CompletionView.h"
#include "updater/app/Views/DriveCard.h"
#include "updater/app/Views/InterruptedRunsCard.h"
#include "updater/app/Views/MainView.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "updater/core/AppState.h"
#include "updater/core/tests/SandboxUpdateServer.h"
#include "updater/core/tests/SimulatedMacSandbox.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <curl/curl.h>

#include <fstream>
#include <memory>

namespace quarn::updater::views {
namespace {

namespace fs = std::filesystem;
using namespace testing;

// Runs the main screen on an orchestrator whose drives, cache folder and home belong to a sandbox.
// A test sets up the sandbox first and then calls checkedScreen, or makes the orchestrator itself
// when it needs another window or environment.
class SandboxedMainScreen : public updater::testing::OrchestratorSandbox {
protected:
    // Runs once before the suite's first test, and so before a view of these tests is built.
    static void SetUpTestSuite() { kit::QuarnDesignKit::initlize(); }

    // The main screen after the start-up checks of the Mac as the test built it.
    MainView& checkedScreen()
    {
        // The environment is taken as the test has left it, and the checks are run before the view
        // is built. The screen therefore starts from their result; what a test adds later is not
        // in it until a rescan.
        makeOrchestrator(environment());
        runStartupChecks();
        view = std::make_unique<MainView>(*orchestrator, appState, desktop.services());
        view->show();
        return *view;
    }

    void TearDown() override
    {
        // The view refers to the orchestrator, so it goes before the base class takes its part
        // down.
        view.reset();
        OrchestratorSandbox::TearDown();
    }

    AppState appState;
    RecordedDesktop desktop;
    // Empty until checkedScreen fills it. It is declared after the state and desktop it was given,
    // so it would also be destroyed before them.
    std::unique_ptr<MainView> view;
};

TEST_F(SandboxedMainScreen, OneBlankDriveIsOfferedForRecoveryAndUseThisDriveMakesItTheTarget)
{
    // The returned name is the disk's node without the leading "/dev/", which the expectations
    // below put in front of it.
    const std::string disk = addBlankDrive("SanDisk Extreme", "SD0001", 64'000'000'000ULL);
    MainView& screen = checkedScreen();

    DriveCard& card = screen.driveCard();
    ASSERT_EQ(card.content(), DriveCardContent::recoveryList);
    // Reads the labels on show rather than the card's members, so a text that exists but is hidden
    // does not count. The 64 000 000 000 bytes appear in decimal units, as 64 GB.
    const QStringList texts = visibleLabelTexts(card);
    for (const QString& expected : {QStringLiteral("Recovery Mode"),
                                    QStringLiteral("No QUARN VESK partitions found — drive may need re-imaging"),
                                    QStringLiteral("Select the blank external drive to restore:"),
                                    QStringLiteral("SanDisk Extreme"),
                                    QString::fromStdString("/dev/" + disk + " · 64 GB")})
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join(" | ").toStdString();
    ASSERT_EQ(card.recoveryRows().size(), 1u);
    // A blank drive is offered but is not yet a target, so there is nothing to update.
    EXPECT_FALSE(screen.updateDriveButton().isEnabled());

    // Clicking the row raises a question and does not choose the drive; the choice is made by the
    // button in the alert.
    QTest::mouseClick(card.recoveryRows().front(), Qt::LeftButton);
    QMessageBox* confirm = screen.driveConfirmationAlert();
    ASSERT_NE(confirm, nullptr);
    EXPECT_TRUE(confirm->informativeText().startsWith(QStringLiteral("The drive \"SanDisk Extreme\" (64 GB)")))
        << confirm->informativeText().toStdString();
    QTest::mouseClick(alertButton(confirm, QStringLiteral("Use This Drive")), Qt::LeftButton);

    ASSERT_TRUE(orchestrator->detectedDrive().has_value());
    EXPECT_EQ(orchestrator->detectedDrive()->physicalDiskNode, "/dev/" + disk);
    // Both the drive waiting for an answer and the flag that shows the alert have to be cleared,
    // as the question has been answered.
    EXPECT_FALSE(appState.pendingRecoveryDrive().has_value());
    EXPECT_FALSE(appState.showingDriveConfirmation());
    EXPECT_EQ(screen.driveCard().content(), DriveCardContent::detectedDrive);
    EXPECT_TRUE(screen.updateDriveButton().isEnabled());
}

TEST_F(SandboxedMainScreen, CancellingTheRecoveryConfirmationLeavesTheListAndNoTarget)
{
    addBlankDrive("SanDisk Extreme", "SD0001", 64'000'000'000ULL);
    MainView& screen = checkedScreen();
    ASSERT_EQ(screen.driveCard().recoveryRows().size(), 1u);

    QTest::mouseClick(screen.driveCard().recoveryRows().front(), Qt::LeftButton);
    ASSERT_NE(screen.driveConfirmationAlert(), nullptr);
    // The other answer to the same question: the list has to stay as it was, so the drive can
    // still be picked again.
    QTest::mouseClick(alertButton(screen.driveConfirmationAlert(), QStringLiteral("Cancel")), Qt::LeftButton);

    EXPECT_FALSE(orchestrator->detectedDrive().has_value());
    EXPECT_EQ(screen.driveCard().content(), DriveCardContent::recoveryList);
    EXPECT_FALSE(screen.updateDriveButton().isEnabled());
}

// Two drives of either kind: the notice lists them, nothing becomes the target.
class MultipleDrives : public SandboxedMainScreen, public ::testing::WithParamInterface<bool> {};

TEST_P(MultipleDrives, AreListedInTheNoticeWithRescanAndNoTarget)
{
    // True stands for two drives with the product's partitions, false for two blank ones. The
    // expected notice is the same for both, and just the names differ.
    const bool productDrives = GetParam();
    if (productDrives) {
        addProductDrive("QUARN VESK SSD", "QV0001", 128'000'000'000ULL);
        addProductDrive("QUARN VESK Spare", "QV0002", 256'000'000'000ULL);
    } else {
        addBlankDrive("SanDisk Extreme", "SD0001", 64'000'000'000ULL);
        addBlankDrive("Samsung T7", "ST0002", 1'000'000'000'000ULL);
    }
    MainView& screen = checkedScreen();

    DriveCard& card = screen.driveCard();
    ASSERT_EQ(card.content(), DriveCardContent::multipleDrives);
    const QStringList texts = visibleLabelTexts(card);
    const QStringList names = productDrives ? QStringList{QStringLiteral("QUARN VESK SSD"), QStringLiteral("QUARN VESK Spare")}
                                            : QStringList{QStringLiteral("SanDisk Extreme"), QStringLiteral("Samsung T7")};
    for (const QString& expected : QStringList{QStringLiteral("Multiple Drives Detected"),
                                               QStringLiteral("QUARN VESK Updater can only update one drive at a time"),
                                               QStringLiteral("Disconnect the other drive(s) and click Rescan to proceed:")}
                                       + names)
        EXPECT_TRUE(texts.contains(expected)) << expected.toStdString() << " in " << texts.join(" | ").toStdString();
    // The rows are found by their object name, so this string has to match the one the card gives
    // them.
    EXPECT_EQ(card.findChildren<QWidget*>(QStringLiteral("multipleDriveRow")).size(), 2);
    ASSERT_NE(card.rescanButton(), nullptr);
    // Visibility is asked relative to the card, so the answer depends on the button and what lies
    // between it and the card, not on the window.
    EXPECT_TRUE(card.rescanButton()->isVisibleTo(&card));
    // With two candidates none is chosen, not even the first one found, and so the update button
    // stays disabled.
    EXPECT_FALSE(orchestrator->detectedDrive().has_value());
    EXPECT_FALSE(screen.updateDriveButton().isEnabled());
}

// Bool() runs the test with false and with true; the lambda turns these into readable test names.
INSTANTIATE_TEST_SUITE_P(OfEitherKind, MultipleDrives, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ProductDrives" : "BlankDrives"; });

TEST_F(SandboxedMainScreen, RescanFindsADriveConnectedSinceTheChecks)
{
    MainView& screen = checkedScreen();
    // The first checks ran with no drive connected. This is the state the rescan has to get out
    // of, and the card must offer its button in it.
    ASSERT_EQ(screen.driveCard().content(), DriveCardContent::noDrive);
    ASSERT_NE(screen.driveCard().rescanButton(), nullptr);

    addProductDrive("QUARN VESK SSD", "QV0001", 128'000'000'000ULL);
    // The click goes in as the action that starts the checks, so the wait covers the run it sets
    // off and the card is read after its end.
    awaitStartupChecks([&] { QTest::mouseClick(screen.driveCard().rescanButton(), Qt::LeftButton); });

    EXPECT_EQ(screen.driveCard().content(), DriveCardContent::detectedDrive);
    ASSERT_TRUE(orchestrator->detectedDrive().has_value());
    EXPECT_EQ(orchestrator->detectedDrive()->serialNumber, "QV0001");
    // Checks without a drive leave an error behind; a successful rescan has to take it away as
    // well as find the drive.
    EXPECT_FALSE(orchestrator->error().has_value());
    EXPECT_TRUE(screen.updateDriveButton().isEnabled());
}

class InterruptedRunOnTheMainScreen : public SandboxedMainScreen, public ::testing::WithParamInterface<HomeFolder> {};

// An earlier update of the connected drive stopped while the drive was being
// written: in a window of the default size, the main screen names the run's
// backup folder whole, every character of its path however long its folders'
// names, in view above the buttons.
TEST_P(InterruptedRunOnTheMainScreen, NamesItsBackupFolderWholeInView)
{
    // The home folder is what differs between the cases. It is set first, before the interrupted
    // run and the environment are made.
    userHome = home.path() / GetParam().folderName;
    // The drive and the interrupted run below share a serial number, which makes the run one of
    // this very drive.
    addProductDrive("QUARN VESK SSD", "QV0001", 128'000'000'000ULL);
    const fs::path runFolder =
        addInterruptedRun("QV0001", std::chrono::sys_days{std::chrono::March / 1 / 2026} + std::chrono::hours(9));
    makeOrchestrator(environment());
    UpdaterWindow window(*orchestrator);
    // Showing the window is what starts the checks here, so it is done inside the wait and
    // runStartupChecks is not called.
    awaitStartupChecks([&] { window.show(); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* screen = qobject_cast<MainView*>(window.contentView().screen());
    ASSERT_NE(screen, nullptr);

    const std::vector<QLabel*>& notices = screen->interruptedRunsCard().noticeLabels();
    ASSERT_EQ(notices.size(), 1u);
    QLabel& shown = *notices.front();
    const QString notice = QStringLiteral("An earlier update of QUARN VESK SSD did not finish. Its configurations are kept "
                                          "in the backup folder ")
                           + QString::fromStdString(runFolder.string());
    EXPECT_EQ(shown.text(), notice);
    EXPECT_EQ(window.contentView().size(), UpdaterWindow::defaultSize);
    // Checks the case itself: whether the folder's name is wider than a line depends on the font
    // and the label's width. If those change, a case meant to need breaking inside a name would
    // otherwise pass without testing it.
    EXPECT_EQ(GetParam().nameIsWiderThanALineOf(shown), GetParam().namedWiderThanALine) << "not the case it says";
    expectDrawsWhole(shown, notice);

    // Scrolled to, the sentence lies in the cards' area, which the window
    // holds above the buttons.
    auto* cards = screen->findChild<QScrollArea*>(QStringLiteral("cardScroll"));
    ASSERT_NE(cards, nullptr);
    // The cards may be taller than their area, so the label is scrolled into view first and the
    // events are handled before its position is read.
    cards->ensureWidgetVisible(&shown);
    QCoreApplication::processEvents();
    // Gives a widget's rectangle in the window's coordinates, so that the label, the scrolled area
    // and the button, which have different parents, can be compared.
    const auto inWindow = [&](const QWidget& widget) { return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size()); };
    const QRect noticeRect = inWindow(shown);
    EXPECT_TRUE(inWindow(*cards->viewport()).contains(noticeRect))
        << noticeRect.x() << "," << noticeRect.y() << " " << noticeRect.width() << "x" << noticeRect.height()
        << " outside the cards' area";
    // Being inside the viewport proves little if the viewport itself reaches past the window, so
    // that is checked too.
    EXPECT_TRUE(window.rect().contains(inWindow(*cards->viewport())));
    EXPECT_LT(noticeRect.bottom(), inWindow(screen->updateDriveButton()).top()) << "the sentence runs over the buttons";
}

// Each case takes its test name from the home folder's own name field.
INSTANTIATE_TEST_SUITE_P(HomeFolders, InterruptedRunOnTheMainScreen,
                         ::testing::ValuesIn(homeFolders()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SandboxedMainScreen, ClearCacheEmptiesTheCacheFolderAndShowsItsNotice)
{
    fs::create_directories(cacheFolder());
    // The image and its digest are two files, and clearing has to remove both. Each temporary
    // stream is closed at the end of its statement, so the files are complete before the screen is
    // made.
    std::ofstream(cacheFolder() / "QUARN_Tessel.dmg") << "old image";
    std::ofstream(cacheFolder() / "QUARN_Tessel.dmg.sha256") << "digest";
    MainView& screen = checkedScreen();

    QTest::mouseClick(&screen.clearCacheButton(), Qt::LeftButton);

    // Clearing finishes after the click returns, so the notice is awaited; the files and the log
    // are looked at once it is up.
    ASSERT_TRUE(processEventsUntil([&] { return screen.cacheClearedAlert() != nullptr; }));
    EXPECT_EQ(screen.cacheClearedAlert()->text(), QStringLiteral("Cache Cleared"));
    EXPECT_FALSE(fs::exists(cacheFolder() / "QUARN_Tessel.dmg"));
    EXPECT_FALSE(fs::exists(cacheFolder() / "QUARN_Tessel.dmg.sha256"));
    const std::deque<std::string>& lines = logStore.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with("Download cache cleared")) << lines.back();
}

TEST_F(SandboxedMainScreen, ClearCacheThatCannotEmptyTheCacheShowsNoNoticeAndLogsWhy)
{
    // A plain file where the cache folder belongs: there is no folder to empty.
    fs::create_directories(cacheFolder().parent_path().parent_path());
    // A path that ends in a slash has that folder's own name as its parent: /a/b/ gives /a/b, and
    // the parent of that is /a. The line above therefore creates the containing folder and this
    // one puts a file in the cache folder's place.
    std::ofstream(cacheFolder().parent_path()) << "not a folder"; // the folder's name, without its "/"
    MainView& screen = checkedScreen();
    // The start-up checks have already written to the log, so the lines before the click are
    // counted to tell the new ones apart.
    const std::size_t linesBefore = logStore.logLines().size();

    QTest::mouseClick(&screen.clearCacheButton(), Qt::LeftButton);

    // The clearing's last act is its log line; a notice would be raised with it.
    ASSERT_TRUE(processEventsUntil([&] { return logStore.logLines().size() > linesBefore; }));
    // Copies just the lines added since the click; exactly one is expected, and it has to give the
    // reason.
    const std::vector<std::string> added(logStore.logLines().begin() + static_cast<std::ptrdiff_t>(linesBefore),
        logStore.logLines().end());
    EXPECT_EQ(screen.cacheClearedAlert(), nullptr);
    EXPECT_FALSE(appState.showingCacheCleared());
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(added.front().find("[WARNING] ⚠ Download cache not cleared: "), std::string::npos) << added.front();
    // The file in the folder's place must still be there: a failed clearing does not delete what
    // it could not treat as a folder.
    EXPECT_TRUE(fs::is_regular_file(cacheFolder().parent_path()));
}

TEST_F(SandboxedMainScreen, RetryOnTheFailureScreenRunsTheChecksAgain)
{
    makeOrchestrator(environment());
    runStartupChecks();
    ASSERT_TRUE(orchestrator->error().has_value()) << "no drive should fail the checks";
    RecordedDesktop completionDesktop;
    // The screen is built on the orchestrator after its checks have failed, so the retry button
    // acts on the same orchestrator that holds the error.
    CompletionView failure(*orchestrator, false, completionDesktop.services());
    failure.show();
    ASSERT_NE(failure.retryButton(), nullptr);

    addProductDrive("QUARN VESK SSD", "QV0001", 128'000'000'000ULL);
    // The drive was connected before the click, so the repeated checks can find it; the wait ends
    // when they have finished.
    awaitStartupChecks([&] { QTest::mouseClick(failure.retryButton(), Qt::LeftButton); });

    EXPECT_FALSE(orchestrator->error().has_value());
    ASSERT_TRUE(orchestrator->detectedDrive().has_value());
    EXPECT_EQ(orchestrator->detectedDrive()->serialNumber, "QV0001");
}

// The body and status of a GET, trusting only `authority`.
std::pair<long, std::string> fetch(const QUrl& url, const fs::path& authority)
{
    // The handle is owned by the pointer and released with the function used as its deleter,
    // whichever way the function ends.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    std::string body;
    const std::string address = url.toString().toStdString();
    curl_easy_setopt(curl.get(), CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, authority.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // The unary plus turns the lambda into a plain function pointer, which a variadic call needs.
    // The callback has to return the number of bytes it took; a smaller number makes libcurl abort
    // the transfer.
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, +[](char* data, size_t, size_t size, void* into) {
        static_cast<std::string*>(into)->append(data, size);
        return size;
    });
    long status = 0;
    // A failed transfer leaves the status at 0, which no HTTP answer has, while the body may hold
    // the part received until then.
    if (curl_easy_perform(curl.get()) == CURLE_OK)
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    return {status, body};
}

// On the simulated Mac the manual comes from the Mac's own update server.
TEST_F(SandboxedMainScreen, ManualOpensThePageTheSandboxServerServes)
{
    const fs::path image = root() / "served.dmg";
    std::ofstream(image) << "an image";
    updater::testing::SandboxUpdateServer server;
    UpdaterEnvironment served = environment();
    // The environment is changed to use the running server before it is moved into the
    // orchestrator, so the address the screen opens is the server's.
    useSandboxServer(served, server.start(root(), image));
    makeOrchestrator(std::move(served));
    // The manual does not depend on the start-up checks, so the screen is built without running
    // them.
    MainView screen(*orchestrator, appState, desktop.services());

    QTest::mouseClick(&screen.manualButton(), Qt::LeftButton);
    // The recorded desktop keeps the address instead of opening a browser; the test then fetches
    // that address itself.
    ASSERT_EQ(desktop.opened.size(), 1u);
    const QUrl opened = desktop.opened.front();
    EXPECT_EQ(opened.scheme(), QStringLiteral("https"));
    EXPECT_EQ(opened.path(), QStringLiteral("/manual/"));
    // The certificate authority is read from the folder the server was started with, so the HTTPS
    // connection is verified against it and not against the system's own list.
    const auto [status, page] = fetch(opened, root() / "tls" / "ca.pem");
    EXPECT_EQ(status, 200);
    EXPECT_NE(page.find("<title>QUARN VESK Updater Manual</title>"), std::string::npos) << page;
}

} // namespace
} // namespace quarn::updater::views
