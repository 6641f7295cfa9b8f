/*
 * Checks two short-lived pieces of feedback, a toast and a button that flashes a success badge,
 * without waiting for real time. Two times are moved by hand and apart from each other: the
 * ManualClock behind the timers decides when the shown time is up, and step() places the animation
 * of a PresenceTransition. A test therefore has to move both, since a view whose time is up stays
 * visible until its leaving transition has ended. The toast is driven through a Binding<bool> that
 * it also sets back to false itself, the badge by clicks. The badge's look is checked on rendered
 * pixels in the light and the dark scheme.
 */
#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Feedback/PresenceTransition.h"
#include "designkit/Feedback/QuarnToast.h"
#include "designkit/Feedback/SuccessOverlayButton.h"
#include "designkit/Feedback/tests/ManualTimers.h"
#include "designkit/Theme/Colors.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

using namespace std::chrono_literals;

// Moves a transition's animation to `share` of its time (the end by default).
void step(PresenceTransition* transition, double share = 1)
{
    QVariantAnimation* animation = transition->animation();
    // The duration is read on each call, so a share fits whichever run is current: 0.5 of a 200 ms
    // animation lands on 100 ms. A share of 1 reaches the end, which finishes the animation.
    animation->setCurrentTime(static_cast<int>(share * animation->duration()));
}

// A host window with a toast laid over its bottom.
struct ToastFixture {
    explicit ToastFixture(double duration, std::optional<ToastAction> action = std::nullopt)
    {
        test::showWindow(host, {600, 400});
        // The message holds markup on purpose: only a text with tags can tell a label that shows
        // it literally from one that renders it.
        toast = quarnToast(&host, QStringLiteral("Copied <b>report</b>"), isPresented, duration, std::move(action),
                           clock.timers());
    }

    // The clock and the binding are declared before the host and so destroyed after it. Whatever
    // the host's children still hold of them stays valid until those children are gone.
    test::ManualClock clock;
    Binding<bool> isPresented{false};
    QWidget host;
    // Not deleted by the fixture. TimerDiesWithTheToast deletes it itself and does not use the
    // pointer afterwards.
    QuarnToast* toast = nullptr;
};

TEST(Toast, ShowsWhilePresentedAndHidesItselfWhenItsTimeIsUp)
{
    ToastFixture fixture(3);
    EXPECT_FALSE(fixture.toast->isVisible());
    fixture.isPresented.set(true);
    EXPECT_TRUE(fixture.toast->isVisible());
    step(fixture.toast->transition());
    EXPECT_EQ(fixture.toast->messageLabel()->text(), QStringLiteral("Copied <b>report</b>"));
    EXPECT_EQ(fixture.toast->messageLabel()->textFormat(), Qt::PlainText);

    // The fixture's 3 means seconds: 2999 ms leaves the toast presented, and one more millisecond
    // makes exactly 3000 and sets the binding to false.
    fixture.clock.advance(2999ms);
    EXPECT_TRUE(fixture.isPresented.value());
    fixture.clock.advance(1ms);
    EXPECT_FALSE(fixture.isPresented.value());
    EXPECT_TRUE(fixture.toast->isVisible()) << "the card leaves with its transition";
    step(fixture.toast->transition());
    EXPECT_FALSE(fixture.toast->isVisible());
}

// The card's place, and where the host shows its colour in a picture.
struct CardPicture {
    // The toast's geometry in the host. While the card slides, the tests expect its fill to be
    // drawn lower than this rectangle.
    QRect card;
    QImage host;

    bool showsCardAt(QPoint point) const
    {
        // Looks at one pixel with a tolerance of 2, so a card blended with the background by
        // fading does not count as shown.
        return test::containsColor(host, Color::appPrimary().resolved(), QRect(point, QSize(1, 1)), 2);
    }
    // A point of the card's fill above its text, `down` points lower.
    QPoint fill(int down = 0) const { return {card.center().x(), card.top() + 3 + down}; }
};

CardPicture picture(ToastFixture& fixture)
{
    return {fixture.toast->geometry(), test::snapshot(fixture.host)};
}

