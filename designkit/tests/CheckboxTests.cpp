/*
 * Checks that a checkbox and the Binding it is given stay in step both ways. Clicks and the space
 * key on a shown checkbox must change the bound value, and a change set on the binding must show
 * in the box. A last test swaps the application's palette and checks that only the box's colour
 * follows, not the value.
 */
#include "designkit/Controls/QuarnCheckbox.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

struct ClickPlace {
    const char* name;
    // A function rather than a fixed point, because the geometry it reads is settled only once the
    // window has been laid out.
    std::function<QPoint(const QuarnCheckbox&)> point; // in the checkbox
};

class CheckboxClicks : public ::testing::TestWithParam<ClickPlace> {};

TEST_P(CheckboxClicks, OneClickFlipsTheValueOnce)
{
    Binding<bool> checked(false);
    // The spy is attached before the checkbox is made, so a count of 1 after the first click also
    // shows that building and showing the row changed nothing.
    QSignalSpy changes(&checked, &BindingNotifier::changed);
    QWidget window;
    auto* checkbox = new QuarnCheckbox(QStringLiteral("Safari History"), checked);
    (new QVBoxLayout(&window))->addWidget(checkbox);
    test::showWindow(window);

    test::clickAt(checkbox, GetParam().point(*checkbox));
    EXPECT_TRUE(checked.value());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(checkbox->box()->isChecked());
    test::clickAt(checkbox, GetParam().point(*checkbox));
    EXPECT_FALSE(checked.value());
    EXPECT_EQ(changes.count(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    AnywhereOnTheRow, CheckboxClicks,
    ::testing::Values(
        ClickPlace{"Box", [](const QuarnCheckbox& c) { return c.box()->geometry().center(); }},
        ClickPlace{"Title", [](const QuarnCheckbox& c) { return c.titleLabel()->geometry().center(); }},
        ClickPlace{"GapBetween",
                   [](const QuarnCheckbox& c) {
                       // Halfway between the box's right edge and the title's left: with edges at
                       // 17 and 24, x is 41 / 2 = 20, which belongs to neither child.
                       return QPoint((c.box()->geometry().right() + c.titleLabel()->geometry().left()) / 2,
                                     c.height() / 2);
                   }}),
    [](const ::testing::TestParamInfo<ClickPlace>& info) { return std::string(info.param.name); });

TEST(QuarnCheckbox, EmptyTitleLeavesTheBoxAloneAndClickable)
{
    Binding<bool> checked(false);
    QWidget window;
    auto* checkbox = new QuarnCheckbox(QString(), checked);
    (new QVBoxLayout(&window))->addWidget(checkbox);
    test::showWindow(window);
    EXPECT_FALSE(checkbox->titleLabel()->isVisible());
    test::clickCentre(checkbox);
    EXPECT_TRUE(checked.value());
    // The key is sent straight to the checkbox and undoes the click before it, so the value
    // returns to false.
    QTest::keyClick(checkbox, Qt::Key_Space);
    EXPECT_FALSE(checked.value());
}

TEST(QuarnCheckbox, ShowsTheOwnersChangeAtOnce)
{
    Binding<bool> checked(false);
    QuarnCheckbox checkbox(QStringLiteral("Notes"), checked);
    // The box is checked right after this call with no event loop in between, so the update must
    // not be queued.
    checked.set(true);
    EXPECT_TRUE(checkbox.box()->isChecked());
}

TEST(QuarnCheckbox, BoxColourFollowsTheSchemeWithoutTouchingTheValue)
{
    test::ApplicationPalette light(test::lightPalette());
    Binding<bool> checked(true);
    QuarnCheckbox checkbox(QStringLiteral("Notes"), checked);
    EXPECT_EQ(checkbox.box()->palette().color(QPalette::Highlight), Color::appPrimary().light());
    {
        // This palette lasts until the end of the block. The light one must then be back in force,
        // and the existing box has to follow both changes.
        test::ApplicationPalette dark(test::darkPalette());
        EXPECT_EQ(checkbox.box()->palette().color(QPalette::Highlight), SystemColor::orange().dark());
    }
    EXPECT_EQ(checkbox.box()->palette().color(QPalette::Highlight), Color::appPrimary().light());
    EXPECT_TRUE(checked.value());
}

} // namespace
} // namespace quarn::kit
