/*
 * Checks the kit's colours from their asset files to their contrast on screen. The first suites
 * compare palette members with expected light and dark values and feed good and broken files to
 * the asset reader. The rest builds, for each pairing of foreground and background, the colours
 * that really lie behind a text, icon or outline by blending translucent layers from the bottom
 * up. Small helper functions return those backgrounds as lists, and one parameterised test
 * measures the contrast against every entry in both schemes.
 */
#include "designkit/Controls/FormField.h"
#include "designkit/Controls/QuarnButton.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Controls/TextInput.h"
#include "designkit/Theme/Colors.h"
#include "designkit/Theme/Gradients.h"
#include "designkit/Theme/KitBundle.h"
#include "designkit/tests/KitTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace quarn::kit {
namespace {

struct PaletteCase {
    const char* member;
    // The accessor itself is stored, not its colour, so the test can call it twice and compare the
    // addresses it returns.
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
    // Names that include the alpha are compared, so translucent entries are checked in full:
    // "#260F172A" has alpha 0x26, which is 38 of 255 or about 15 %.
    EXPECT_EQ(color.resolved(ColorScheme::light).name(QColor::HexArgb), QColor(testCase.light).name(QColor::HexArgb));
    EXPECT_EQ(color.resolved(ColorScheme::dark).name(QColor::HexArgb), QColor(testCase.dark).name(QColor::HexArgb));
}

// Expected values in Qt's "#AARRGGBB" spelling.
INSTANTIATE_TEST_SUITE_P(
    EveryNamedColor, KitPalette,
    ::testing::Values(PaletteCase{"appPrimary", &Color::appPrimary, "AppPrimary", "#1E40AF", "#70B0FB"},
                      PaletteCase{"appSecondary", &Color::appSecondary, "AppSecondary", "#FFFFFF", "#131C2E"},
                      PaletteCase{"appBackground", &Color::appBackground, "AppBackground", "#F5F7FB", "#14171F"},
                      PaletteCase{"appWhite", &Color::appWhite, "AppWhite", "#FFFFFF", "#1E222B"},
                      PaletteCase{"appRed", &Color::appRed, "AppRed", "#B91A1F", "#FF9195"},
                      PaletteCase{"appGray", &Color::appGray, "AppGray", "#606A7E", "#8A91A1"},
                      PaletteCase{"appPlaceholder", &Color::appPlaceholder, "AppPlaceholder", "#535D73", "#9DA4B4"},
                      PaletteCase{"textPrimary", &Color::textPrimary, "TextPrimary", "#111827", "#F3F5F9"},
                      PaletteCase{"textSecondary", &Color::textSecondary, "TextSecondary", "#4B5563", "#C1C7D3"},
                      PaletteCase{"textTertiary", &Color::textTertiary, "TextTertiary", "#6B7280", "#8D95A5"},
                      PaletteCase{"primaryButtonText", &Color::primaryButtonText, "PrimaryButtonText", "#FFFFFF", "#0B1220"},
                      PaletteCase{"secondaryButtonText", &Color::secondaryButtonText, "SecondaryButtonText", "#1E40AF", "#93C5FD"},
                      PaletteCase{"divider", &Color::divider, "Divider", "#E2E6EE", "#2C313C"},
                      PaletteCase{"onSurface", &Color::onSurface, "OnSurface", "#FFFFFF", "#232833"},
                      PaletteCase{"shadowColor", &Color::shadowColor, "Shadow", "#260F172A", "#66000000"},
                      PaletteCase{"strokeColor", &Color::strokeColor, "StrokeColor", "#7686A4", "#69748C"},
                      PaletteCase{"warningColor", &Color::warningColor, "Warning", "#8F5A00", "#FBBF24"},
                      PaletteCase{"bookmarkedBackground", &Color::bookmarkedBackground, "BookmarkedBG", "#FFF4D6", "#3D3320"}),
    [](const auto& info) { return std::string(info.param.member); });

// The content is written to a file as it stands, so a case may hold text that is not valid JSON.
// The two colours are what the reader must make of it.
struct AssetFileCase {
    const char* name;
    const char* content;
    QColor light;
    QColor dark;
};

class ColorAssetFiles : public ::testing::TestWithParam<AssetFileCase> {};

// The reader is all or nothing: one malformed value clears both schemes, even when the other is
// well formed. A missing dark value is no error, and the light one then serves both.
TEST_P(ColorAssetFiles, AreReadOrGiveClear)
{
    const AssetFileCase& testCase = GetParam();
    test::ScratchBundle scratch;
    scratch.add("Colors/Sample.json", testCase.content);
    const Color color = Color::named("Sample", scratch.bundle());
    EXPECT_EQ(color.light(), testCase.light);
    EXPECT_EQ(color.dark(), testCase.dark);
}

// Asset files put the alpha last, unlike Qt's own spelling: "#10203080" is red 0x10, green 0x20,
// blue 0x30 and alpha 0x80. Qt would read the leading 10 as the alpha.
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

// A missing file ends the same way as an unreadable one, in the default colour, which is fully
// transparent.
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
        // resolved() without an argument reads the application's palette at the time of the call.
        // The same kept colour therefore gives another value once the light palette is set below.
        test::ApplicationPalette dark(test::darkPalette());
        EXPECT_EQ(Color::appBackground().resolved(), QColor("#14171F"));
    }
    test::ApplicationPalette light(test::lightPalette());
    EXPECT_EQ(Color::appBackground().resolved(), QColor("#F5F7FB"));
}

