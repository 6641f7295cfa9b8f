/*
 * Drives the animation view frame by frame, without waiting on real time, and checks where it
 * stands after each change of its play trigger or loop mode. Frames are moved by calling
 * advanceFrame directly, so the expected frame numbers can be exact. Two tests show the view in a
 * window, since they look at its size and its pixels; the other two read its state alone.
 */
#include "designkit/Feedback/QuarnAnimationView.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

const QColor dotColour(51, 102, 230);

// Returns a view without a parent, so the caller owns it; the tests hold it in a unique_ptr.
QuarnAnimationView* makeDot(bool playTrigger, AnimationLoopMode loop = AnimationLoopMode::playOnce)
{
    return new QuarnAnimationView(QStringLiteral("loading-dot"), loop, 60, 60, std::nullopt, ContentMode::fit,
                                  playTrigger);
}

TEST(QuarnAnimationView, RestsOnItsLastFrameWhenNotPlaying)
{
    std::unique_ptr<QuarnAnimationView> view(makeDot(false));
    test::showWindow(*view);
    ASSERT_TRUE(view->hasAnimation());
    EXPECT_EQ(view->size(), QSize(60, 60));
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->currentFrame(), view->endFrame());
    // With a single frame, first and last would be the same and the check above would prove
    // little.
    EXPECT_GT(view->endFrame(), 0u);
    const QImage shown = test::snapshot(*view);
    // The dot travels left to right: at the end it stands at the right.
    EXPECT_TRUE(test::containsColor(shown, dotColour, QRect(44, 26, 8, 8), 12));
    EXPECT_FALSE(test::containsColor(shown, dotColour, QRect(4, 22, 16, 16), 12));
}

TEST(QuarnAnimationView, TriggerStartsStopsAndDoesNotRestart)
{
    std::unique_ptr<QuarnAnimationView> view(makeDot(false));
    view->setPlayTrigger(true);
    ASSERT_TRUE(view->isPlaying());
    EXPECT_EQ(view->currentFrame(), 0u);
    view->advanceFrame();
    view->advanceFrame();
    view->setPlayTrigger(true); // already playing: left alone
    // Two steps from frame 0 give 2; a restart would have put it back to 0.
    EXPECT_EQ(view->currentFrame(), 2u);

    view->setPlayTrigger(false);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->currentFrame(), view->endFrame());
}

TEST(QuarnAnimationView, LoopModeDecidesTheEnd)
{
    for (const AnimationLoopMode mode : {AnimationLoopMode::playOnce, AnimationLoopMode::loop}) {
        std::unique_ptr<QuarnAnimationView> view(makeDot(true, mode));
        while (view->currentFrame() < view->endFrame())
            view->advanceFrame();
        // One step past the last frame: looping wraps to 0 and plays on, playing once stops and
        // stays there.
        view->advanceFrame();
        EXPECT_EQ(view->isPlaying(), mode == AnimationLoopMode::loop);
        EXPECT_EQ(view->currentFrame(), mode == AnimationLoopMode::loop ? 0u : view->endFrame());
    }
}

TEST(QuarnAnimationView, MissingFileLeavesAnEmptyBoxOfItsSize)
{
    QuarnAnimationView view(QStringLiteral("no-such-animation"), AnimationLoopMode::loop, 40, 30, 2.0,
                            ContentMode::fit, true);
    test::showWindow(view);
    EXPECT_FALSE(view.hasAnimation());
    EXPECT_FALSE(view.isPlaying());
    EXPECT_EQ(view.size(), QSize(40, 30));
    // Neither trigger starts anything, and nothing is drawn.
    view.setPlayTrigger(false);
    view.setPlayTrigger(true);
    EXPECT_FALSE(view.isPlaying());
    // The picture starts transparent and render is asked for without the window background, so
    // whatever shows up in it was drawn by the view itself.
    QImage drawn(view.size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    view.render(&drawn, {}, {}, QWidget::DrawChildren);
    EXPECT_TRUE(test::isFullyTransparent(drawn));
}

} // namespace
} // namespace quarn::kit
