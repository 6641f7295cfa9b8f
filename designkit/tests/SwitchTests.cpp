/*
 * Checks a labelled switch through its value, its knob's geometry and its drawn pixels. The window
 * fixture ties the control to a binding, which the tests change by clicking or by setting it
 * directly. A change of value starts a slide of the knob, so a test that wants the resting state
 * has to call finishSlide first.
 */
#include "designkit/Controls/QuarnSwitchWithTint.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/KitTestSupport.h"

#include <QLabel>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// A switch alone in a shown window.
struct SwitchWindow {
    explicit SwitchWindow(bool initial, QuarnSwitchWithTint style = QuarnSwitchWithTint())
        : isOn(initial)
    {
        auto* layout = new QVBoxLayout(&window);
        control = new QuarnSwitch(QStringLiteral("Hash files"), isOn, std::move(style));
        layout->addWidget(control);
        test::showWindow(window);
    }

    // Ends the knob's slide at once, as if its time had passed.
    void finishSlide()
    {
        QVariantAnimation* slide = control->graphic()->slide();
        // Jumping to the full duration gives the knob its end position without waiting for the
        // event loop.
        slide->setCurrentTime(slide->duration());
    }

    // The switch alone, over nothing.
    QImage graphicPixels()
    {
        QImage pixels(control->graphic()->size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, and the alpha checks need a clear start.
        pixels.fill(Qt::transparent);
        // Leaving out DrawWindowBackground keeps the window's colour from the image, so a
        // half-transparent track keeps its own alpha.
        control->graphic()->render(&pixels, QPoint(), QRegion(), QWidget::DrawChildren);
        return pixels;
    }

    // Declared before window, so it outlives the control that window owns.
    Binding<bool> isOn;
    QWidget window;
    QuarnSwitch* control = nullptr;
};

// The name becomes part of the test's name, so it must be unique and made of letters and digits.
// The target is a plain function pointer, so the lambdas given for it cannot capture.
struct ClickPlace {
    const char* name;
    QWidget* (*target)(const QuarnSwitch&);
};

class SwitchClicks : public ::testing::TestWithParam<ClickPlace> {};

TEST_P(SwitchClicks, OneClickFlipsTheValueOnce)
{
    SwitchWindow view(false);
    // Counts changes as well as reading the value: a click that flipped it three times would end
    // on true too.
    QSignalSpy changes(&view.isOn, &BindingNotifier::changed);
    test::clickCentre(GetParam().target(*view.control));
    EXPECT_TRUE(view.isOn.value());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(view.control->graphic()->accessibleName(), QStringLiteral("On"));
    test::clickCentre(GetParam().target(*view.control));
    EXPECT_FALSE(view.isOn.value());
    EXPECT_EQ(view.control->graphic()->accessibleName(), QStringLiteral("Off"));
}

INSTANTIATE_TEST_SUITE_P(
    LabelOrSwitch, SwitchClicks,
    ::testing::Values(ClickPlace{"Label", [](const QuarnSwitch& s) -> QWidget* { return s.label(); }},
                      ClickPlace{"Switch", [](const QuarnSwitch& s) -> QWidget* { return s.graphic(); }}),
    [](const ::testing::TestParamInfo<ClickPlace>& info) { return std::string(info.param.name); });

TEST(QuarnSwitch, KnobSitsTwoPointsInsideTheTrackAtEitherEnd)
{
    SwitchWindow view(false);
    // Off, the knob covers x from 2 to 34. On, it covers 22 to 54, a travel of 20.
    EXPECT_EQ(view.control->graphic()->knobRect(), QRectF(2, 2, 32, 20));
    view.isOn.set(true);
    view.finishSlide();
    EXPECT_EQ(view.control->graphic()->knobRect(), QRectF(22, 2, 32, 20));
}

TEST(QuarnSwitch, KnobSlidesWhenTheOwnerChangesTheValue)
{
    SwitchWindow view(true);
    view.isOn.set(false);
    QVariantAnimation* slide = view.control->graphic()->slide();
    EXPECT_EQ(slide->state(), QAbstractAnimation::Running);
    EXPECT_EQ(slide->duration(), 180);
    // Half of the 180 ms. Only the bounds are checked, so the test holds for easing curves that
    // are not linear.
    slide->setCurrentTime(90);
    const double halfway = view.control->graphic()->knobRect().left();
    EXPECT_GT(halfway, 2);
    EXPECT_LT(halfway, 22);
    view.finishSlide();
    EXPECT_EQ(view.control->graphic()->knobRect().left(), 2);
}

TEST(QuarnSwitch, TrackTakesTheTintWhileOnAndGrayWhileOff)
{
    const QColor translucent(0x20, 0xa0, 0x40, 0x80);
    SwitchWindow view(true, QuarnSwitchWithTint(Color(translucent)));
    // Left of the knob, inside the track's rounded end.
    const QRect trackEnd(8, 10, 3, 4);
    const QImage on = view.graphicPixels();
    EXPECT_EQ(on.pixelColor(trackEnd.center()).alpha(), 0x80);
    EXPECT_TRUE(test::containsColor(on, translucent, trackEnd, 12));

    view.isOn.set(false);
    view.finishSlide();
    const QImage off = view.graphicPixels();
    // Off, the knob ends at x 34, so this patch from x 46 is bare track. On, the knob would cover
    // it.
    const QRect freedEnd(46, 10, 3, 4);
    EXPECT_FALSE(test::containsColor(off, translucent, freedEnd, 12));
    EXPECT_NEAR(off.pixelColor(freedEnd.center()).alphaF(), 0.3, 0.02);
}

TEST(QuarnSwitch, WithoutATintTheTrackTakesThePalettesAccent)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Highlight, QColor(0xd0, 0x30, 0xa0));
    // Declared before the view, so it is in place when the switch is built and is destroyed after
    // it.
    test::ApplicationPalette accent(palette);
    SwitchWindow view(true);
    EXPECT_TRUE(test::containsColor(view.graphicPixels(), QColor(0xd0, 0x30, 0xa0), QRect(8, 10, 3, 4)));
}

} // namespace
} // namespace quarn::kit
