/*
 * Checks the kit's two push buttons by their colours, size, clicks and painted pixels. Tests that
 * need a layout or mouse input put the buttons in a window and show it before they measure, click
 * or take a picture; the others read size hints and child widgets from buttons that are never
 * shown. Click tests count runs of an action through a captured counter. The last suite paints
 * enabled and disabled twins in one window and compares them pixel by pixel in the light and the
 * dark scheme.
 */
#include "designkit/Controls/QuarnButton.h"
#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Gradients.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

using test::clickAt;
using test::clickCentre;
using test::showWindow;

TEST(QuarnButtonStyle, ColoursGlossAndShadowByStyle)
{
    struct Case {
        QuarnButtonStyle style;
        Color background;
        QLinearGradient gloss;
        Color foreground;
        Color shadow;
    };
    const Case cases[]{
        {QuarnButtonStyle::primary, Color::appPrimary(), LinearGradient::primaryBackground(),
         Color::primaryButtonText(), Color::shadowColor()},
        {QuarnButtonStyle::secondary, Color::appSecondary(), LinearGradient::secondaryBackground(),
         Color::secondaryButtonText(), Color::shadowColor()},
        {QuarnButtonStyle::destructive,
         Color(withOpacity(Color::appPrimary(), 0.10).light(), withOpacity(Color::appPrimary(), 0.20).dark()),
         LinearGradient::clear(), Color::appRed(), Color()},
        {QuarnButtonStyle::plain, Color(), LinearGradient::clear(), Color::secondaryButtonText(), Color()},
    };
    for (const Case& expected : cases) {
        const QuarnButtonColors actual = colors(expected.style);
        // The style's number is added to any failure message, since the loop shares its checks
        // among all the styles.
        SCOPED_TRACE(static_cast<int>(expected.style));
        EXPECT_EQ(actual.background, expected.background);
        // Only the colour stops are compared, so a change in a gradient's direction or end points
        // would go unnoticed here.
        EXPECT_EQ(actual.gloss.stops(), expected.gloss.stops());
        EXPECT_EQ(actual.foreground, expected.foreground);
        EXPECT_EQ(actual.shadow, expected.shadow);
    }
    // Only the destructive background reads the scheme: 10 % light, 20 % dark.
    const Color destructive = colors(QuarnButtonStyle::destructive).background;
    // The opacity scales the alpha of the primary colour. That colour is opaque in both schemes,
    // so about 0.10 and 0.20 are expected, and the tolerance absorbs rounding in the stored alpha.
    EXPECT_NEAR(destructive.light().alphaF(), Color::appPrimary().light().alphaF() * 0.10, 0.01);
    EXPECT_NEAR(destructive.dark().alphaF(), Color::appPrimary().dark().alphaF() * 0.20, 0.01);
}

TEST(QuarnButton, EmptyPrimaryButtonIsAPillInThePrimaryColour)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QuarnButton(std::nullopt, std::nullopt, std::nullopt, std::nullopt, QuarnButtonStyle::primary);
    layout->addWidget(button);
    showWindow(window, {200, 80});

    // No height was passed, so this is the default one. The layout offers 80 less its margins,
    // which the button must not fill.
    EXPECT_EQ(button->height(), 36);
    // The width does stretch: with side margins of 9, for example, a window 200 wide leaves 182
    // for the button.
    EXPECT_EQ(button->width(), 200 - layout->contentsMargins().left() - layout->contentsMargins().right())
        << "as wide as its container offers";
    const QImage shot = test::snapshot(*button);
    // Near the bottom the gloss has faded; the fill shows.
    EXPECT_TRUE(test::containsColor(shot, Color::appPrimary().resolved(), QRect(90, 32, 20, 2), 10));
    // The corners lie outside the pill.
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 0);
}

TEST(QuarnButton, ClickRunsTheActionOnceAndWithoutOneDoesNothing)
{
    int runs = 0;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* counted = new QuarnButton(QStringLiteral("Save"), std::nullopt, std::nullopt, std::nullopt,
                                    QuarnButtonStyle::secondary, std::nullopt, [&runs] { ++runs; });
    auto* silent = new QuarnButton(QStringLiteral("Save"), std::nullopt, std::nullopt, std::nullopt,
                                   QuarnButtonStyle::plain);
    layout->addWidget(counted);
    layout->addWidget(silent);
    showWindow(window, {240, 120});

    // The title is a child widget lying over the button, so a click on it has to reach the button
    // as well. Two clicks, one here and one on the padding, must add up to exactly two runs.
    clickCentre(counted->titleLabel()); // on the title
    // At half height the round end reaches its furthest left, so a point 3 pixels in is inside the
    // pill yet still clear of the title.
    clickAt(counted, {3, counted->height() / 2}); // on the bare padding
    EXPECT_EQ(runs, 2);
    clickCentre(silent);
    EXPECT_EQ(runs, 2);
}

