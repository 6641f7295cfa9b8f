/*
 * Radio buttons and groups of them are clicked in a shown window, then checked by their state,
 * their binding and their pixels. A button only runs its action and leaves its state alone; the
 * group turns a click into a new value of the binding, and a change of the binding, from a click
 * or from outside, decides which button appears selected. GroupWindow builds this arrangement for
 * the group tests, and shownSelection() reads the result back as one flag per button. The
 * screenshot test repeats the check on rendered pixels in both colour schemes.
 */
#include "designkit/Controls/QuarnRadioButtonGroup.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/QuarnAsset.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// The first three are the options offered by GroupWindow, in this order. The last is a valid value
// that has no button.
enum class Hash { md5, sha1, sha256, none };

QString hashTitle(const Hash& hash)
{
    switch (hash) {
    case Hash::md5: return QStringLiteral("MD5");
    case Hash::sha1: return QStringLiteral("SHA-1");
    case Hash::sha256: return QStringLiteral("SHA-256");
    case Hash::none: return QStringLiteral("None");
    }
    // Reached only by a value outside the enumerators; leaving out a default case lets the
    // compiler warn when a new one isn't handled.
    return {};
}

using HashGroup = QuarnRadioButtonGroup<Hash>;

// A group of the three hashes in a shown window.
struct GroupWindow {
    GroupWindow(Hash initial, QuarnRadioGroupDirection direction)
        : selected(initial)
    {
        auto* layout = new QVBoxLayout(&window);
        // The group works on the binding itself, so tests can read a choice from it and also set
        // one. The 10 is the gap between neighbouring buttons.
        group = new HashGroup({Hash::md5, Hash::sha1, Hash::sha256}, selected, direction, 10, hashTitle);
        layout->addWidget(group);
        layout->addStretch();
        test::showWindow(window, {420, 200});
    }

    std::vector<bool> shownSelection() const
    {
        std::vector<bool> shown;
        for (const QuarnRadioButton* button : group->buttons())
            shown.push_back(button->isSelected());
        return shown;
    }

    // Declared before the window and so destroyed after it: the group, a child of the window, is
    // gone before the binding it was given.
    Binding<Hash> selected;
    QWidget window;
    HashGroup* group = nullptr;
};

TEST(QuarnRadioButton, AClickAnywhereOnTheRowRunsTheActionAndLeavesTheStateToTheOwner)
{
    int clicks = 0;
    QWidget window;
    auto* button = new QuarnRadioButton(QStringLiteral("Log Text Files"), false, [&clicks] { ++clicks; });
    (new QVBoxLayout(&window))->addWidget(button);
    test::showWindow(window);
    test::clickAt(button, button->image()->geometry().center());
    test::clickAt(button, button->titleLabel()->geometry().center());
    // The midpoint between the picture's right edge and the title's left edge belongs to neither
    // label. With edges at 23 and 32 the click lands at x = 27.
    test::clickAt(button, {(button->image()->geometry().right() + button->titleLabel()->geometry().left()) / 2,
                           button->height() / 2});
    EXPECT_EQ(clicks, 3);
    // The action merely counts, and nobody else sets the state, so three clicks leave the button
    // unselected.
    EXPECT_FALSE(button->isSelected());
}

TEST(QuarnRadioButton, NoActionMakesTheClickDoNothing)
{
    QWidget window;
    auto* button = new QuarnRadioButton(QStringLiteral("Log Text Files"), false, {});
    (new QVBoxLayout(&window))->addWidget(button);
    test::showWindow(window);
    const QImage before = test::snapshot(window);
    // Proves that the click arrived; without it the test would also pass if the click had missed
    // the button.
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    test::clickCentre(button);
    ASSERT_EQ(clicks.count(), 1) << "the click reached the button";
    EXPECT_FALSE(button->isSelected());
    EXPECT_EQ(test::snapshot(window), before) << "nothing changed on screen";
}

TEST(QuarnRadioButton, OnlyThePicturesTintFollowsTheScheme)
{
    QuarnRadioButton button(QStringLiteral("Log Text Files"), true, {});
    const auto shown = [&button] {
        // A missing tint becomes an invalid colour, which makes the comparison fail instead of
        // reading an empty optional.
        return std::pair(button.image()->tint().value_or(Color(QColor())).resolved(),
                         button.titleLabel()->palette().color(QPalette::WindowText));
    };
    test::ApplicationPalette light(test::lightPalette());
    EXPECT_EQ(shown(), std::pair(Color::appGray().light(), Color::textPrimary().light()));
    // The same button is kept while the palette changes under it, so the second check shows that
    // it follows a change and doesn't just start out right.
    test::ApplicationPalette dark(test::darkPalette());
    EXPECT_EQ(shown(), std::pair(SystemColor::orange().dark(), Color::textPrimary().dark()));
}

