/*
 * Drives a view whose bound file is copied into a cache folder and previewed from there, checking
 * each stage of that path. Setting the file raises a caching flag and an overlay; once the copy is
 * done, its URL is published and a separate window shows it. Setting the binding takes effect
 * within the call, so overlay checks follow it directly, whereas anything that depends on the copy
 * waits in runUntil, which runs the event loop. The tests share one fixture holding the view, the
 * binding and the modifier between them.
 */
#include "designkit/Controls/SpinningProgressIndicator.h"
#include "designkit/DataViews/Preview/QLPreviewViewContainer.h"
#include "designkit/DataViews/Preview/QuarnPreviewWindowController.h"
#include "designkit/DataViews/Preview/QuickLookCacheModifier.h"
#include "designkit/DataViews/tests/PreviewTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

using testing::cachedCopyExists;
using testing::runUntil;
using testing::settle;

// A view with the modifier applied, shown; the file starts unset.
class QuickLookCacheModifierTest : public testing::EvidenceFiles {
protected:
    // Member initialisers run first, so the modifier is already applied when the view first
    // appears, with no file set.
    QuickLookCacheModifierTest()
    {
        view.resize(300, 200);
        view.show();
    }

    // True once the window is open on the cached copy of `name`. The file name alone can't tell
    // the copy from its source, as both are "notes.txt", hence the comparison with cachedURL().
    // The null test comes first because there is no window before the first preview.
    bool windowShows(const std::string& name)
    {
        const auto* window = modifier->previewWindow();
        return window && window->window()->isVisible() && modifier->previewer()->shownURL() &&
               modifier->previewer()->shownURL()->filename() == name &&
               modifier->previewer()->shownURL() == modifier->cachedURL().value();
    }

    QuickLookCacheModifier::FileURL fileURL;
    QWidget view;
    // Declared last because its initialiser uses both the binding and the view.
    QuickLookCacheModifier* modifier = cachedQuickLookPreview(&view, fileURL, output.path(), FileCacheService());
};

TEST_F(QuickLookCacheModifierTest, CopiesUnderTheOverlayThenShowsTheCopyInThePreviewWindow)
{
    EXPECT_FALSE(modifier->isVisible()) << "no overlay without a file";
    EXPECT_FALSE(modifier->previewWindow());

    fileURL.set(evidence / "notes.txt");
    // No event loop has run since the set, so the copy's result can't have been delivered yet and
    // the overlay must still be up.
    EXPECT_TRUE(modifier->isCaching().value());
    EXPECT_TRUE(modifier->isVisible());
    EXPECT_EQ(modifier->geometry(), view.rect()) << "the overlay covers the whole view";
    EXPECT_EQ(modifier->caption()->text(), "Preparing Preview...");
    EXPECT_TRUE(modifier->spinner()->isAnimating());

    ASSERT_TRUE(runUntil([&] { return windowShows("notes.txt"); }));
    EXPECT_FALSE(modifier->isVisible());
    EXPECT_FALSE(modifier->spinner()->isAnimating());
    EXPECT_EQ(modifier->previewWindow()->window()->windowTitle(), "notes.txt");
    EXPECT_EQ(modifier->previewer()->shownContent()->text, "hello");
    EXPECT_NE(*modifier->cachedURL().value(), evidence / "notes.txt") << "the window shows the cached copy";

    // The overlay is hidden by now, yet it must keep the view's size, ready for the next copy.
    view.resize(500, 400);
    EXPECT_EQ(modifier->geometry(), view.rect()) << "the overlay follows the view";
}

TEST_F(QuickLookCacheModifierTest, ClosingTheWindowClearsTheCachedURL)
{
    fileURL.set(evidence / "notes.txt");
    ASSERT_TRUE(runUntil([&] { return windowShows("notes.txt"); }));
    modifier->previewWindow()->window()->close();
    EXPECT_FALSE(modifier->cachedURL().value());
    // The controller outlives the closing of its window, which the next file reuses.
    EXPECT_FALSE(modifier->previewWindow()->window()->isVisible());

    // The next file opens the window again.
    fileURL.set(evidence / "blob.bin");
    ASSERT_TRUE(runUntil([&] { return windowShows("blob.bin"); }));
    EXPECT_EQ(modifier->previewer()->shownContent()->kind, PreviewContent::Kind::informationCard);

    // Deselecting closes it.
    fileURL.set(std::nullopt);
    EXPECT_FALSE(modifier->cachedURL().value());
    EXPECT_FALSE(modifier->previewWindow()->window()->isVisible());
}

TEST_F(QuickLookCacheModifierTest, TheNewestRequestWins)
{
    // An earlier copy that completes after a newer selection is dropped.
    testing::HeldFile earlier(evidence / "earlier.txt");
    fileURL.set(earlier.path());
    fileURL.set(evidence / "notes.txt");
    ASSERT_TRUE(runUntil([&] { return windowShows("notes.txt"); }));
    earlier.release();
    // Waiting for the late copy to reach the cache proves it did finish; otherwise the last check
    // could pass merely because nothing had arrived yet.
    ASSERT_TRUE(runUntil([&] { return cachedCopyExists(output.path(), "earlier.txt"); }));
    settle();
    EXPECT_TRUE(windowShows("notes.txt"));

    // Deselecting while a copy runs: the overlay goes at once and nothing opens later.
    modifier->previewWindow()->window()->close();
    // The window was closed first, so if it is visible at the end, only the deselected file can
    // have opened it.
    testing::HeldFile deselected(evidence / "deselected.txt");
    fileURL.set(deselected.path());
    fileURL.set(std::nullopt);
    EXPECT_FALSE(modifier->isCaching().value());
    EXPECT_FALSE(modifier->isVisible());
    deselected.release();
    ASSERT_TRUE(runUntil([&] { return cachedCopyExists(output.path(), "deselected.txt"); }));
    settle();
    EXPECT_FALSE(modifier->cachedURL().value());
    EXPECT_FALSE(modifier->previewWindow()->window()->isVisible());
}

TEST_F(QuickLookCacheModifierTest, CopiesAgainOnAppearingButNotForTheSameFile)
{
    fileURL.set(evidence / "notes.txt");
    ASSERT_TRUE(runUntil([&] { return windowShows("notes.txt"); }));
    fileURL.set(evidence / "notes.txt");
    EXPECT_FALSE(modifier->isCaching().value()) << "the same file starts no copy";

    view.hide();
    view.show();
    EXPECT_TRUE(modifier->isCaching().value()) << "appearing again copies again";
    // Waits on the flag rather than on windowShows, which the window left open by the first copy
    // could satisfy too early.
    ASSERT_TRUE(runUntil([&] { return !modifier->isCaching().value(); }));
    EXPECT_TRUE(windowShows("notes.txt"));
}

TEST_F(QuickLookCacheModifierTest, AFailedCopyOpensNothing)
{
    fileURL.set(evidence / "missing.txt");
    ASSERT_TRUE(runUntil([&] { return !modifier->isCaching().value(); }));
    EXPECT_FALSE(modifier->isVisible());
    EXPECT_FALSE(modifier->cachedURL().value());
    // The window is created only when there is a copy to show, so after a failure there is still
    // none.
    EXPECT_FALSE(modifier->previewWindow());
}

} // namespace
} // namespace quarn::kit