using test::over;

// `bottom` under either end of `gradient`. The kit's gradients are white
// fades, which only lighten, so the worst contrast lies at one of the ends.
std::vector<QColor> underGradient(const QLinearGradient& gradient, const QColor& bottom)
{
    // The upper layer is the first argument of over(). The result has two entries, one for each
    // end, and the callers pass both on.
    return {over(gradient.stops().front().second, bottom), over(gradient.stops().back().second, bottom)};
}

using Backgrounds = std::vector<QColor>;

// The section header's bar: the primary colour under its gradient.
Backgrounds headerBar(ColorScheme scheme)
{
    return underGradient(PrimaryLinearGradient::fill(scheme), Color::appPrimary().resolved(scheme));
}

// The header's search field and capsule buttons lie on this capsule.
Backgrounds headerCapsule(ColorScheme scheme)
{
    Backgrounds capsule;
    // Two bar colours give two capsule colours. Where the light bar is plain #1E40AF, its red of
    // 30 under white at 0.8 becomes 0.8 × 255 + 0.2 × 30 = 210.
    for (const QColor& bar : headerBar(scheme))
        capsule.push_back(over(withOpacity(Color::appSecondary(), 0.8).resolved(scheme), bar));
    return capsule;
}

// What the kit's views and sheets lie on: the kit's backgrounds and the
// platform's window.
Backgrounds surfaces(ColorScheme scheme)
{
    // The platform's window colour is taken from the test palette of the requested scheme, not
    // from the running application, so the result does not depend on the desktop's settings.
    return {Color::appBackground().resolved(scheme), Color::appWhite().resolved(scheme),
            (scheme == ColorScheme::dark ? test::darkPalette() : test::lightPalette()).color(QPalette::Window)};
}

// `color` (perhaps translucent) laid over each of the surfaces.
Backgrounds onSurfaces(const Color& color, ColorScheme scheme)
{
    // An opaque colour hides what lies beneath and yields the same entry for each surface. A
    // translucent one yields a different blend on each.
    Backgrounds blended;
    for (const QColor& surface : surfaces(scheme))
        blended.push_back(over(color.resolved(scheme), surface));
    return blended;
}

// A button's fill under its gloss; a translucent fill over each surface.
Backgrounds button(QuarnButtonStyle style, ColorScheme scheme)
{
    const QuarnButtonColors paint = colors(style);
    // Three surfaces times two ends of the gloss give six backgrounds. The fill is blended with
    // the surface first and the gloss laid on top, in the order the layers are painted.
    Backgrounds drawn;
    for (const QColor& fill : onSurfaces(paint.background, scheme))
        for (const QColor& glossed : underGradient(paint.gloss, fill))
            drawn.push_back(glossed);
    return drawn;
}

// One pairing to measure. Both functions take the scheme, so a single case covers light and dark,
// and the foreground must be legible on every background returned.
struct ContrastCase {
    const char* name;
    std::function<QColor(ColorScheme)> foreground; // blended over each background, as drawn
    std::function<Backgrounds(ColorScheme)> backgrounds;
    double minimum; // 4.5 for text, 3 for icons, outlines and disabled text
};

// These are inclusive lower bounds, so a ratio of exactly 4.5 passes. The separate names let a
// case state what it measures even where the numbers agree.
constexpr double forText = 4.5;
constexpr double forIcons = 3;
constexpr double forOutlines = 3;
constexpr double forDisabledText = 3;

// Only the accessor is captured, so the colour is fetched when the test runs and not while the
// list of cases is being built.
std::function<QColor(ColorScheme)> palette(const Color& (*member)())
{
    return [member](ColorScheme scheme) { return member().resolved(scheme); };
}

// For text that lies on one known opaque colour: a list with a single entry, where surfaces()
// would give three.
std::function<Backgrounds(ColorScheme)> on(const Color& (*member)())
{
    return [member](ColorScheme scheme) { return Backgrounds{member().resolved(scheme)}; };
}

// Takes a finished colour, for those that are computed and have no accessor. The lambda must keep
// a copy, since the argument may be a temporary that is gone before the test runs. That argument
// is evaluated while the cases are built.
std::function<QColor(ColorScheme)> resolving(const Color& color)
{
    return [color](ColorScheme scheme) { return color.resolved(scheme); };
}