TEST(QuarnRadioButtonGroup, AClickChoosesThatOptionAndShowsItAlone)
{
    GroupWindow view(Hash::md5, QuarnRadioGroupDirection::vertical);
    EXPECT_EQ(view.shownSelection(), (std::vector<bool>{true, false, false}));
    test::clickCentre(view.group->buttons()[2]);
    EXPECT_EQ(view.selected.value(), Hash::sha256);
    EXPECT_EQ(view.shownSelection(), (std::vector<bool>{false, false, true}));
    // The opposite direction: a value set on the binding by other code must move the selection
    // too.
    view.selected.set(Hash::sha1);
    EXPECT_EQ(view.shownSelection(), (std::vector<bool>{false, true, false}));
}

TEST(QuarnRadioButtonGroup, ClickingTheChosenOptionKeepsIt)
{
    GroupWindow view(Hash::sha1, QuarnRadioGroupDirection::vertical);
    QSignalSpy changes(&view.selected, &BindingNotifier::changed);
    test::clickCentre(view.group->buttons()[1]);
    // The spy was attached after the group was built, so it would count only a change caused by
    // the click. Choosing the current value again must not announce one.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(view.selected.value(), Hash::sha1);
    EXPECT_EQ(view.shownSelection(), (std::vector<bool>{false, true, false}));
}

TEST(QuarnRadioButtonGroup, AValueOfNoOptionShowsNoneSelectedUntilTheFirstClick)
{
    GroupWindow view(Hash::none, QuarnRadioGroupDirection::horizontal);
    EXPECT_EQ(view.shownSelection(), (std::vector<bool>{false, false, false}));
    test::clickCentre(view.group->buttons()[0]);
    EXPECT_EQ(view.selected.value(), Hash::md5);
    EXPECT_EQ(view.shownSelection(), (std::vector<bool>{true, false, false}));
}

TEST(QuarnRadioButtonGroup, ColumnAlignsLeadingEdgesAndRowCentresVertically)
{
    GroupWindow column(Hash::md5, QuarnRadioGroupDirection::vertical);
    GroupWindow row(Hash::md5, QuarnRadioGroupDirection::horizontal);
    const auto& down = column.group->buttons();
    const auto& across = row.group->buttons();
    for (std::size_t index = 1; index < 3; ++index) {
        EXPECT_EQ(down[index]->x(), down[0]->x());
        // QRect::bottom() is the last row inside the rectangle, so 1 leads to the first row below
        // it and 10 is the gap. A button at y = 0 with height 24 has its bottom at 23, and the
        // next one starts at 34. right() works the same way in the row.
        EXPECT_EQ(down[index]->y(), down[index - 1]->geometry().bottom() + 1 + 10);
        EXPECT_EQ(across[index]->geometry().center().y(), across[0]->geometry().center().y());
        EXPECT_EQ(across[index]->x(), across[index - 1]->geometry().right() + 1 + 10);
    }
    // Buttons of equal width would have equal left edges even if they were centred, so the
    // alignment check needs widths that differ.
    EXPECT_NE(down[1]->width(), down[2]->width()) << "titles of different lengths";
}

class RadioGroupScreenshot : public test::SchemeTest {};

// The group as a person sees it: one ring holds a dot in the scheme's tint,
// the others are empty, and the dot moves with a click.
TEST_P(RadioGroupScreenshot, ShowsTheChosenOptionWithADot)
{
    GroupWindow view(Hash::sha1, QuarnRadioGroupDirection::vertical);
    const QColor tint = GetParam() == test::Scheme::dark ? SystemColor::orange().dark() : Color::appGray().light();
    const QColor background = view.window.palette().color(QPalette::Window);
    // Takes a fresh snapshot on each call, so it can be used again after a click, and returns it
    // for keeping.
    const auto expectShown = [&](const std::vector<bool>& selection) {
        const QImage shot = test::snapshot(view.window);
        const auto& buttons = view.group->buttons();
        for (std::size_t index = 0; index < buttons.size(); ++index) {
            // The cast from index to option holds because the enumerators start at 0 and stand in
            // the same order as the group's buttons.
            SCOPED_TRACE(hashTitle(static_cast<Hash>(index)).toStdString());
            // The picture's own position is relative to its parent; mapTo() turns it into window
            // coordinates, which are those of the snapshot.
            const QRect picture(buttons[index]->image()->mapTo(&view.window, QPoint()), buttons[index]->image()->size());
            EXPECT_EQ(picture.size(), QSize(24, 24));
            test::expectRadioPicture(shot, picture, selection[index], tint, background);
            const QRect title(buttons[index]->titleLabel()->mapTo(&view.window, QPoint()),
                              buttons[index]->titleLabel()->size());
            EXPECT_TRUE(test::containsColor(shot, Color::textPrimary().resolved(), title, 40));
        }
        return shot;
    };
    EXPECT_EQ(view.group->buttons()[0]->titleLabel()->text(), QStringLiteral("MD5"));
    keepScreenshot(expectShown({false, true, false}), "QuarnRadioButtonGroup");
    test::clickCentre(view.group->buttons()[2]);
    expectShown({false, false, true});
}

INSTANTIATE_TEST_SUITE_P(Schemes, RadioGroupScreenshot, ::testing::Values(test::Scheme::light, test::Scheme::dark),
                         test::schemeName);

} // namespace
} // namespace quarn::kit