TEST(Toast, SlidesUpOnAppearanceAndDownFadingOnDismissal)
{
    ToastFixture fixture(3);
    fixture.isPresented.set(true);
    PresenceTransition* transition = fixture.toast->transition();
    // Pins the length of the run, which the shares used below would not notice.
    ASSERT_EQ(transition->animation()->duration(), QuarnToast::transitionDuration.count());
    step(transition, 0);
    const CardPicture start = picture(fixture);
    EXPECT_FALSE(start.showsCardAt(start.fill())) << "the card starts its own height lower";
    // The card is drawn one height lower at the start. A card 40 high is probed 3 below its top,
    // where nothing may show yet, and 43 below, where the fill must be.
    EXPECT_TRUE(start.showsCardAt(start.fill(start.card.height())));

    step(transition, 0.5);
    const CardPicture halfway = picture(fixture);
    EXPECT_FALSE(halfway.showsCardAt(halfway.fill()));
    // Halfway up, the same card is drawn 20 lower, so the probe at 23 meets its fill and the one
    // at 3 still misses. The narrow tolerance also shows that the card does not fade while it
    // appears.
    EXPECT_TRUE(halfway.showsCardAt(halfway.fill(halfway.card.height() / 2)));

    step(transition);
    const CardPicture shown = picture(fixture);
    EXPECT_TRUE(shown.showsCardAt(shown.fill()));

    fixture.isPresented.set(false);
    step(transition, 0.5);
    const CardPicture leaving = picture(fixture);
    EXPECT_FALSE(leaving.showsCardAt(leaving.fill())) << "faded and lower";
    // The same probe found the fill halfway through the appearance. Missing it here tells fading
    // from mere sliding.
    EXPECT_FALSE(leaving.showsCardAt(leaving.fill(leaving.card.height() / 2))) << "faded";
    EXPECT_GT(transition->presence(), 0);
    EXPECT_LT(transition->presence(), 1);
    step(transition);
    EXPECT_FALSE(fixture.toast->isVisible());
}

TEST(Toast, ComesBackFromWhereItsDismissalReached)
{
    ToastFixture fixture(3);
    fixture.isPresented.set(true);
    step(fixture.toast->transition());
    fixture.isPresented.set(false);
    step(fixture.toast->transition(), 0.5);
    // Kept to compare with the start of the next run: a dismissal that is turned round must go on
    // from this value and not jump to 0 or 1.
    const double reached = fixture.toast->transition()->presence();
    fixture.isPresented.set(true);
    // Places the new run at its very beginning, before it has moved anything.
    step(fixture.toast->transition(), 0);
    EXPECT_DOUBLE_EQ(fixture.toast->transition()->presence(), reached);
    step(fixture.toast->transition());
    EXPECT_TRUE(fixture.toast->isVisible());
    EXPECT_DOUBLE_EQ(fixture.toast->transition()->presence(), 1);
}

// A binding that is already true when the toast is made gives no change to animate, so the toast
// must start at full presence with its animation stopped. No manual clock is passed, as nothing
// here depends on time passing.
TEST(Toast, MadeShownIsThereAtOnce)
{
    Binding<bool> shown{true};
    QWidget host;
    test::showWindow(host, {600, 400});
    QuarnToast* toast = quarnToast(&host, QStringLiteral("Saved"), shown, 3);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_DOUBLE_EQ(toast->transition()->presence(), 1);
    EXPECT_EQ(toast->transition()->animation()->state(), QAbstractAnimation::Stopped);
}

TEST(Toast, SecondPresentationGetsItsFullTime)
{
    ToastFixture fixture(3);
    fixture.isPresented.set(true);
    fixture.clock.advance(1s);
    fixture.isPresented.set(false); // the caller hides it early
    fixture.clock.advance(1s);
    fixture.isPresented.set(true);

    // Counted from the first showing, the toast is hidden at 1 s, shown again at 2 s and looked at
    // here at 3.5 s. A timer left from the first showing would have ended it at 3 s; the second
    // one is due at 5 s.
    fixture.clock.advance(1500ms); // past the first presentation's deadline
    EXPECT_TRUE(fixture.isPresented.value());
    EXPECT_TRUE(fixture.toast->isVisible());
    fixture.clock.advance(1500ms);
    EXPECT_FALSE(fixture.isPresented.value());
}

TEST(Toast, NonPositiveDurationDismissesAtOnce)
{
    ToastFixture fixture(-1);
    fixture.isPresented.set(true);
    // Moves no time but lets a timer that is already due fire, so the test holds whether the
    // dismissal comes at once or through a timer.
    fixture.clock.advance(0ms);
    EXPECT_FALSE(fixture.isPresented.value());
}

TEST(Toast, TimerDiesWithTheToast)
{
    ToastFixture fixture(3);
    fixture.isPresented.set(true);
    delete fixture.toast;
    EXPECT_EQ(fixture.clock.liveTimers(), 0);
    fixture.clock.advance(5s);
    // The binding outlives the toast. Had a timer survived, 5 s would have been enough for it to
    // set this to false.
    EXPECT_TRUE(fixture.isPresented.value());
}

