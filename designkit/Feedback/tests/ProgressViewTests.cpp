#include "designkit/Controls/SystemStyle.h"
#include "designkit/Feedback/ProgressViews.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QVariantAnimation>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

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
    EXPECT_EQ(labels[2]->textFormat(), Qt::PlainText);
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
    const auto placed = [&](const QWidget* part) { return QRect(part->mapTo(&bar, QPoint(0, 0)), part->size()); };
    const QRect labelAtPreferred = placed(label);
    const QRect lineAtPreferred = placed(bar.line());
    EXPECT_EQ(labelAtPreferred.top(), 20);
    EXPECT_EQ(lineAtPreferred.top() - labelAtPreferred.bottom() - 1, 12);

    bar.resize(600, 3 * preferred);
    QCoreApplication::processEvents();
    const QRect labelRow = placed(label);
    const QRect line = placed(bar.line());
    EXPECT_EQ(labelRow.height(), labelAtPreferred.height()) << "the label row keeps its height";
    EXPECT_EQ(line.top() - labelRow.bottom() - 1, 12);
    EXPECT_EQ(labelRow.top(), preferred + 20) << "the steps are centred, the extra height above and below them";
    EXPECT_EQ(3 * preferred - line.bottom() - 1, preferred + 20);
}

TEST(DualModeProgressView, DeterminateFillsItsFractionAndIndeterminateSweeps)
{
    DualModeProgressView bar(0.25);
    test::showWindow(bar, {200, DualModeProgressView::barHeight});
    EXPECT_EQ(bar.shimmer(), nullptr);
    QImage image = test::snapshot(bar);
    const QColor blue = SystemColor::blue().resolved();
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
    shimmer->sweep()->setCurrentTime(500);
    EXPECT_DOUBLE_EQ(shimmer->offset(), 100);

    bar.setPercentage(0.5);
    EXPECT_EQ(bar.shimmer(), nullptr);
    bar.setPercentage(std::nullopt);
    ASSERT_NE(bar.shimmer(), nullptr);
    EXPECT_DOUBLE_EQ(bar.shimmer()->offset(), ShimmerView::initialOffset) << "a new band each time";
}

} // namespace
} // namespace quarn::kit