TEST(QuarnButton, HeightIsFixedWhateverTheTitleAndIconsKeepTheirSize)
{
    test::registerKitFonts();
    // A title this long would push the height up if it wrapped, and the height must hold all the
    // same.
    const QString longTitle(200, QLatin1Char('W'));
    QuarnButton short20(QStringLiteral("Save"), systemSymbol(QStringLiteral("gearshape.fill")), std::nullopt,
                        std::nullopt, QuarnButtonStyle::primary, 20);
    QuarnButton longDefault(longTitle, std::nullopt, systemSymbol(QStringLiteral("arrow.right")), std::nullopt,
                            QuarnButtonStyle::primary);
    EXPECT_EQ(short20.sizeHint().height(), 20);
    EXPECT_EQ(short20.maximumHeight(), 20);
    EXPECT_EQ(longDefault.sizeHint().height(), 36);
    EXPECT_EQ(longDefault.maximumHeight(), 36);
    // The icon keeps its 22 by 22 even in a button only 20 high, so it is not scaled down to the
    // button. The qualified call asks for the widget's own size.
    EXPECT_EQ(short20.leftIcon()->QWidget::size(), QSize(22, 22));
    EXPECT_EQ(longDefault.rightIcon()->QWidget::size(), QSize(22, 22));
    EXPECT_DOUBLE_EQ(pointSize(short20.titleLabel()->font()), 14.0);
    EXPECT_EQ(short20.titleLabel()->font().styleName(), Font::medium(QuarnFontSize::b2).styleName());
    EXPECT_EQ(short20.titleLabel()->palette().color(QPalette::WindowText), Color::primaryButtonText().resolved());
}

TEST(QuarnButton, MissingIconPictureStillShowsTheTitle)
{
    // The bundle has no picture of this name. The icon widget must still exist and paint nothing,
    // because the last check grabs it without testing for null.
    QuarnButton button(QStringLiteral("Folder"), QuarnAssetType::custom(QStringLiteral("noSuchPicture")),
                       std::nullopt, kitBundle(), QuarnButtonStyle::destructive);
    ASSERT_NE(button.titleLabel(), nullptr);
    EXPECT_EQ(button.titleLabel()->text(), QStringLiteral("Folder"));
    // The button is never shown, so isVisible() would be false for any child. isHidden() tells
    // whether the title itself was hidden.
    EXPECT_FALSE(button.titleLabel()->isHidden());
    EXPECT_TRUE(test::isFullyTransparent(button.leftIcon()->grab().toImage()));
}

TEST(QuarnCapsuleButton, OnlyTheCapsuleTakesTheClick)
{
    int runs = 0;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QuarnCapsuleButton(QStringLiteral("Close"), Font::medium(QuarnFontSize::b1),
                                          Color::textPrimary(), withOpacity(Color::appPlaceholder(), 0.3), 32,
                                          [&runs] { ++runs; });
    auto* silent = new QuarnCapsuleButton(QStringLiteral("Close"), Font::medium(QuarnFontSize::b1),
                                          Color::textPrimary(), Color::appPlaceholder(), 32);
    layout->addWidget(button);
    layout->addWidget(silent);
    showWindow(window);

    // At a height of 32 the round end has a radius of 16 about (16, 16). The point (1, 1) is about
    // 21 away from that centre, so it falls in the corner outside the capsule.
    clickAt(button, {1, 1}); // inside the frame, outside the round end
    EXPECT_EQ(runs, 0);
    clickCentre(button);
    EXPECT_EQ(runs, 1);
    // This button was given no action, so the click must pass without effect and leave the counter
    // at 1.
    clickCentre(silent);
    EXPECT_EQ(runs, 1);
}

