/*
 * A picture widget is rendered to an image without being shown, and the image is judged by its
 * pixels: equal to another rendering, blank or not, or of a given colour at a given point. The two
 * drawn() overloads are the shared path from a widget to such an image. Where two renderings must
 * be equal, one of them is also checked not to be blank, since two empty images would match as
 * well.
 */
#include "designkit/Theme/QuarnAsset.h"
#include "designkit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// The conversion gives the results one common format with an alpha channel, so that images can be
// compared with == and tested for transparency.
QImage drawn(QuarnAsset& asset)
{
    return asset.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Lets a temporary widget be drawn in one expression. Inside the function the parameter has a name
// and so is an lvalue, which selects the overload above and not this one again.
QImage drawn(QuarnAsset&& asset) { return drawn(asset); }

QFont headline()
{
    QFont font;
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

// The colour of the most opaque pixel.
QColor strongestPixel(const QImage& image)
{
    // The search starts at alpha 0 and replaces only on a strictly higher alpha, so the first of
    // several equals wins: alphas 0, 120, 255, 255 give the third pixel. A blank image gives
    // transparent back.
    QColor strongest(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).alpha() > strongest.alpha())
                strongest = image.pixelColor(x, y);
    return strongest;
}

TEST(QuarnAsset, SquareSizeSetsBothSides)
{
    QuarnAsset asset(QuarnAssetType::resource(ImageResource::placeholder()), false, std::nullopt, 24);
    EXPECT_EQ(asset.width(), 24);
    EXPECT_EQ(asset.height(), 24);
    EXPECT_EQ(asset.QWidget::size(), QSize(24, 24));

    // With two numbers the first is the width and the second the height; a single number, like 24
    // above, serves for both.
    QuarnAsset wide(QuarnAssetType::resource(ImageResource::placeholder()), false, std::nullopt, 40.0, 10.0);
    EXPECT_EQ(wide.QWidget::size(), QSize(40, 10));
}

TEST(QuarnAsset, ImageURLFallsBackToThePlaceholder)
{
    test::ScratchBundle scratch;
    scratch.add("notes.txt", "plain words, no picture");
    scratch.add("fake.png", "not really a png");

    const QImage placeholder =
        drawn(QuarnAsset(QuarnAssetType::resource(ImageResource::placeholder()), false, std::nullopt, 48));
    // If the placeholder itself drew nothing, the comparisons below would also pass for assets
    // that draw nothing.
    ASSERT_FALSE(test::isFullyTransparent(placeholder));

    // Four ways to have no picture: no path at all, a file of another kind, a file with a
    // picture's extension but other content, and a path where no file exists.
    for (const std::optional<std::filesystem::path>& url :
         {std::optional<std::filesystem::path>(), std::optional(scratch.root() / "notes.txt"),
          std::optional(scratch.root() / "fake.png"), std::optional(scratch.root() / "missing.png")}) {
        EXPECT_EQ(drawn(QuarnAsset(QuarnAssetType::imageURL(url), false, std::nullopt, 48)), placeholder)
            << (url ? url->string() : "no url");
    }
}

TEST(QuarnAsset, ImageURLDrawsAReadablePicture)
{
    test::ScratchBundle scratch;
    QImage picture(8, 8, QImage::Format_ARGB32);
    picture.fill(QColor(0, 200, 0));
    const std::filesystem::path file = scratch.root() / "green.png";
    // Asserted because an unwritten file would lead to the placeholder, and the colour check would
    // then fail for a misleading reason.
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));

    const QImage image = drawn(QuarnAsset(QuarnAssetType::imageURL(file), false, std::nullopt, 16));
    // The 8 × 8 picture is scaled up to 16 × 16; its middle lies far from the edges, where scaling
    // could blend the colour.
    EXPECT_EQ(image.pixelColor(8, 8), QColor(0, 200, 0));
}

TEST(QuarnAsset, CustomAssetWithoutBundleIsLookedUpInTheMainBundle)
{
    // "placeholder" is a picture of the kit bundle, not of the program's own folder.
    EXPECT_TRUE(test::isFullyTransparent(
        drawn(QuarnAsset(QuarnAssetType::custom("placeholder"), false, std::nullopt, 32))));
    EXPECT_FALSE(test::isFullyTransparent(
        drawn(QuarnAsset(QuarnAssetType::custom("placeholder"), false, kitBundle(), 32))));
}

