/*
 * These tests drive a preview panel through its bound model and wait on the running event loop
 * until the page and the cache state agree. Setting the model starts a copy into the output
 * folder, and the panel then moves from its loading page to a preview or to the empty page. Held
 * files let a test choose the order in which two copies end. The remaining tests use the cache
 * manager and the preview window controller without a panel.
 */
#include "core/Qt/QtMainThreadExecutor.h"
#include "core/Utils/MainThread.h"
#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"
#include "designkit/DataViews/Preview/QuarnPreviewWindowController.h"
#include "designkit/DataViews/Preview/QuarnQuickLookPanel.h"
#include "designkit/DataViews/tests/PreviewTestSupport.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace quarn::kit {
namespace {

using testing::cachedCopyExists;
using testing::runUntil;
using testing::settle;

// The page must hold a label named "caption", since the result of the search is dereferenced
// unchecked.
QString caption(QWidget* page) { return page->findChild<QLabel*>(QStringLiteral("caption"))->text(); }

class QuickLookPanelTest : public testing::EvidenceFiles {
protected:
    // A failed assertion here returns from this helper and not from the test that called it, so
    // the test's own checks still run.
    void waitForPreview(QuarnQuickLookPanel& panel)
    {
        // The preview page being current is not enough: the view's URL must also equal the cached
        // one, so a view still holding an earlier copy does not end the wait.
        ASSERT_TRUE(runUntil([&] {
            return panel.currentPage() == panel.previewPage() && panel.previewView()->shownURL() &&
                   panel.previewView()->shownURL() == panel.cacheManager().state().value().cachedFileURL;
        }));
    }

    Binding<QuarnQuickLookPanelModel> model;
};

TEST_F(QuickLookPanelTest, ShowsLoadingThenThePreviewAndTheEmptyStateWithoutAFile)
{
    QuarnQuickLookPanel panel(model, 400, 300, output.path(), FileCacheService());
    panel.show();
    EXPECT_EQ(panel.currentPage(), panel.loadingPage()) << "an absent file still passes through loading";
    EXPECT_EQ(caption(panel.loadingPage()), "Loading...");
    ASSERT_TRUE(runUntil([&] { return panel.currentPage() == panel.emptyPage(); }));
    EXPECT_EQ(caption(panel.emptyPage()), "No preview available");
    EXPECT_LE(panel.width(), 400);

    model.set({evidence / "notes.txt"});
    // Read before the event loop turns, so this shows that the switch to loading happens within
    // set() itself.
    EXPECT_EQ(panel.currentPage(), panel.loadingPage());
    waitForPreview(panel);
    EXPECT_EQ(panel.previewView()->shownContent()->text, "hello");
    EXPECT_NE(*panel.previewView()->shownURL(), evidence / "notes.txt") << "the preview is of the cached copy";

    model.set({evidence / "blob.bin"});
    waitForPreview(panel);
    EXPECT_EQ(panel.previewView()->shownContent()->kind, PreviewContent::Kind::informationCard);

    model.set({std::nullopt});
    ASSERT_TRUE(runUntil([&] { return panel.currentPage() == panel.emptyPage(); }));
}

// A host that sets no main thread of its own still gets finished copies on
// the main thread: the panel sets Qt's unless one is set.
TEST_F(QuickLookPanelTest, WithoutAMainThreadOfTheHostsCopiesAreAppliedOnTheMainThread)
{
    // Restoring in a destructor also covers an assertion that leaves the test early, so later
    // tests find Qt's executor in place.
    struct QtMainThreadAfterwards {
        ~QtMainThreadAfterwards() { QtMainThreadExecutor::install(); }
    } restore;
    // This has to come before the panel is built, because its constructor installs an executor
    // where it finds none.
    mainThread::setExecutor(nullptr);
    QuarnQuickLookPanel panel(model, 400, 300, output.path(), FileCacheService());
    std::atomic<bool> ran = false;
    std::atomic<bool> onMainThread = false;
    // The closure is posted from a second thread; join() waits for the posting, while the closure
    // itself may run later, inside runUntil.
    std::thread([&] {
        mainThread::async([&] {
            // onMainThread is stored before ran, so once the wait sees ran as true the other value
            // is final.
            onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            ran = true;
        });
    }).join();
    ASSERT_TRUE(runUntil([&] { return ran.load(); }));
    EXPECT_TRUE(onMainThread);

    panel.show();
    model.set({evidence / "notes.txt"});
    waitForPreview(panel);
    EXPECT_EQ(panel.previewView()->shownContent()->text, "hello");
}

TEST_F(QuickLookPanelTest, AnEarlierCopyThatEndsLastIsNotShown)
{
    QuarnQuickLookPanel panel(model, 400, 300, output.path(), FileCacheService());
    panel.show();
    // The copy of a held file cannot end before release(), which lets notes.txt, asked for second,
    // finish first.
    testing::HeldFile earlier(evidence / "earlier.txt");
    model.set({earlier.path()});
    model.set({evidence / "notes.txt"});
    waitForPreview(panel);
    earlier.release();
    // The copied file proves that the stale copy ran to its end; otherwise the checks below could
    // pass because nothing had arrived yet.
    ASSERT_TRUE(runUntil([&] { return cachedCopyExists(output.path(), "earlier.txt"); }));
    settle(); // the earlier copy's completion arrives

    EXPECT_EQ(panel.previewView()->shownContent()->text, "hello");
    EXPECT_EQ(panel.cacheManager().state().value().cachedFileURL->filename(), "notes.txt");

    // Clearing the selection while a copy runs never opens that file afterwards.
    testing::HeldFile deselected(evidence / "deselected.txt");
    model.set({deselected.path()});
    model.set({std::nullopt});
    deselected.release();
    ASSERT_TRUE(runUntil([&] { return cachedCopyExists(output.path(), "deselected.txt"); }));
    settle();
    EXPECT_EQ(panel.currentPage(), panel.emptyPage());
    EXPECT_FALSE(panel.cacheManager().state().value().cachedFileURL);
}

TEST_F(QuickLookPanelTest, TwoFilesWithOneNameAreTwoCopies)
{
    QuickLookCacheManager manager;
    manager.cacheFile(evidence / "one" / "same.txt", output.path());
    ASSERT_TRUE(runUntil([&] { return !manager.state().value().isCopyingFile; }));
    // The state holds one URL at a time, so the first is taken out before the second request
    // replaces it.
    const auto first = manager.state().value().cachedFileURL;
    manager.cacheFile(evidence / "two" / "same.txt", output.path());
    ASSERT_TRUE(runUntil([&] { return !manager.state().value().isCopyingFile; }));
    const auto second = manager.state().value().cachedFileURL;
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // Different paths alone could still hold the same bytes; reading "from two" shows that the
    // second copy came from its own source.
    std::ifstream copy(*second);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "from two");
}

TEST(QuarnPreviewWindowController, BuildsAHiddenCentredWindowThatTheContentFills)
{
    QWidget* content = nullptr;
    // Counts the calls of the factory: the content is built once, and already in the constructor.
    int made = 0;
    QuarnPreviewWindowController controller(
        "Preview", [&] { ++made; return content = new QLabel("shown"); }, QSize(320, 200));
    QWidget* window = controller.window();
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Preview");
    EXPECT_EQ(window->size(), QSize(320, 200));
    EXPECT_EQ(window->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);

    controller.showWindow();
    window->resize(500, 400);
    // The layout passes the new size on through events, so they must run before the content is
    // measured.
    QCoreApplication::processEvents();
    EXPECT_EQ(content->size(), QSize(500, 400)) << "the content follows the window";
}

} // namespace
} // namespace quarn::kit
