/*
 * Preview widgets are built directly and then searched for their child widgets, so the checks rest
 * on the widget tree: how many samples there are, in which order, and with which text, font or
 * size. One test also renders a preview to an image and saves it under the build folder. Counts
 * that later indexing depends on are asserted, so a wrong count ends the test before an index can
 * run past the list.
 */
#include "designkit/Previews/ColorsPreview.h"
#include "designkit/Previews/FontsPreview.h"
#include "designkit/Previews/QuarnAssetPreview.h"
#include "designkit/QuarnDesignKit.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/QuarnAsset.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QRawFont>
#include <filesystem>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

TEST(FontsPreview, TitleAndTenSampleLinesInFallingFaces)
{
    QuarnDesignKit::initlize();
    FontsPreview preview(QStringLiteral("The quick brown fox"));
    // Only direct children are listed, in the order they were added to the preview, so the title
    // comes first and the samples follow from top to bottom.
    const QList<QLabel*> lines = preview.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[0]->text(), QStringLiteral("Supported Fonts.."));

    const std::vector<std::pair<const char*, int>> expected{
        {"ExtraBold", 36}, {"Bold", 32}, {"SemiBold", 28}, {"Medium", 24}, {"Regular", 20},
        {"Light", 18},     {"Thin", 16}, {"Thin", 14},     {"Thin", 12},   {"Thin", 10}};
    for (std::size_t index = 0; index < expected.size(); ++index) {
        // The title takes index 0, so expected[0], ExtraBold at 36, is compared with lines[1].
        const QLabel* line = lines[static_cast<qsizetype>(index + 1)];
        EXPECT_EQ(line->text(), QStringLiteral("The quick brown fox"));
        // QRawFont names the face that was really loaded, while QFont::styleName() would only
        // repeat what was asked for.
        EXPECT_EQ(QRawFont::fromFont(line->font()).styleName(), QString::fromLatin1(expected[index].first)) << index;
        EXPECT_DOUBLE_EQ(pointSize(line->font()), expected[index].second) << index;
    }
}

TEST(FontsPreview, OffscreenScreenshotShowsTheText)
{
    QuarnDesignKit::initlize();
    FontsPreview preview(QStringLiteral("Forensic toolkit 0123"));
    preview.adjustSize();
    const QImage shot = preview.grab().toImage();
    // The sample sizes add up to 210, so a picture no taller than that couldn't hold the ten lines
    // below one another.
    ASSERT_GT(shot.height(), 36 + 32 + 28 + 24 + 20 + 18 + 16 + 14 + 12 + 10);

    // Text draws in more than one colour over the background.
    const QRgb background = shot.pixel(1, 1);
    // Each comparison adds 0 or 1, which makes this the number of pixels that differ from the one
    // near the top left corner.
    int inked = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            inked += shot.pixel(x, y) != background;
    EXPECT_GT(inked, 1000);

    const std::filesystem::path artifact = std::filesystem::path(QUARN_BINARY_DIR) / "designkit" / "FontsPreview.png";
    // QImage::save() creates no folders, so this passes only if designkit already exists under the
    // build folder.
    EXPECT_TRUE(shot.save(QString::fromStdString(artifact.string())));
}

TEST(ColorsPreview, FifteenSwatchesInFiveSections)
{
    ColorsPreview preview;
    const QList<ColorSwatch*> swatches = preview.widget()->findChildren<ColorSwatch*>();
    EXPECT_EQ(swatches.size(), 15);

    QStringList names;
    for (const auto* list : {&preview.appColors, &preview.textColors, &preview.buttonTextColors,
                             &preview.dividerColors, &preview.effectColors})
        for (const auto& [name, color] : *list) {
            names << name;
            // The names in the lists double as object names, which is how a colour's cell is found
            // in the widget tree.
            EXPECT_NE(preview.widget()->findChild<QWidget*>(name), nullptr) << name.toStdString();
        }
    EXPECT_EQ(names.size(), 15);
    for (const char* hidden : {"appPlaceholder", "warningColor", "bookmarkedBackground"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(hidden)));
    EXPECT_EQ(preview.effectColors[1], (std::pair{QStringLiteral("shadowColor"), Color::shadowColor()}));
}

TEST(ColorsPreview, LongNamesBreakWithinTheirColumnInsteadOfBeingCut)
{
    ColorsPreview preview;
    auto* cell = preview.widget()->findChild<QWidget*>(QStringLiteral("secondaryButtonText"));
    ASSERT_NE(cell, nullptr);
    auto* caption = cell->findChild<QLabel*>();
    ASSERT_NE(caption, nullptr);
    const QStringList lines = caption->text().split(QLatin1Char('\n'));
    EXPECT_GT(lines.size(), 1);
    // Joining the lines with nothing between them must give the name back, so a break may neither
    // add a hyphen nor drop a letter.
    EXPECT_EQ(lines.join(QString()), QStringLiteral("secondaryButtonText"));
    const QFontMetricsF metrics(caption->font());
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 80.0) << line.toStdString();
}

TEST(QuarnAssetPreview, SevenSamples)
{
    QuarnAssetPreview preview;
    const QList<QuarnAsset*> samples = preview.findChildren<QuarnAsset*>();
    ASSERT_EQ(samples.size(), 7);
    // The qualified call asks for the widget's real size, even if the class has a member of its
    // own called size.
    EXPECT_EQ(samples[0]->QWidget::size(), QSize(22, 22));
    EXPECT_EQ(samples[1]->QWidget::size(), QSize(44, 44));
    EXPECT_EQ(samples[6]->QWidget::size(), QSize(200, 200));
}

} // namespace
} // namespace quarn::kit
