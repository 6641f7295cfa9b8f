/*
 * Checks two progress views, the step bar and the fraction bar, against numbers worked out by hand
 * and against drawn pixels. fillWidth gives the step bar's fill as plain arithmetic; its labels,
 * dots and spacing are read from a shown bar. The label test draws each step number by itself and
 * looks for the same ink at the start of the real label, so it notices text cut off by a narrow
 * bar. The last test takes the fraction bar back and forth between a set fraction and none, where
 * a shimmer appears.
 */
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Feedback/ProgressViews.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>
#include <gtest/gtest.h>
#include <limits>

namespace quarn::kit {
namespace {

// The current step counts from 0 and may lie outside the list, below it as well as above.
struct FillCase {
    const char* name;
    int stepCount;
    int current;
    double expectedFill; // of a 400-point line
};

class StepFill : public ::testing::TestWithParam<FillCase> {};

TEST_P(StepFill, ReachesTheMiddleOfTheCurrentStepOrTheEnd)
{
    const FillCase& check = GetParam();
    QStringList steps;
    for (int step = 0; step < check.stepCount; ++step)
        steps << QStringLiteral("Step %1").arg(step);
    const QuarnProgressBar bar(steps, check.current);
    // Four steps on 400 points give shares of 100, so step 1 fills to (1 + 0.5) * 100 = 150. The
    // last step fills the whole line, 400 rather than 350. An index before the first gives 0, one
    // past the last gives 400, and a bar without steps stays at 0.
    EXPECT_DOUBLE_EQ(bar.fillWidth(400), check.expectedFill);
}

INSTANTIATE_TEST_SUITE_P(Cases, StepFill,
                         ::testing::Values(FillCase{"FirstOfFour", 4, 0, 50}, FillCase{"SecondOfFour", 4, 1, 150},
                                           FillCase{"LastOfFour", 4, 3, 400}, FillCase{"OnlyStep", 1, 0, 400},
                                           FillCase{"BeforeTheFirst", 4, -1, 0}, FillCase{"PastTheLast", 4, 9, 400},
                                           FillCase{"NoSteps", 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuarnProgressBar, LabelsAndDotsMarkTheReachedSteps)
{
    test::registerKitFonts();
    QuarnProgressBar bar({QStringLiteral("Case Information"), QStringLiteral("Verify"), QStringLiteral("<b>Done</b>"),
                          QStringLiteral("Report")},
                         1);
    test::showWindow(bar, {600, 120});
    const QList<QLabel*> labels = bar.labels();
    ASSERT_EQ(labels.size(), 4);
    EXPECT_EQ(labels[1]->text(), QStringLiteral("2. Verify"));
    EXPECT_EQ(labels[2]->text(), QStringLiteral("3. <b>Done</b>"));
    // Plain text, so that markup in a step's name appears as typed instead of being interpreted.
    EXPECT_EQ(labels[2]->textFormat(), Qt::PlainText);
    // Step 1 is the current one and bold; step 0, already passed, is regular.
    EXPECT_EQ(labels[1]->font(), Font::custom(QStringLiteral("Poppins-Bold"), 14));
    EXPECT_EQ(labels[0]->font(), Font::custom(QStringLiteral("Poppins-Regular"), 14));
    // The labels share the row equally.
    EXPECT_LE(std::abs(labels[0]->width() - labels[3]->width()), 1);

    // Dots sit at the middle of each equal share of the line.
    const QImage line = bar.line()->grab().toImage();
    const double share = bar.line()->width() / 4.0;
    const auto dotColour = [&](int step) { return line.pixelColor(static_cast<int>((step + 0.5) * share), 6); };
    EXPECT_EQ(dotColour(1).rgb(), Color::appPrimary().resolved().rgb());
    EXPECT_EQ(dotColour(3).rgb(), Color::appSecondary().resolved().rgb());
}

// Given three times the height it asks for, the bar keeps its labels 12 points
// above the line and 20 inside its padding; the extra height lies outside.
TEST(QuarnProgressBar, ExtraHeightStaysOutsideThePaddedSteps)
{
    test::registerKitFonts();
    QuarnProgressBar bar({QStringLiteral("Case Information"), QStringLiteral("Select Plugins")}, 0);
    const int preferred = bar.sizeHint().height();
    test::showWindow(bar, {600, preferred});
    QLabel* label = bar.labels()[0];
    // A widget's own geometry is relative to its parent, so label and line are both mapped into
    // the bar before they are compared.
    const auto placed = [&](const QWidget* part) { return QRect(part->mapTo(&bar, QPoint(0, 0)), part->size()); };
    const QRect labelAtPreferred = placed(label);
    const QRect lineAtPreferred = placed(bar.line());
    EXPECT_EQ(labelAtPreferred.top(), 20);
    EXPECT_EQ(lineAtPreferred.top() - labelAtPreferred.bottom() - 1, 12);

    bar.resize(600, 3 * preferred);
    // Lets pending layout work finish before the new positions are read.
    QCoreApplication::processEvents();
    const QRect labelRow = placed(label);
    const QRect line = placed(bar.line());
    EXPECT_EQ(labelRow.height(), labelAtPreferred.height()) << "the label row keeps its height";
    EXPECT_EQ(line.top() - labelRow.bottom() - 1, 12);
    // If the preferred height were 80, the bar would now be 240 high with the padded steps from 80
    // to 159, so the labels would start at 80 + 20 = 100.
    EXPECT_EQ(labelRow.top(), preferred + 20) << "the steps are centred, the extra height above and below them";
    EXPECT_EQ(3 * preferred - line.bottom() - 1, preferred + 20);
}

// The first and last columns of `area` in `image` that hold ink: pixels
// away from `background`. Nothing found gives an empty range.
std::pair<int, int> inkColumns(const QImage& image, const QRect& area, const QColor& background)
{
    // The two ends start crossed, each just outside the far side of the area. The first inked
    // pixel pulls both in; without one, first stays greater than last, which callers test for.
    int first = area.right() + 1;
    int last = area.left() - 1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (!test::sameColor(image.pixelColor(x, y), background, 40)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

struct NarrowCase {
    const char* name;
    int barWidth;
    bool namesFit; // else only their start shows
};

class StepLabelWidth : public ::testing::TestWithParam<std::tuple<NarrowCase, test::Scheme>> {};

// Each label, as drawn, lies within its share and begins with its number:
// compared pixel by pixel with the number alone drawn in the label's font and
// colour. A label too long for its share ends in an ellipsis and keeps its
// whole text as its tool tip.
TEST_P(StepLabelWidth, ShowsTheStartOfEveryLabelWithItsNumber)
{
    const auto& [check, scheme] = GetParam();
    test::registerKitFonts();
    // In place before the bar is built and destroyed after it, since locals go in reverse order.
    const test::ApplicationPalette palette(scheme == test::Scheme::dark ? test::darkPalette() : test::lightPalette());
    QuarnProgressBar bar({QStringLiteral("Case Information"), QStringLiteral("Select Plugins"),
                          QStringLiteral("Analyzing Artifacts")},
                         0);
    test::showWindow(bar, {check.barWidth, 120});
    const QImage shot = test::snapshot(bar);
    if (!check.namesFit)
        test::keepScreenshot(shot, "QuarnProgressBar-narrow", scheme);
    const QColor background = Color::appBackground().resolved();
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        QLabel* label = bar.labels()[step];
        const bool fits = QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->contentsRect().width();
        // Asserted, so that a change of font or padding cannot quietly turn the narrow case into
        // one where the names fit.
        ASSERT_EQ(fits, check.namesFit) << label->width();
        EXPECT_EQ(label->toolTip(), fits ? QString() : label->text());

        const QRect area(label->mapTo(&bar, QPoint(0, 0)), label->size());
        const auto [inkStart, inkEnd] = inkColumns(shot, area, background);
        ASSERT_LE(inkStart, inkEnd) << "the label shows nothing";
        // The outermost column on either side has to be blank: ink there would suggest a letter
        // running into the border.
        EXPECT_GT(inkStart, area.left()) << "cut at the start";
        EXPECT_LT(inkEnd, area.right()) << "cut at the end";

        // The number drawn alone where the label starts; the label may set
        // its text at a fraction of a pixel, so the closest of a few
        // fractional placings counts.
        const QString start = QStringLiteral("%1.").arg(step + 1);
        int differing = std::numeric_limits<int>::max();
        for (int eighths = 0; eighths < 8; ++eighths) {
            QImage alone(area.size(), QImage::Format_ARGB32);
            alone.fill(background);
            QPainter painter(&alone);
            painter.setFont(label->font());
            painter.setPen(label->palette().color(QPalette::WindowText));
            painter.translate(eighths / 8.0, 0);
            painter.drawText(alone.rect(), Qt::AlignLeft | Qt::AlignVCenter, start);
            painter.end();
            const auto [aloneStart, aloneEnd] = inkColumns(alone, alone.rect(), background);
            ASSERT_LE(aloneStart, aloneEnd);
            int placing = 0;
            // Both pictures are lined up at their first inked column, so the label's own inset
            // does not matter. The comparison covers the width of the number alone and leaves out
            // the rest of the label's text.
            for (int x = 0; x <= aloneEnd - aloneStart; ++x)
                for (int y = 0; y < area.height(); ++y)
                    if (!test::sameColor(shot.pixelColor(inkStart + x, area.top() + y),
                                         alone.pixelColor(aloneStart + x, y), 48))
                        ++placing;
            // Keeps the best of the eight placings; up to two differing pixels are then still
            // taken as a match.
            differing = std::min(differing, placing);
        }
        EXPECT_LE(differing, 2) << "the label does not begin with \"" << start.toStdString() << "\"";
    }
}

// Two widths by two schemes make four runs: NarrowLight, NarrowDark, WideLight and WideDark.
INSTANTIATE_TEST_SUITE_P(Widths, StepLabelWidth,
                         ::testing::Combine(::testing::Values(NarrowCase{"Narrow", 360, false},
                                                              NarrowCase{"Wide", 900, true}),
                                            ::testing::Values(test::Scheme::light, test::Scheme::dark)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == test::Scheme::dark ? "Dark" : "Light");
                         });

TEST(DualModeProgressView, DeterminateFillsItsFractionAndIndeterminateSweeps)
{
    DualModeProgressView bar(0.25);
    test::showWindow(bar, {200, DualModeProgressView::barHeight});
    EXPECT_EQ(bar.shimmer(), nullptr);
    QImage image = test::snapshot(bar);
    const QColor blue = SystemColor::blue().resolved();
    // A quarter of 200 is 50 points: x 10 to 39 lies within the fill, and x 60 to 189 lies beyond
    // it.
    EXPECT_TRUE(test::containsColor(image, blue, QRect(10, 5, 30, 1)));
    EXPECT_FALSE(test::containsColor(image, blue, QRect(60, 5, 130, 1)));

    bar.setPercentage(1.7); // kept as given, drawn full
    EXPECT_EQ(bar.percentage(), 1.7);
    EXPECT_TRUE(test::containsColor(test::snapshot(bar), blue, QRect(180, 5, 5, 1)));

    bar.setPercentage(std::nullopt);
    ShimmerView* shimmer = bar.shimmer();
    ASSERT_NE(shimmer, nullptr);
    EXPECT_EQ(shimmer->geometry(), bar.rect());
    EXPECT_EQ(shimmer->sweep()->state(), QAbstractAnimation::Running);
    EXPECT_EQ(shimmer->sweep()->startValue().toDouble(), ShimmerView::initialOffset);
    EXPECT_EQ(shimmer->sweep()->endValue().toDouble(), ShimmerView::finalOffset);
    EXPECT_EQ(shimmer->sweep()->duration(), 1000);
    EXPECT_EQ(shimmer->sweep()->loopCount(), -1);
    // Moves the sweep by hand to half of its 1000 ms, so the offset does not depend on how long
    // the test has been running.
    shimmer->sweep()->setCurrentTime(500);
    EXPECT_DOUBLE_EQ(shimmer->offset(), 100);

    bar.setPercentage(0.5);
    EXPECT_EQ(bar.shimmer(), nullptr);
    bar.setPercentage(std::nullopt);
    // The earlier sweep was left at offset 100, so finding the initial offset here shows that it
    // was not simply resumed.
    ASSERT_NE(bar.shimmer(), nullptr);
    EXPECT_DOUBLE_EQ(bar.shimmer()->offset(), ShimmerView::initialOffset) << "a new band each time";
}

} // namespace
} // namespace quarn::kit