TEST(Toast, SitsAtTheBottomCentreOfItsHostOutsideItsLayout)
{
    ToastFixture fixture(3);
    auto* layout = new QVBoxLayout(&fixture.host);
    auto* content = new QLabel(QStringLiteral("content"));
    layout->addWidget(content);
    fixture.isPresented.set(true);
    fixture.host.resize(700, 500);
    // Lets the resize and the layout requests waiting in the event queue take effect before the
    // geometry is read.
    QCoreApplication::processEvents();

    const QRect card = fixture.toast->geometry();
    // QRect::bottom() is top + height - 1, so one is added to get the edge below the card.
    EXPECT_EQ(card.bottom() + 1, 500 - QuarnToast::bottomPadding);
    // Half of the new width of 700, with one pixel allowed for rounding.
    EXPECT_LE(std::abs(card.center().x() - 350), 1);
    EXPECT_LE(card.height(), QuarnToast::maximumHeight - QuarnToast::bottomPadding);
    EXPECT_EQ(layout->count(), 1) << "the toast takes no place in the host's layout";
}

TEST(Toast, ActionRunsPerTapAndLeavesTheToastShown)
{
    int taps = 0;
    ToastFixture fixture(3, ToastAction{QStringLiteral("Undo"), [&] { ++taps; }});
    fixture.isPresented.set(true);
    // Lets pending layout work finish, since the clicks aim at the button's centre.
    QCoreApplication::processEvents();
    ASSERT_NE(fixture.toast->actionButton(), nullptr);
    test::clickCentre(fixture.toast->actionButton());
    test::clickCentre(fixture.toast->actionButton());
    EXPECT_EQ(taps, 2);
    EXPECT_TRUE(fixture.isPresented.value());
}

TEST(Toast, PreviewKeepsBothToastsShown)
{
    ToastPreview preview;
    test::showWindow(preview);
    const QList<QuarnToast*> toasts = preview.findChildren<QuarnToast*>();
    ASSERT_EQ(toasts.size(), 2);
    // The list follows the order of the children, so the index tells the toast with an action from
    // the one without.
    EXPECT_NE(toasts[0]->actionButton(), nullptr);
    EXPECT_EQ(toasts[1]->actionButton(), nullptr);
    for (QuarnToast* toast : toasts)
        EXPECT_TRUE(toast->isVisible());
}

struct BadgeFixture {
    BadgeFixture()
        : button(new SuccessOverlayButton(QStringLiteral("Copied"), systemSymbol(QStringLiteral("checkmark.circle")),
                                          new QWidget, [this] {
                                              // Runs at the moment of the tap, long after the
                                              // constructor has set button. What it records tells
                                              // whether the badge was already showing when the
                                              // action ran.
                                              badgeShownWhenTapped.push_back(button->isSuccessVisible());
                                          },
                                          clock.timers()))
    {
        button->setFixedSize(200, 120);
        test::showWindow(*button);
    }
    // The button goes first, while the clock and the vector its action writes to still exist.
    ~BadgeFixture() { delete button; }

    // Members are initialised in this order, so the clock is ready when the button's initialiser
    // asks for its timers.
    test::ManualClock clock;
    std::vector<bool> badgeShownWhenTapped;
    SuccessOverlayButton* button;
};

TEST(SuccessOverlayButton, TapShowsTheBadgeBeforeTheActionForItsTime)
{
    BadgeFixture fixture;
    test::clickAt(fixture.button, {3, 3}); // a transparent corner of the content
    step(fixture.button->transition());
    EXPECT_EQ(fixture.badgeShownWhenTapped, std::vector<bool>{true});
    EXPECT_TRUE(fixture.button->badge()->isVisible());
    EXPECT_EQ(fixture.button->badge()->geometry().center(), fixture.button->rect().center());
    fixture.clock.advance(799ms);
    EXPECT_TRUE(fixture.button->isSuccessVisible());
    // 799 ms and this one make the 800 ms for which the success state lasts.
    fixture.clock.advance(1ms);
    EXPECT_FALSE(fixture.button->isSuccessVisible());
    EXPECT_TRUE(fixture.button->badge()->isVisible()) << "the badge leaves with its spring";
    step(fixture.button->transition());
    EXPECT_FALSE(fixture.button->badge()->isVisible());
}

