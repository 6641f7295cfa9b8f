/*
 * Checks the blur view by reading back its pixels, first over a plain two-colour backdrop and then
 * in the preview catalogue. The blur view is a child of the widget it covers, and grab() makes it
 * paint on demand, so a property can be changed and its effect read on the next line. An inactive
 * view is compared with the exact tint of its material, while an active one is judged by the order
 * of its channels or by mean brightness, because blurring alters single pixels. The catalogue test
 * runs once in each scheme.
 */
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Feedback/VisualEffectBlurView.h"
#include "designkit/Feedback/VisualEffectBlurViewPreviews.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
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
        // The right half takes the odd pixel: at width 201 red covers 100 columns and blue 101,
        // leaving no gap.
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::blue);
    }
};

TEST(VisualEffectBlurView, BlursWhatLiesBehindItAndTintsIt)
{
    SplitBackdrop backdrop;
    auto* blur = new VisualEffectBlurView(VisualEffectMaterial::light, VisualEffectBlendingMode::behindWindow,
                                          VisualEffectState::active, &backdrop);
    test::showWindow(backdrop, {200, 100});
    // Spans backdrop x 40 to 159, so the colour edge at x 100 falls on the blur view's own x 60,
    // its middle, and its x 5 is backdrop x 45, inside the red.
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
    // Inactive, the view is a flat fill of the tint. rgb() leaves out the alpha on both sides, so
    // the tint's own alpha does not enter into the comparison.
    EXPECT_EQ(blur->grab().toImage().pixelColor(5, 30).rgb(), materialLook(VisualEffectMaterial::light).tint.rgb());
}

// Each property reaches the shown view, which draws anew in place.
TEST(VisualEffectBlurView, PropertiesChangeTheViewInPlace)
{
    SplitBackdrop backdrop;
    auto* blur = new VisualEffectBlurView(VisualEffectMaterial::sidebar, VisualEffectBlendingMode::withinWindow,
                                          VisualEffectState::inactive, &backdrop);
    test::showWindow(backdrop, {200, 100});
    blur->setGeometry(40, 20, 120, 60);
    // Grabs the view anew at each call, so the colour belongs to the properties as they stand at
    // that moment.
    const auto drawnAt = [&](QPoint point) { return blur->grab().toImage().pixelColor(point).rgb(); };
    EXPECT_EQ(drawnAt({5, 30}), materialLook(VisualEffectMaterial::sidebar).tint.rgb());

    blur->setMaterial(VisualEffectMaterial::hudWindow);
    EXPECT_EQ(drawnAt({5, 30}), materialLook(VisualEffectMaterial::hudWindow).tint.rgb());
    // Guards the check above: if the two materials shared a tint, a setter that did nothing would
    // pass it too.
    ASSERT_NE(materialLook(VisualEffectMaterial::hudWindow).tint, materialLook(VisualEffectMaterial::sidebar).tint);

    blur->setBlendingMode(VisualEffectBlendingMode::behindWindow);
    EXPECT_EQ(blur->blendingMode(), VisualEffectBlendingMode::behindWindow);
    blur->setState(VisualEffectState::active);
    // x 5 and x 115 are backdrop x 45 and 155, one on either side of the colour edge at 100.
    const QColor left = QColor::fromRgb(drawnAt({5, 30}));
    const QColor right = QColor::fromRgb(drawnAt({115, 30}));
    EXPECT_GT(left.red(), left.blue()) << "the backdrop shows through the active material";
    EXPECT_GT(right.blue(), right.red());
    EXPECT_EQ(backdrop.findChildren<VisualEffectBlurView*>().size(), 1) << "the same view, changed";
}

// The catalogue of materials, in both schemes: written as a picture and
// checked for its layout and for what each sample shows.
class VisualEffectBlurViewPreviewsTest : public test::SchemeTest {};

// Mean of the three channels over `area` of `image`, from 0 to 1: a blend of
// two pictures has the blend of their means.
double brightness(const QImage& image, const QRect& area)
{
    // The area must lie within the image and hold at least one pixel, since the sum is divided by
    // the pixel count. QRect's bottom() and right() are the last row and column inside it, so both
    // loops include them.
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            sum += (pixel.redF() + pixel.greenF() + pixel.blueF()) / 3;
        }
    return sum / (area.width() * area.height());
}

// The same measure for a single colour, so that a tint can be blended with the mean of a picture;
// pure red gives 1/3.
double brightness(const QColor& color)
{
    return (color.redF() + color.greenF() + color.blueF()) / 3;
}