TEST(QuarnCapsuleButton, SizedByItsTextAndFontAtTheGivenHeight)
{
    test::registerKitFonts();
    // Returns the whole size hint, not just the width, of a temporary button whose height is fixed
    // at 24.
    auto width = [](const QString& title, const QFont& font) {
        return QuarnCapsuleButton(title, font, Color::textPrimary(), Color::appPlaceholder(), 24).sizeHint();
    };
    // With no text only the padding on both sides remains, which is the least width the later
    // checks build on.
    EXPECT_EQ(width(QString(), Font::regular(QuarnFontSize::b3)), QSize(2 * Metrics::defaultPadding, 24));
    const QSize small = width(QStringLiteral("Select All"), Font::regular(QuarnFontSize::b3));
    const QSize large = width(QStringLiteral("Select All"), Font::medium(QuarnFontSize::b1));
    EXPECT_GT(small.width(), 2 * Metrics::defaultPadding);
    // The larger font widens the button but must not raise it above the given height, as the next
    // check shows.
    EXPECT_GT(large.width(), small.width());
    EXPECT_EQ(large.height(), 24);
}

// Each style enabled above and disabled below, in both schemes.
class DisabledButtonLook : public test::SchemeTest {};

// Disabled, the platform draws the whole button at half opacity over what lies
// beneath: every pixel halfway between the enabled button's and the window's.
TEST_P(DisabledButtonLook, IsTheEnabledButtonDimmed)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->setSpacing(12); // room for each button's shadow
    std::vector<std::pair<QuarnButton*, QuarnButton*>> pairs;
    for (const QuarnButtonStyle style :
         {QuarnButtonStyle::primary, QuarnButtonStyle::secondary, QuarnButtonStyle::destructive, QuarnButtonStyle::plain}) {
        // Each call appends to the column, so the order of the calls puts the enabled button
        // directly above its disabled twin.
        auto make = [&] {
            auto* button = new QuarnButton(QStringLiteral("Confirm"), systemSymbol(QStringLiteral("checkmark.circle")),
                                           std::nullopt, std::nullopt, style);
            column->addWidget(button);
            return button;
        };
        QuarnButton* enabled = make();
        QuarnButton* disabled = make();
        disabled->setEnabled(false);
        pairs.emplace_back(enabled, disabled);
    }
    // Eight buttons of 36 and seven gaps of 12 take 372 of the 420 in height, which leaves 48 for
    // the margins. Adding a style means enlarging the window too.
    showWindow(window, {240, 420});
    // Both twins are read from one picture of the whole window, so the backdrop is already blended
    // in. The buttons are direct children, so their geometry gives positions in that picture.
    const QImage shot = test::snapshot(window);
    keepScreenshot(shot, "QuarnButton-disabled");
    const QColor backdrop = window.palette().color(QPalette::Window);

    for (const auto& [enabled, disabled] : pairs) {
        SCOPED_TRACE(static_cast<int>(enabled->style()));
        // Pixels are compared at the same offset in both buttons, which has a meaning only if the
        // sizes agree.
        ASSERT_EQ(enabled->size(), disabled->size());
        int differing = 0;
        for (int y = 0; y < enabled->height(); ++y)
            for (int x = 0; x < enabled->width(); ++x) {
                const QColor lit = shot.pixelColor(enabled->geometry().topLeft() + QPoint(x, y));
                const QColor dimmed = shot.pixelColor(disabled->geometry().topLeft() + QPoint(x, y));
                // A red of 30 over a backdrop red of 240, for example, gives (30 + 240) / 2 = 135.
                const QColor halfway((lit.red() + backdrop.red()) / 2, (lit.green() + backdrop.green()) / 2,
                                     (lit.blue() + backdrop.blue()) / 2);
                // The shadow, dimmed too, lies under the button and shifts it a little.
                ASSERT_TRUE(test::sameColor(dimmed, halfway, 12))
                    << x << "," << y << ": " << dimmed.name().toStdString() << " for " << lit.name().toStdString();
                // A button that painted nothing would match the backdrop everywhere and pass the
                // halfway check. Counting the pixels that visibly changed rules that out.
                differing += test::sameColor(lit, dimmed, 12) ? 0 : 1;
            }
        EXPECT_GT(differing, 0) << "the disabled button looks different";
        const QColor title = colors(enabled->style()).foreground.resolved();
        // The tolerance is wide because thin, smoothed strokes may hold few pixels of the pure
        // text colour.
        EXPECT_TRUE(test::containsColor(shot, title, enabled->geometry(), 40));
    }
}

INSTANTIATE_TEST_SUITE_P(Schemes, DisabledButtonLook, ::testing::Values(test::Scheme::light, test::Scheme::dark),
                         test::schemeName);

} // namespace
} // namespace quarn::kit