class PaletteContrast : public ::testing::TestWithParam<ContrastCase> {};

TEST_P(PaletteContrast, IsLegibleInBothSchemes)
{
    const ContrastCase& pair = GetParam();
    // The scheme is passed down explicitly to both functions, so no application palette has to be
    // set for this test.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
        for (const QColor& background : pair.backgrounds(scheme)) {
            // A translucent foreground has to be blended first, because contrast is measured
            // between the two colours as they are seen.
            const QColor foreground = over(pair.foreground(scheme), background);
            // A failed expectation does not end the loops, so one run reports every background and
            // scheme that falls short.
            EXPECT_GE(contrastRatio(foreground, background), pair.minimum)
                << (scheme == ColorScheme::dark ? "dark: " : "light: ") << foreground.name().toStdString() << " on "
                << background.name().toStdString();
        }
}

// Each name becomes part of a test's name, so it must be unique in this list and keep to letters,
// digits and underscores. A new pairing needs only another entry, with backgrounds that match what
// the control really paints.
INSTANTIATE_TEST_SUITE_P(
    KitPairs, PaletteContrast,
    ::testing::Values(
        ContrastCase{"HeaderTitleAndIcons", palette(&Color::appSecondary), headerBar, forText},
        ContrastCase{"HeaderSearchText", palette(&Color::textPrimary), headerCapsule, forText},
        ContrastCase{"HeaderCapsuleButtonTitle", palette(&Color::appPrimary), headerCapsule, forText},
        ContrastCase{"SuccessBadgeIcon", palette(&Color::textPrimary), on(&Color::appSecondary), forIcons},
        // The badge's text keeps the window text of the platform's palette.
        ContrastCase{"SuccessBadgeText",
                     [](ColorScheme scheme) {
                         // Chosen by the scheme argument like the kit's own colours, so that text
                         // and badge are compared within the same scheme.
                         return (scheme == ColorScheme::dark ? test::darkPalette() : test::lightPalette())
                             .color(QPalette::WindowText);
                     },
                     on(&Color::appSecondary), forText},
        ContrastCase{"PrimaryButtonTitle", [](ColorScheme scheme) { return colors(QuarnButtonStyle::primary).foreground.resolved(scheme); },
                     [](ColorScheme scheme) { return button(QuarnButtonStyle::primary, scheme); }, forText},
        ContrastCase{"SecondaryButtonTitle", [](ColorScheme scheme) { return colors(QuarnButtonStyle::secondary).foreground.resolved(scheme); },
                     [](ColorScheme scheme) { return button(QuarnButtonStyle::secondary, scheme); }, forText},
        ContrastCase{"TextOnAppBackground", palette(&Color::textPrimary), on(&Color::appBackground), forText},
        ContrastCase{"TextOnAppWhite", palette(&Color::textPrimary), on(&Color::appWhite), forText},
        ContrastCase{"TextOnSurface", palette(&Color::textPrimary), on(&Color::onSurface), forText},
        // Also the alert's "Cancel".
        ContrastCase{"DestructiveButtonTitle",
                     [](ColorScheme scheme) { return colors(QuarnButtonStyle::destructive).foreground.resolved(scheme); },
                     [](ColorScheme scheme) { return button(QuarnButtonStyle::destructive, scheme); }, forText},
        // The progress bar's steps not yet reached (on the kit background)
        // and the empty-state message.
        ContrastCase{"GrayText", palette(&Color::appGray), surfaces, forText},
        // The text field's, date picker's and search bar's prompts.
        ContrastCase{"Placeholder", palette(&Color::appPlaceholder), surfaces, forText},
        ContrastCase{"HeaderSearchPlaceholder", palette(&Color::appPlaceholder), headerCapsule, forText},
        ContrastCase{"CapsuleButtonTitle", palette(&Color::textPrimary),
                     [](ColorScheme scheme) { return onSurfaces(withOpacity(Color::appPlaceholder(), 0.3), scheme); },
                     forText},
        ContrastCase{"InputOutline", palette(&Color::strokeColor), surfaces, forOutlines},
        // The required "*" and the error lines of the text and browse fields,
        // and so of the input prompt.
        ContrastCase{"FormFieldRedText", palette(&formFieldRed), surfaces, forText},
        // The browse field's warning line and its symbol.
        ContrastCase{"WarningText", palette(&Color::warningColor), surfaces, forText},
        ContrastCase{"WarningSymbol", palette(&Color::warningColor), surfaces, forIcons},
        ContrastCase{"DisabledInputText", resolving(disabledTextColor(Color::textPrimary())), surfaces,
                     forDisabledText},
        ContrastCase{"DisabledInputPlaceholder", resolving(disabledPlaceholderColor()), surfaces, forDisabledText}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quarn::kit
