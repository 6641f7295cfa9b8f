/*
 * Checks that the spinner paints its spokes only between startAnimation and stopAnimation, and
 * that its size follows its control size. Drawing is judged from grabbed pixels, and the turn is
 * stepped by hand with advance(), not by waiting.
 */
#include "designkit/Controls/SpinningProgressIndicator.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

TEST(SpinningProgressIndicator, DrawsItsTurningSpokesOnlyWhileAnimating)
{
    SpinningProgressIndicator spinner(SpinningProgressIndicator::ControlSize::large);
    spinner.setTint(Color(QColor(Qt::white)));
    EXPECT_EQ(spinner.size(), QSize(48, 48));
    EXPECT_TRUE(test::isFullyTransparent(spinner.grab().toImage()));

    spinner.startAnimation();
    EXPECT_TRUE(spinner.isAnimating());
    const QImage first = test::snapshot(spinner);
    EXPECT_TRUE(test::containsColor(first, Qt::white, {}, 2));
    // One call moves the leading spoke to 1, which must also change the picture.
    spinner.advance();
    EXPECT_EQ(spinner.leadingSpoke(), 1);
    EXPECT_NE(test::snapshot(spinner), first) << "the bright spoke moved on";

    spinner.stopAnimation();
    EXPECT_FALSE(spinner.isAnimating());
    EXPECT_TRUE(test::isFullyTransparent(spinner.grab().toImage()));
}

TEST(SpinningProgressIndicator, SizesByControlSize)
{
    EXPECT_EQ(SpinningProgressIndicator(SpinningProgressIndicator::ControlSize::small).size(), QSize(16, 16));
    // The default size lies between small, 16, and large, 48.
    EXPECT_EQ(SpinningProgressIndicator().size(), QSize(32, 32));
}

} // namespace
} // namespace quarn::kit