TEST(QuarnAsset, SystemSymbolIgnoresTemplateAndContentMode)
{
    const auto symbol = QuarnAssetType::systemName("arrow.right", ImageScale::large, headline());
    const QImage plain = drawn(QuarnAsset(symbol, false, std::nullopt, 44, std::nullopt, ContentMode::fill));
    const QImage styled = drawn(QuarnAsset(symbol, true, std::nullopt, 44, std::nullopt, ContentMode::fit));
    EXPECT_FALSE(test::isFullyTransparent(plain));
    EXPECT_EQ(plain, styled);
}

TEST(QuarnAsset, UnknownSystemSymbolDrawsNothing)
{
    // Unlike an unreadable image URL, an unknown symbol doesn't fall back to the placeholder.
    EXPECT_TRUE(test::isFullyTransparent(drawn(
        QuarnAsset(QuarnAssetType::systemName("no.such.symbol", ImageScale::medium, headline()), true, std::nullopt, 44))));
}

TEST(QuarnAsset, TemplateTakesTheTintOrElseTheSurroundingForeground)
{
    // The parent is on the stack and owns both assets made with new. It also passes its palette on
    // to them, which is where the untinted one finds the red.
    QWidget surroundings;
    QPalette palette = surroundings.palette();
    palette.setColor(QPalette::WindowText, QColor(200, 0, 0));
    surroundings.setPalette(palette);

    auto* untinted = new QuarnAsset(QuarnAssetType::custom("playCircle"), true, kitBundle(), 22, std::nullopt,
                                    ContentMode::fit, &surroundings);
    auto* tinted = new QuarnAsset(QuarnAssetType::custom("playCircle"), true, kitBundle(), 22,
                                  Color(QColor(0, 0, 200)), ContentMode::fit, &surroundings);

    const QColor fromSurroundings = strongestPixel(drawn(*untinted));
    // Edge pixels are only partly opaque, so the most opaque one shows the colour best. rgb()
    // leaves the alpha out of the comparison.
    EXPECT_EQ(fromSurroundings.rgb(), QColor(200, 0, 0).rgb());
    const QColor fromTint = strongestPixel(drawn(*tinted));
    EXPECT_EQ(fromTint.rgb(), QColor(0, 0, 200).rgb());
}

TEST(QuarnAsset, FitKeepsThePictureInsideFillCoversTheFrame)
{
    // The wallpaper is wider than high: fit leaves bands above and below.
    const auto wallpaper = QuarnAssetType::resource(ImageResource::wallpaper());
    const QImage fit = drawn(QuarnAsset(wallpaper, false, std::nullopt, 100, std::nullopt, ContentMode::fit));
    const QImage fill = drawn(QuarnAsset(wallpaper, false, std::nullopt, 100, std::nullopt, ContentMode::fill));
    // The point is centred but only two rows from the top. A picture twice as wide as high, for
    // example, would be 50 high in this frame when fitted and leave the top 25 rows clear.
    EXPECT_EQ(fit.pixelColor(50, 2).alpha(), 0);
    EXPECT_EQ(fill.pixelColor(50, 2).alpha(), 255);
}

TEST(ImageResource, KitPicturesAreInTheKitBundle)
{
    for (const ImageResource* resource :
         {&ImageResource::infoCircleFill(), &ImageResource::magnifyingGlass(), &ImageResource::placeholder(),
          &ImageResource::radioSelected(), &ImageResource::radioUnSelected(), &ImageResource::wallpaper()}) {
        EXPECT_EQ(resource->bundle().bundlePath(), kitBundle().bundlePath());
        EXPECT_TRUE(resource->url().has_value()) << resource->name().toStdString();
    }
    EXPECT_EQ(ImageResource::radioUnSelected().name(), QStringLiteral("radio_unSelected"));
    EXPECT_EQ(ImageResource::infoCircleFill().name(), QStringLiteral("info_circle_fill"));
}

} // namespace
} // namespace quarn::kit
