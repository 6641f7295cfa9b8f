#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Feedback/QuarnToast.h"
#include "designkit/Feedback/SuccessOverlayButton.h"
#include "designkit/Feedback/tests/ManualTimers.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

using namespace std::chrono_literals;

// A host window with a toast laid over its bottom.
struct ToastFixture {
    explicit ToastFixture(double duration, std::optional<ToastAction> action = std::nullopt)
    {
        test::showWindow(host, {600, 400});
        toast = quarnToast(&host, QStringLiteral("Copied <b>report</b>"), isPresented, duration, std::move(action),
                           clock.timers());
    }

    test::ManualClock clock;
    Binding<bool> isPresented{false};
    QWidget host;
    QuarnToast* toast = nullptr;
};

TEST(Toast, ShowsWhilePresentedAndHidesItselfWhenItsTimeIsUp)
{
    ToastFixture fixture(3);
    EXPECT_FALSE(fixture.toast->isVisible());
    fixture.isPresented.set(true);
    EXPECT_TRUE(fixture.toast->isVisible());
    EXPECT_EQ(fixture.toast->messageLabel()->text(), QStringLiteral("Copied <b>report</b>"));
    EXPECT_EQ(fixture.toast->messageLabel()->textFormat(), Qt::PlainText);

    fixture.clock.advance(2999ms);
    EXPECT_TRUE(fixture.isPresented.value());
    fixture.clock.advance(1ms);
    EXPECT_FALSE(fixture.isPresented.value());
    EXPECT_FALSE(fixture.toast->isVisible());
}

TEST(Toast, SecondPresentationGetsItsFullTime)
{
    ToastFixture fixture(3);
    fixture.isPresented.set(true);
    fixture.clock.advance(1s);
    fixture.isPresented.set(false); // the caller hides it early
    fixture.clock.advance(1s);
    fixture.isPresented.set(true);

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
    QCoreApplication::processEvents();

    const QRect card = fixture.toast->geometry();
    EXPECT_EQ(card.bottom() + 1, 500 - QuarnToast::bottomPadding);
    EXPECT_LE(std::abs(card.center().x() - 350), 1);
    EXPECT_LE(card.height(), QuarnToast::maximumHeight - QuarnToast::bottomPadding);
    EXPECT_EQ(layout->count(), 1) << "the toast takes no place in the host's layout";
}

TEST(Toast, ActionRunsPerTapAndLeavesTheToastShown)
{
    int taps = 0;
    ToastFixture fixture(3, ToastAction{QStringLiteral("Undo"), [&] { ++taps; }});
    fixture.isPresented.set(true);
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
    EXPECT_NE(toasts[0]->actionButton(), nullptr);
    EXPECT_EQ(toasts[1]->actionButton(), nullptr);
    for (QuarnToast* toast : toasts)
        EXPECT_TRUE(toast->isVisible());
}

struct BadgeFixture {
    BadgeFixture()
        : button(new SuccessOverlayButton(QStringLiteral("Copied"), systemSymbol(QStringLiteral("checkmark.circle")),
                                          new QWidget, [this] {
                                              badgeShownWhenTapped.push_back(button->isSuccessVisible());
                                          },
                                          clock.timers()))
    {
        button->setFixedSize(200, 120);
        test::showWindow(*button);
    }
    ~BadgeFixture() { delete button; }

    test::ManualClock clock;
    std::vector<bool> badgeShownWhenTapped;
    SuccessOverlayButton* button;
};

TEST(SuccessOverlayButton, TapShowsTheBadgeBeforeTheActionForItsTime)
{
    BadgeFixture fixture;
    test::clickAt(fixture.button, {3, 3}); // a transparent corner of the content
    EXPECT_EQ(fixture.badgeShownWhenTapped, std::vector<bool>{true});
    EXPECT_TRUE(fixture.button->badge()->isVisible());
    EXPECT_EQ(fixture.button->badge()->geometry().center(), fixture.button->rect().center());
    fixture.clock.advance(799ms);
    EXPECT_TRUE(fixture.button->isSuccessVisible());
    fixture.clock.advance(1ms);
    EXPECT_FALSE(fixture.button->isSuccessVisible());
    EXPECT_FALSE(fixture.button->badge()->isVisible());
}

TEST(SuccessOverlayButton, RapidTapsKeepTheFirstDeadline)
{
    BadgeFixture fixture;
    test::clickCentre(fixture.button);
    fixture.clock.advance(500ms);
    test::clickCentre(fixture.button);
    EXPECT_EQ(fixture.badgeShownWhenTapped.size(), 2u);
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
    clock.advance(1s);
}

} // namespace
} // namespace quarn::kit
