/*
 * Checks the logo widget in both colour schemes: the bool parameter sets the application's
 * palette, and the picture name a test expects follows from it. A logo is built over a bundle,
 * either the source tree's resources or a temporary directory, so that both the picture and the
 * two-word fallback are reached. The palette is shared by the whole application, so it is set
 * before a logo is made and put back after the test.
 */
#include "designkit/Theme/Fonts.h"
#include "updater/app/Views/BrandLogo.h"
#include "updater/app/tests/ViewTestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>

#include <fstream>

namespace quarn::updater::views {
namespace {

// The logo in either colour scheme, from the application's own pictures or
// from a bundle without them.
class BrandLogoTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { kit::QuarnDesignKit::initlize(); }

    void SetUp() override
    {
        // Only the two window roles differ from the saved palette: the dark case puts light text
        // (0xf2) on a dark window (0x1e), the light case dark text (0x1c) on a light one (0xf5).
        QPalette palette = original;
        if (dark()) {
            palette.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
            palette.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf7));
        } else {
            palette.setColor(QPalette::Window, QColor(0xf5, 0xf5, 0xf5));
            palette.setColor(QPalette::WindowText, QColor(0x1c, 0x1c, 0x1e));
        }
        QApplication::setPalette(palette);
    }

    void TearDown() override { QApplication::setPalette(original); }

    bool dark() const { return GetParam(); }
    QString expectedName() const { return dark() ? QStringLiteral("quarn_logo_dark") : QStringLiteral("quarn_logo_light"); }

    static Bundle shippedPictures() { return *Bundle::at(QUARN_SOURCE_DIR "/updater/app/Resources"); }
    Bundle withoutPictures() const { return *Bundle::at(emptyBundle.path()); }

    // Read while the fixture is constructed, before SetUp replaces the palette; TearDown relies on
    // that order.
    QPalette original = QApplication::palette();
    quarn::testing::TemporaryDirectory emptyBundle;
};

TEST_P(BrandLogoTest, DrawsThePictureOfTheSchemeAtHalfItsPixelSize)
{
    EXPECT_EQ(BrandLogo::resourceName(), expectedName());
    BrandLogo logo(32, shippedPictures());

    const std::optional<QImage> image = logo.loadImage();
    ASSERT_TRUE(image.has_value());
    const QImage file(QStringLiteral(QUARN_SOURCE_DIR "/updater/app/Resources/") + expectedName() + QStringLiteral(".png"));
    ASSERT_FALSE(file.isNull());
    // QImages of different formats compare unequal, so both sides are brought to ARGB32 first.
    EXPECT_EQ(image->convertToFormat(QImage::Format_ARGB32), file.convertToFormat(QImage::Format_ARGB32));
    // 480 × 128 pixels are 240 × 64 points, scaled to the asked height.
    EXPECT_EQ(logo.sizeHint(), QSize(120, 32));

    logo.resize(logo.sizeHint());
    const QImage drawn = logo.grab().toImage();
    int opaque = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            opaque += qAlpha(drawn.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(opaque, 0) << "the picture left the logo empty";
}

TEST_P(BrandLogoTest, FallsBackToTheTwoWordsWithoutThePicture)
{
    BrandLogo logo(32, withoutPictures());

    EXPECT_FALSE(logo.loadImage().has_value());
    // Both sizes follow the asked height: at 32 they are 17.6 and 14.4 points.
    EXPECT_DOUBLE_EQ(kit::pointSize(logo.quarnFont()), 0.55 * 32);
    EXPECT_DOUBLE_EQ(kit::pointSize(logo.veskFont()), 0.45 * 32);
    const QFontMetrics quarn(logo.quarnFont());
    const QFontMetrics vesk(logo.veskFont());
    EXPECT_EQ(logo.sizeHint().width(), quarn.horizontalAdvance(QStringLiteral("QUARN")) + BrandLogo::fallbackSpacing
                                           + vesk.horizontalAdvance(QStringLiteral("VESK")));
    EXPECT_EQ(logo.sizeHint().height(), std::max(quarn.height(), vesk.height()));
}

TEST_P(BrandLogoTest, APictureThatIsNoPNGFallsBackToTheWords)
{
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the logo looks for them. withoutPictures() opens this same directory, which now holds a file
    // of the right name that cannot be decoded.
    std::ofstream(emptyBundle.path() / (expectedName().toStdString() + ".png")) << "not a picture";
    BrandLogo logo(32, withoutPictures());

    EXPECT_FALSE(logo.loadImage().has_value());
}

INSTANTIATE_TEST_SUITE_P(ColorSchemes, BrandLogoTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

} // namespace
} // namespace quarn::updater::views