TEST(SuccessOverlayButton, BadgeFadesInOnAQuickSpring)
{
    BadgeFixture fixture;
    test::clickCentre(fixture.button);
    PresenceTransition* transition = fixture.button->transition();
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(fixture.button->badge()->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    step(transition, 0);
    EXPECT_DOUBLE_EQ(fade->opacity(), 0);

    // A spring of 0.15 s damped to 0.7 covers half its way in about 30 ms and
    // overshoots before it settles, within a quarter of a second.
    const int duration = transition->animation()->duration();
    EXPECT_GT(duration, 150);
    EXPECT_LT(duration, 260);
    // Times in milliseconds, not shares, because the duration is only known within bounds. For a
    // spring with a period of 0.15 s and a damping of 0.7, the presence is about 0.42 at 30 ms and
    // about 1.03 at 90 ms.
    transition->animation()->setCurrentTime(30);
    EXPECT_GT(transition->presence(), 0.3);
    EXPECT_LT(transition->presence(), 0.7);
    transition->animation()->setCurrentTime(90);
    EXPECT_GT(transition->presence(), 1) << "an underdamped spring overshoots";
    // The effect limits its opacity to the range 0 to 1, so the overshoot does not reach it.
    EXPECT_DOUBLE_EQ(fade->opacity(), 1);
    step(transition);
    // The last value is exactly 1, with nothing left over from the swing.
    EXPECT_DOUBLE_EQ(transition->presence(), 1);
}

TEST(SuccessOverlayButton, RapidTapsKeepTheFirstDeadline)
{
    BadgeFixture fixture;
    test::clickCentre(fixture.button);
    fixture.clock.advance(500ms);
    test::clickCentre(fixture.button);
    EXPECT_EQ(fixture.badgeShownWhenTapped.size(), 2u);
    // This makes 800 ms since the first tap. Had the second tap restarted the time, the badge
    // would stay until 1300 ms.
    fixture.clock.advance(300ms);
    EXPECT_FALSE(fixture.button->isSuccessVisible());

    test::clickCentre(fixture.button); // the next tap shows it again, with a fresh time
    fixture.clock.advance(799ms);
    EXPECT_TRUE(fixture.button->isSuccessVisible());
}

TEST(SuccessOverlayButton, TimerDiesWithTheButton)
{
    test::ManualClock clock;
    auto* button = new SuccessOverlayButton(QStringLiteral("Done"), systemSymbol(QStringLiteral("checkmark.circle")),
                                            new QWidget, {}, clock.timers());
    test::showWindow(*button, {100, 60});
    test::clickCentre(button);
    delete button;
    EXPECT_EQ(clock.liveTimers(), 0);
    // Goes past the 800 ms of the badge, so a timer that outlived the button would fire here.
    clock.advance(1s);
}

class SuccessBadgeScreenshot : public test::SchemeTest {};

// The badge as it shows after a tap: its icon and its text stand out from its plate.
TEST_P(SuccessBadgeScreenshot, ShowsItsIconAndTextOnItsPlate)
{
    BadgeFixture fixture;
    test::clickCentre(fixture.button);
    step(fixture.button->transition());
    QWidget* badge = fixture.button->badge();
    ASSERT_TRUE(badge->isVisible());
    auto* text = badge->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("Copied"));
    auto* icon = badge->findChild<QuarnAsset*>();
    ASSERT_NE(icon, nullptr);

    const QImage shot = test::snapshot(*fixture.button);
    keepScreenshot(shot, "SuccessOverlayButton");
    const auto area = [&](const QWidget* part) {
        // Gives the part's rectangle in the button's coordinates, through whatever parents lie
        // between them.
        return QRect(part->mapTo(fixture.button, QPoint()), part->size());
    };
    const QColor plate = Color::appSecondary().resolved();
    EXPECT_TRUE(test::sameColor(shot.pixelColor(area(badge).topLeft() + QPoint(6, 6)), plate)) << "the plate";
    // The tolerance is wide because thin, smoothed strokes hold few pixels of the pure colour.
    EXPECT_TRUE(test::containsColor(shot, Color::textPrimary().resolved(), area(icon), 40)) << "the icon";
    EXPECT_TRUE(test::containsColor(shot, text->palette().color(QPalette::WindowText), area(text), 40)) << "the text";
    // Here the wide tolerance makes the check stricter: the two colours must differ by more than
    // it allows.
    EXPECT_FALSE(test::sameColor(text->palette().color(QPalette::WindowText), plate, 120)) << "text apart from plate";
}

INSTANTIATE_TEST_SUITE_P(Schemes, SuccessBadgeScreenshot, ::testing::Values(test::Scheme::light, test::Scheme::dark),
                         test::schemeName);

} // namespace
} // namespace quarn::kit
