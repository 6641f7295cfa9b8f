/*
 * Puts a segmented control in a shown window and checks its selection, its layout and the capsule
 * that marks the chosen segment. A binding holds the choice, and the tests change it from both
 * ends: a click travels through the control to the binding, while a set on the binding travels
 * back to the control. The two paths end in the same state but differ on the way, since a click
 * leaves a glide running and the owner's change does not.
 */
#include "designkit/Controls/QuarnSegmentedControl.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QLabel>
#include <QVariantAnimation>
#include <array>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

// Each enum value is also the position of its segment in the tests: csv 0, html 1, pdf 2.
// Reordering allCases would break that match.
struct ReportFormat {
    enum Kind { csv, html, pdf } kind;

    static std::array<ReportFormat, 3> allCases() { return {{{csv}, {html}, {pdf}}}; }
    QString title() const
    {
        // Indexed by kind, so the order must follow the enum. The wrapping test needs the third
        // title to take more lines than the first.
        static const std::array<QString, 3> titles{QStringLiteral("CSV"), QStringLiteral("HTML"),
                                                   QStringLiteral("A much longer title that has to wrap")};
        return titles[kind];
    }
    bool operator==(const ReportFormat&) const = default;
};

// With no members to compare, two values are always equal, so the one option always matches the
// selection.
struct OnlyChoice {
    static std::array<OnlyChoice, 1> allCases() { return {{{}}}; }
    QString title() const { return QStringLiteral("All"); }
    bool operator==(const OnlyChoice&) const = default;
};

template <class Option>
struct SegmentedWindow {
    explicit SegmentedWindow(Option initial)
        : selection(initial)
    {
        test::registerKitFonts();
        auto* layout = new QVBoxLayout(&window);
        control = new QuarnSegmentedControl<Option>(selection);
        layout->addWidget(control);
        layout->addStretch();
        test::showWindow(window, {420, 160});
    }

    SegmentedTrack& track() { return *control->track(); }
    // geometry() is relative to the segment's parent. The tests compare it directly with
    // capsuleRect, so both have to be in the track's coordinates.
    QRectF segmentRect(int index) { return QRectF(track().segments()[index]->geometry()); }
    bool isMedium(int index) { return track().segments()[index]->titleLabel()->font() == Font::medium(QuarnFontSize::b2); }

    // Declared before window, so it is destroyed after it. The control is a child of window and
    // goes first.
    Binding<Option> selection;
    QWidget window;
    QuarnSegmentedControl<Option>* control = nullptr;
};

TEST(QuarnSegmentedControl, AClickChoosesTheSegmentAndTheCapsuleGlidesThere)
{
    SegmentedWindow<ReportFormat> view({ReportFormat::csv});
    EXPECT_EQ(view.track().capsuleRect(), view.segmentRect(0));
    EXPECT_TRUE(view.isMedium(0));

    test::clickCentre(view.track().segments()[1]);
    EXPECT_EQ(view.selection.value(), ReportFormat{ReportFormat::html}) << "the owner sees the choice at once";
    EXPECT_TRUE(view.isMedium(1));
    EXPECT_FALSE(view.isMedium(0));
    QVariantAnimation* glide = view.track().glide();
    ASSERT_EQ(glide->state(), QAbstractAnimation::Running);
    // Sets the animation's clock by hand, so the test needs no waiting and no exact timing. A
    // quarter of the way in, the capsule must be strictly between the two segments.
    glide->setCurrentTime(glide->duration() / 4);
    const QRectF moving = view.track().capsuleRect();
    EXPECT_GT(moving.left(), view.segmentRect(0).left());
    EXPECT_LT(moving.left(), view.segmentRect(1).left());
    glide->setCurrentTime(glide->duration());
    EXPECT_EQ(view.track().capsuleRect(), view.segmentRect(1));
}

TEST(QuarnSegmentedControl, TheOwnersChangeMovesTheCapsuleAtOnce)
{
    SegmentedWindow<ReportFormat> view({ReportFormat::csv});
    view.selection.set({ReportFormat::pdf});
    EXPECT_NE(view.track().glide()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(view.track().capsuleRect(), view.segmentRect(2));
    EXPECT_TRUE(view.isMedium(2));
}

TEST(QuarnSegmentedControl, SegmentsShareTheWidthAndLongTitlesWrap)
{
    SegmentedWindow<ReportFormat> view({ReportFormat::csv});
    // Allows one pixel, as whole-pixel widths cannot always split the track evenly in three.
    EXPECT_NEAR(view.segmentRect(0).width(), view.segmentRect(2).width(), 1);
    EXPECT_TRUE(view.track().segments()[2]->titleLabel()->wordWrap());
    const auto linesHeight = [&view](int index) {
        const QLabel* title = view.track().segments()[index]->titleLabel();
        return title->heightForWidth(title->width());
    };
    EXPECT_GT(linesHeight(2), linesHeight(0));
    // The capsule covers the segment's padding, and the track pads it by 4.
    EXPECT_EQ(view.segmentRect(0).left(), 4);
}

TEST(QuarnSegmentedControl, ASingleOptionIsOneSegmentAlwaysSelected)
{
    SegmentedWindow<OnlyChoice> view({});
    // An assertion that ends the test, because the lines below index segment 0.
    ASSERT_EQ(view.track().segments().size(), 1);
    EXPECT_EQ(view.track().capsuleRect(), view.segmentRect(0));
    test::clickCentre(view.track().segments()[0]);
    EXPECT_EQ(view.track().capsuleRect(), view.segmentRect(0));
    const QImage pixels = view.track().grab().toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(test::containsColor(pixels, Color::onSurface().resolved(), view.segmentRect(0).toRect(), 4));
}

} // namespace
} // namespace quarn::kit
