/*
 * A search bar is driven by key presses, clicks and its text binding, and the tests follow the
 * text both ways: typing must reach the binding, and setting the binding must reach the field.
 * Whether the text is empty decides both the typeface and the visibility of the clear button.
 * Submitting is separate from the text and happens on Return, not on clearing.
 */
#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/QuarnSearchBar.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// A search bar with its search icon in a window 400 × 200.
struct SearchBarWindow {
    explicit SearchBarWindow(std::function<void()> onSubmit = {}, bool showSearchIcon = true)
    {
        test::registerKitFonts();
        auto* layout = new QVBoxLayout(&window);
        // The bar gets the binding declared below, so text.value() and the field can be checked
        // against each other. An empty onSubmit means that there is no submit action.
        bar = new QuarnSearchBar(QStringLiteral("Search Time Zone"), text, showSearchIcon, std::move(onSubmit));
        layout->addWidget(bar);
        layout->addStretch();
        test::showWindow(window, {400, 200});
    }

    bool typedInRegularFace() const
    {
        return bar->field()->font().styleName() == Font::regular(QuarnFontSize::b2).styleName();
    }

    // Declared before the window, so it is still there while the window destroys the bar that uses
    // it.
    Binding<QString> text;
    QWidget window;
    QuarnSearchBar* bar = nullptr;
};

TEST(QuarnSearchBar, FirstCharacterSwitchesFaceAndShowsTheClearButton)
{
    SearchBarWindow search;
    EXPECT_EQ(search.bar->field()->placeholderText(), QStringLiteral("Search Time Zone"));
    EXPECT_FALSE(search.typedInRegularFace());
    EXPECT_FALSE(search.bar->clearButton()->isVisible());

    // keyClicks() delivers the events straight to the field, so no focus is needed here.
    QTest::keyClicks(search.bar->field(), QStringLiteral("U"));
    EXPECT_EQ(search.text.value(), QStringLiteral("U"));
    EXPECT_TRUE(search.typedInRegularFace());
    EXPECT_TRUE(search.bar->clearButton()->isVisible());

    QTest::keyClick(search.bar->field(), Qt::Key_Backspace);
    // A null QString equals an empty one, so this checks only that no text is left.
    EXPECT_EQ(search.text.value(), QString());
    EXPECT_FALSE(search.typedInRegularFace());
    EXPECT_FALSE(search.bar->clearButton()->isVisible());
}

TEST(QuarnSearchBar, BlanksCountAsText)
{
    SearchBarWindow search;
    // Two blanks are set from outside, which tests the way from binding to field and shows that
    // the text isn't trimmed before the emptiness check.
    search.text.set(QStringLiteral("  "));
    EXPECT_EQ(search.bar->field()->text(), QStringLiteral("  "));
    EXPECT_TRUE(search.bar->clearButton()->isVisible());
    EXPECT_TRUE(search.typedInRegularFace());
}

TEST(QuarnSearchBar, ClearEmptiesWithoutSubmittingAndReturnSubmits)
{
    int submits = 0;
    SearchBarWindow search([&submits] { ++submits; });
    QTest::keyClicks(search.bar->field(), QStringLiteral("Europe"));
    test::clickCentre(search.bar->clearButton());
    EXPECT_EQ(search.text.value(), QString());
    EXPECT_EQ(search.bar->field()->text(), QString());
    EXPECT_FALSE(search.bar->clearButton()->isVisible());
    EXPECT_EQ(submits, 0);

    QTest::keyClick(search.bar->field(), Qt::Key_Return);
    // The field was cleared just before, so Return submits an empty text too.
    EXPECT_EQ(submits, 1);
}

TEST(QuarnSearchBar, ReturnWithoutSubmitActionDoesNothing)
{
    SearchBarWindow search;
    // Needed because Return is sent to the window further down, and the window passes keys on to
    // the widget with the focus.
    search.bar->field()->setFocus();
    QTest::keyClicks(search.bar->field(), QStringLiteral("Asia"));
    QSignalSpy submitted(search.bar->field(), &QLineEdit::returnPressed);
    // Both spies start after the typing, so they count only what Return causes.
    QSignalSpy changes(&search.text, &BindingNotifier::changed);
    QTest::keyClick(search.window.windowHandle(), Qt::Key_Return);
    ASSERT_EQ(submitted.count(), 1) << "Return reached the field";
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(search.text.value(), QStringLiteral("Asia"));
    EXPECT_TRUE(search.bar->field()->hasFocus());
    EXPECT_TRUE(search.bar->clearButton()->isVisible());
}

TEST(QuarnSearchBar, FixedHeightFullWidthAndFieldAfterThePaddingWithoutIcon)
{
    SearchBarWindow search({}, false);
    EXPECT_EQ(search.bar->searchIcon(), nullptr);
    EXPECT_EQ(search.bar->height(), 36);
    const QMargins margins = search.window.layout()->contentsMargins();
    // The window's layout keeps its default margins here, so they are subtracted: margins of 9 on
    // each side would leave 382 for the bar.
    EXPECT_EQ(search.bar->width(), 400 - margins.left() - margins.right());
    EXPECT_EQ(search.bar->field()->x(), Metrics::defaultPadding);

    SearchBarWindow withIcon;
    ASSERT_NE(withIcon.bar->searchIcon(), nullptr);
    EXPECT_EQ(withIcon.bar->searchIcon()->QWidget::size(), QSize(24, 24));
    EXPECT_GT(withIcon.bar->field()->x(), withIcon.bar->searchIcon()->geometry().right());
}

} // namespace
} // namespace quarn::kit
