#include "designkit/Theme/KitBundle.h"
#include "designkit/Theme/Colors.h"
#include "designkit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

struct PaletteCase {
    const char* member;
    const Color& (*color)();
    const char* assetName;
    const char* light;
    const char* dark;
};

class KitPalette : public ::testing::TestWithParam<PaletteCase> {};

TEST_P(KitPalette, MemberIsItsNamedAssetWithLightAndDarkValues)
{
    const PaletteCase& testCase = GetParam();
    const Color& color = testCase.color();
    EXPECT_EQ(&color, &testCase.color()) << "made once and kept";
    EXPECT_EQ(color, Color::named(testCase.assetName, kitBundle()));
    EXPECT_EQ(color.resolved(ColorScheme::light).name(QColor::HexArgb), QColor(testCase.light).name(QColor::HexArgb));
    EXPECT_EQ(color.resolved(ColorScheme::dark).name(QColor::HexArgb), QColor(testCase.dark).name(QColor::HexArgb));
}

// Expected values in Qt's "#AARRGGBB" spelling.
INSTANTIATE_TEST_SUITE_P(
    EveryNamedColor, KitPalette,
    ::testing::Values(PaletteCase{"appPrimary", &Color::appPrimary, "AppPrimary", "#1E5EFF", "#4C82FF"},
                      PaletteCase{"appSecondary", &Color::appSecondary, "AppSecondary", "#0F1B3D", "#DCE4F7"},
                      PaletteCase{"appBackground", &Color::appBackground, "AppBackground", "#F5F7FB", "#14171F"},
                      PaletteCase{"appWhite", &Color::appWhite, "AppWhite", "#FFFFFF", "#1E222B"},
                      PaletteCase{"appRed", &Color::appRed, "AppRed", "#E5484D", "#FF6369"},
                      PaletteCase{"appGray", &Color::appGray, "AppGray", "#8A93A6", "#6B7385"},
                      PaletteCase{"appPlaceholder", &Color::appPlaceholder, "AppPlaceholder", "#A3ABBC", "#5C6578"},
                      PaletteCase{"textPrimary", &Color::textPrimary, "TextPrimary", "#111827", "#F3F5F9"},
                      PaletteCase{"textSecondary", &Color::textSecondary, "TextSecondary", "#4B5563", "#C1C7D3"},
                      PaletteCase{"textTertiary", &Color::textTertiary, "TextTertiary", "#6B7280", "#8D95A5"},
                      PaletteCase{"primaryButtonText", &Color::primaryButtonText, "PrimaryButtonText", "#FFFFFF", "#FFFFFF"},
                      PaletteCase{"secondaryButtonText", &Color::secondaryButtonText, "SecondaryButtonText", "#1E5EFF", "#8AAEFF"},
                      PaletteCase{"divider", &Color::divider, "Divider", "#E2E6EE", "#2C313C"},
                      PaletteCase{"onSurface", &Color::onSurface, "OnSurface", "#FFFFFF", "#232833"},
                      PaletteCase{"shadowColor", &Color::shadowColor, "Shadow", "#260F172A", "#66000000"},
                      PaletteCase{"strokeColor", &Color::strokeColor, "StrokeColor", "#D5DAE3", "#3A404D"},
                      PaletteCase{"warningColor", &Color::warningColor, "Warning", "#F59E0B", "#FBBF24"},
                      PaletteCase{"bookmarkedBackground", &Color::bookmarkedBackground, "BookmarkedBG", "#FFF4D6", "#3D3320"}),
    [](const auto& info) { return std::string(info.param.member); });

struct AssetFileCase {
    const char* name;
    const char* content;
    QColor light;
    QColor dark;
};

class ColorAssetFiles : public ::testing::TestWithParam<AssetFileCase> {};

TEST_P(ColorAssetFiles, AreReadOrGiveClear)
{
    const AssetFileCase& testCase = GetParam();
    test::ScratchBundle scratch;
    scratch.add("Colors/Sample.json", testCase.content);
    const Color color = Color::named("Sample", scratch.bundle());
    EXPECT_EQ(color.light(), testCase.light);
    EXPECT_EQ(color.dark(), testCase.dark);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColorAssetFiles,
    ::testing::Values(
        AssetFileCase{"bothSchemes", R"({"light": "#102030", "dark": "#405060"})", QColor(0x10, 0x20, 0x30), QColor(0x40, 0x50, 0x60)},
        AssetFileCase{"withAlpha", R"({"light": "#10203080", "dark": "#405060FF"})", QColor(0x10, 0x20, 0x30, 0x80), QColor(0x40, 0x50, 0x60)},
        AssetFileCase{"lightOnlyServesBoth", R"({"light": "#102030"})", QColor(0x10, 0x20, 0x30), QColor(0x10, 0x20, 0x30)},
        AssetFileCase{"notJson", "light=#102030", QColor(Qt::transparent), QColor(Qt::transparent)},
        AssetFileCase{"badHex", R"({"light": "#10203G", "dark": "#405060"})", QColor(Qt::transparent), QColor(Qt::transparent)},
        AssetFileCase{"shortHex", R"({"light": "#123", "dark": "#405060"})", QColor(Qt::transparent), QColor(Qt::transparent)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorAsset, MissingAssetIsClear)
{
    test::ScratchBundle scratch;
    EXPECT_EQ(Color::named("Nowhere", scratch.bundle()), Color());
    EXPECT_EQ(Color().resolved(ColorScheme::dark).alpha(), 0);
}

TEST(ColorScheme, IsReadFromThePalette)
{
    EXPECT_EQ(colorScheme(test::darkPalette()), ColorScheme::dark);
    EXPECT_EQ(colorScheme(test::lightPalette()), ColorScheme::light);
}

TEST(ColorScheme, ColoursFollowTheApplicationPalette)
{
    {
        test::ApplicationPalette dark(test::darkPalette());
        EXPECT_EQ(Color::appBackground().resolved(), QColor("#14171F"));
    }
    test::ApplicationPalette light(test::lightPalette());
    EXPECT_EQ(Color::appBackground().resolved(), QColor("#F5F7FB"));
}

} // namespace
} // namespace quarn::kit