TEST_P(VisualEffectBlurViewPreviewsTest, ListsEveryMaterialOverTheSamePictureInNameOrder)
{
    VisualEffectBlurViewPreviews previews;
    test::showWindow(previews);
    keepScreenshot(test::snapshot(previews), "visual-effect-blur-view-previews");
    EXPECT_EQ(previews.size(), QSize(400, 800));
    QScrollArea* scroll = previews.scrollView();
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the catalogue is taller than its frame";

    // Looks at direct children alone, or the search could return the title inside one of the rows.
    const auto* heading = scroll->widget()->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text(), "Background Image");
    EXPECT_EQ(heading->font(), SystemFont::headline());
    EXPECT_EQ(previews.backgroundImage()->size(), QSize(300, 150));
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a heading ending on
    // row 19 and a picture at y 36 give 36 - 19 - 1 = 16.
    EXPECT_EQ(previews.backgroundImage()->y() - heading->geometry().bottom() - 1, 16);

    // Rows are matched by position, so a new material needs its entry at its place in the order.
    // The title is the name with its first letter raised and the rest lowered: fullScreenUI
    // becomes Fullscreenui.
    const struct {
        const char* name;
        const char* title;
        VisualEffectMaterial material;
    } expected[]{
        {"appearanceBased", "Appearancebased", VisualEffectMaterial::appearanceBased},
        {"contentBackground", "Contentbackground", VisualEffectMaterial::contentBackground},
        {"dark", "Dark", VisualEffectMaterial::dark},
        {"fullScreenUI", "Fullscreenui", VisualEffectMaterial::fullScreenUI},
        {"headerView", "Headerview", VisualEffectMaterial::headerView},
        {"hudWindow", "Hudwindow", VisualEffectMaterial::hudWindow},
        {"light", "Light", VisualEffectMaterial::light},
        {"menu", "Menu", VisualEffectMaterial::menu},
        {"popover", "Popover", VisualEffectMaterial::popover},
        {"selection", "Selection", VisualEffectMaterial::selection},
        {"sheet", "Sheet", VisualEffectMaterial::sheet},
        {"sidebar", "Sidebar", VisualEffectMaterial::sidebar},
        {"titlebar", "Titlebar", VisualEffectMaterial::titlebar},
        {"toolTip", "Tooltip", VisualEffectMaterial::toolTip},
        {"underPageBackground", "Underpagebackground", VisualEffectMaterial::underPageBackground},
        {"underWindowBackground", "Underwindowbackground", VisualEffectMaterial::underWindowBackground},
        {"windowBackground", "Windowbackground", VisualEffectMaterial::windowBackground},
    };
    const QList<QWidget*>& rows = previews.rows();
    ASSERT_EQ(rows.size(), std::size(expected));
    const QImage picture = previews.backgroundImage()->grab().toImage();
    // The central third of the 300 by 150 picture in both directions, away from the round corners
    // and the edges.
    const QRect middle(100, 50, 100, 50);
    const double pictureBrightness = brightness(picture, middle);
    // Starts at the picture and moves down row by row, so each gap is measured from the item just
    // before.
    QWidget* above = previews.backgroundImage();
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& want = expected[i];
        QWidget* row = rows[static_cast<int>(i)];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(row->objectName(), want.name);
        EXPECT_EQ(row->y() - above->geometry().bottom() - 1, 16) << "16 points apart";
        EXPECT_EQ(row->x() + row->width() / 2, scroll->widget()->width() / 2) << "centred";
        above = row;
        const auto* title = row->findChild<QLabel*>();
        ASSERT_TRUE(title);
        EXPECT_EQ(title->text(), want.title);
        EXPECT_EQ(title->x(), 16) << "padded on the leading edge";
        const auto* blur = row->findChild<VisualEffectBlurView*>();
        ASSERT_TRUE(blur);
        EXPECT_EQ(blur->material(), want.material);
        EXPECT_EQ(blur->blendingMode(), VisualEffectBlendingMode::behindWindow);
        EXPECT_EQ(blur->state(), VisualEffectState::active);
        QWidget* sample = blur->parentWidget();
        EXPECT_EQ(sample->size(), QSize(300, 150));
        EXPECT_EQ(blur->geometry(), sample->rect()) << "the material covers the whole picture";
        EXPECT_EQ(sample->y() - title->geometry().bottom() - 1, 8);
        EXPECT_EQ(sample->x(), 16);

        // The picture is clipped to round corners; the material lies over it.
        const QImage shown = row->grab().toImage();
        // Eight points to the left of this corner lies in the row's padding of 16, so the corner
        // pixel is compared with the bare row around the sample.
        const QPoint corner = sample->geometry().topLeft();
        EXPECT_EQ(shown.pixelColor(corner), shown.pixelColor(corner - QPoint(8, 0))) << "the corner is cut off";
        const QImage covered = shown.copy(sample->geometry());
        const MaterialLook look = materialLook(want.material);
        // The tint counts by its opacity and the picture by the rest. With opacity 0.8, a tint of
        // brightness 0.9 and a picture of 0.5, that is 0.72 + 0.10 = 0.82. The tolerance below
        // leaves room for what the blur carries into and out of the measured area.
        const double expectedBrightness =
            look.opacity * brightness(look.tint) + (1 - look.opacity) * pictureBrightness;
        EXPECT_NEAR(brightness(covered, middle), expectedBrightness, 0.06);
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, VisualEffectBlurViewPreviewsTest,
                         ::testing::Values(test::Scheme::light, test::Scheme::dark), test::schemeName);

} // namespace
} // namespace quarn::kit
