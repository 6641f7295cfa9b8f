#include "designkit/Feedback/VisualEffectBlurView.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// Red on the left half, blue on the right.
class SplitBackdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), Qt::red);
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::blue);
    }
};

TEST(VisualEffectBlurView, BlursWhatLiesBehindItAndTintsIt)
{
    SplitBackdrop backdrop;
    auto* blur = new VisualEffectBlurView(VisualEffectMaterial::light, VisualEffectBlendingMode::behindWindow,
                                          VisualEffectState::active, &backdrop);
    test::showWindow(backdrop, {200, 100});
    blur->setGeometry(40, 20, 120, 60);

    const QImage shown = blur->grab().toImage();
    const QColor left = shown.pixelColor(5, 30);
    const QColor middle = shown.pixelColor(60, 30);
    EXPECT_GT(left.red(), left.blue()) << "the red half shows through on the left";
    // The edge between the halves is smeared: red and blue mix in the middle.
    EXPECT_GT(middle.red(), 120);
    EXPECT_GT(middle.blue(), 120);
    // The light tint lifts every channel above the pure backdrop.
    EXPECT_GT(left.green(), 100);

    blur->setState(VisualEffectState::inactive);
    EXPECT_FALSE(blur->isEffectActive());
    EXPECT_EQ(blur->grab().toImage().pixelColor(5, 30).rgb(), materialLook(VisualEffectMaterial::light).tint.rgb());
}

TEST(VisualEffectBlurView, PropertiesChangeTheViewInPlace)
{
    VisualEffectBlurView blur(VisualEffectMaterial::sidebar, VisualEffectBlendingMode::withinWindow,
                              VisualEffectState::followsWindowActiveState);
    blur.setMaterial(VisualEffectMaterial::hudWindow);
    blur.setBlendingMode(VisualEffectBlendingMode::behindWindow);
    blur.setState(VisualEffectState::active);
    EXPECT_EQ(blur.material(), VisualEffectMaterial::hudWindow);
    EXPECT_EQ(blur.blendingMode(), VisualEffectBlendingMode::behindWindow);
    EXPECT_TRUE(blur.isEffectActive());
    EXPECT_NE(materialLook(VisualEffectMaterial::dark).tint, materialLook(VisualEffectMaterial::light).tint);
}

} // namespace
} // namespace quarn::kit
