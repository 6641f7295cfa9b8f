#include "designkit/Theme/BoundedText.h"
#include "image-restore/Windows/AboutWindowController.h"
#include "image-restore/Windows/ProgressWindow.h"
#include "image-restore/Windows/WindowPlacement.h"
#include "testing/MarkupEvidence.h"
#include "testing/ShapedText.h"
#include "testing/StallMeter.h"
#include "testing/TextSamples.h"
#include "testing/ThaanaFallback.h"

#include <QLabel>
#include <QProgressBar>
#include <QTextBrowser>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>

namespace halvex {
namespace {

TEST(WindowPlacement, AnchorsPutTheNamedPointOnTheScreenCentre)
{
    const QSizeF screen(800, 600);
    const QSizeF window(400, 200);
    const std::vector<std::pair<int, QPointF>> cases{
        {0, {400, 300}}, {1, {0, 300}},   {2, {400, 100}}, {3, {0, 100}},  {4, {200, 100}}, {5, {200, 300}},
        {6, {400, 200}}, {7, {0, 200}},   {8, {200, 200}}, {9, {0, 0}},    {-1, {0, 0}},
    };
    for (const auto& [anchor, origin] : cases)
        EXPECT_EQ(originForAnchor(anchor, screen, window), origin) << "anchor " << anchor;
    EXPECT_EQ(originForAnchor(8, QSizeF(0, 0), window), QPointF(-200, -100));
}

// Placement is computed y-upward and applied y-downward: the expected
// top-left corners are written in Qt's own screen coordinates (y downward) on
// the offscreen platform's 800 × 800 screen, whose centre is (400, 400), so a
// flip done wrong both ways still fails. W and H are the frame's size.
TEST(WindowPlacement, PlacedWindowHasTheOriginOfItsAnchor)
{
    ASSERT_EQ(mainScreenSize(), QSizeF(800, 800));
    QWidget window;
    window.resize(400, 200);
    window.show();
    const int w = window.frameGeometry().width();
    const int h = window.frameGeometry().height();
    const std::vector<std::pair<int, QPoint>> cases{
        {0, {400, 400 - h}},         // bottom-left corner on the centre
        {3, {400 - w, 400}},         // top-right corner
        {4, {400 - w / 2, 400}},     // middle of the top edge
        {5, {400 - w / 2, 400 - h}}, // middle of the bottom edge
        {8, {400 - w / 2, 400 - h / 2}}};
    for (const auto& [anchor, topLeft] : cases) {
        position(window, anchor);
        EXPECT_EQ(window.frameGeometry().topLeft(), topLeft) << "anchor " << anchor;
    }
    position(window, 0);
    centerPrecisely(window);
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(400 - w / 2, 400 - h / 2));
}

TEST(WindowPlacement, ResizeToMinimumAlsoCentres)
{
    ASSERT_EQ(mainScreenSize(), QSizeF(800, 800));
    QWidget window;
    window.setMinimumSize(300, 150);
    window.resize(700, 500);
    window.show();
    resizeContentToMinimumSize(window);
    EXPECT_EQ(window.size(), QSize(300, 150));
    const QSize frame = window.frameGeometry().size();
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(400 - frame.width() / 2, 400 - frame.height() / 2));
}

TEST(ProgressWindow, StatesSetTheLabelAndResetTheBar)
{
    ProgressWindow window;
    window.showPercentage(40);
    window.setInitialIndeterminateWithString("Unmounting all volumes on \"Destination\" media (/dev/disk4)");
    EXPECT_EQ(window.taskDescription()->text(), "Unmounting all volumes on \"Destination\" media (/dev/disk4)");
    EXPECT_EQ(window.progressIndicator()->maximum(), 0); // busy bar

    window.setInitialDeterminateWithString("Writing");
    EXPECT_EQ(window.taskDescription()->text(), "Writing");
    EXPECT_EQ(window.progressIndicator()->maximum(), 100);
    EXPECT_EQ(window.progressIndicator()->value(), 0);

    window.showPercentage(12);
    EXPECT_EQ(window.progressIndicator()->value(), 12);
    EXPECT_EQ(window.taskDescription()->text(), "Writing");
    window.showPercentage(250);
    EXPECT_EQ(window.progressIndicator()->value(), 100);
}

// An image path that reads as markup: the window shows the task as it is,
// quickly, and opens nothing the path names.
class MarkupImagePath : public ::testing::TestWithParam<quarn::testing::Markup> {
protected:
    quarn::testing::MarkupEvidence evidence;
};

TEST_P(MarkupImagePath, TheTaskIsShownAsItIsAndOpensNothing)
{
    // Seconds of the main thread's processor time in one stall, which no load
    // alone brings about; laying out the nested tables takes minutes.
    constexpr double stallBoundMilliseconds = 5000;
    const QString task = "Writing Image from \"Source\" (" + evidence.text(GetParam()) +
                         ") to \"Destination\" (/dev/disk4)";
    ProgressWindow window;
    window.setInitialDeterminateWithString(task);
    // Laying the nested tables out takes minutes: a task that would be read as
    // markup is not shown. The label shows what a paragraph can of a long task.
    ASSERT_EQ(quarn::testing::shownText(*window.taskDescription()).toStdString(),
              quarn::kit::boundedParagraph(task).toStdString());
    EXPECT_LT(quarn::testing::busiestStallIn([&] { window.show(); }), stallBoundMilliseconds);
    EXPECT_FALSE(evidence.opened()) << "the window opened a file the path names";
}

INSTANTIATE_TEST_SUITE_P(Paths, MarkupImagePath, ::testing::ValuesIn(quarn::testing::everyMarkup),
                         quarn::testing::markupName);

// An image path of flags, which Qt lays out a hundred times as slowly as
// letters: the window lays out a short line of them, not all.
TEST(ProgressWindow, APathOfFlagsIsShownWithoutLayingOutEveryFlag)
{
    const QString opening = QStringLiteral("Writing Image from \"Source\" (");
    const QString flag = QString::fromUtf8("\U0001F1FA\U0001F1F8");
    const QString task = opening + flag.repeated(1000) + ") to \"Destination\"";
    ProgressWindow window;
    window.setInitialDeterminateWithString(task);
    const std::uint64_t shaped = quarn::testing::charactersShapedIn([&] {
        window.show();
        QCoreApplication::processEvents();
    });
    EXPECT_EQ(window.taskDescription()->text().toStdString(),
              (opening + flag.repeated(quarn::kit::shownPictureClusters) + QChar(0x2026)).toStdString());
    std::cout << "the window shaped " << shaped << " characters\n";
    // The label is laid out at several widths as the window lays itself out;
    // laying out all thousand flags each time shapes tens of thousands.
    EXPECT_LT(shaped, static_cast<std::uint64_t>(task.toUcs4().size()));
}

class ThaanaTask : public ::testing::TestWithParam<quarn::testing::TextSample> {};

// A task naming an image or a drive in Thaana is shown whole.
TEST_P(ThaanaTask, IsShownWhole)
{
    quarn::testing::sayWhetherThaanaFallbackIsNameless();
    ProgressWindow window;
    window.setInitialDeterminateWithString(GetParam().text);
    window.show();
    window.grab();
    EXPECT_EQ(window.taskDescription()->text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Thaana, ThaanaTask, ::testing::ValuesIn(quarn::testing::thaanaTexts()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgressWindow, TheCloseButtonAsksTheApplicationAndTheWindowStays)
{
    ProgressWindow window;
    window.show();
    int closeRequests = 0;
    int quitRequests = 0;
    QObject::connect(&window, &ProgressWindow::closeRequested, [&closeRequests] { ++closeRequests; });
    QObject::connect(&window, &ProgressWindow::quitRequested, [&quitRequests] { ++quitRequests; });
    window.close();
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(quitRequests, 0) << "closing is not quitting";
    EXPECT_TRUE(window.isVisible());
}

TEST(AboutWindowController, ShowsTheBundleValues)
{
    const Bundle bundle(HALVEX_HELPER_BUNDLE);
    AboutWindowController about(bundle);
    EXPECT_EQ(about.appTitleLabel()->text(), "HALVEX Image-Restore");
    EXPECT_TRUE(about.versionLabel()->text().startsWith("Version ")) << about.versionLabel()->text().toStdString();
    EXPECT_TRUE(about.versionLabel()->text().endsWith(" (1)"));
    EXPECT_FALSE(about.copyrightLabel()->text().isEmpty());
    EXPECT_TRUE(about.textView()->toPlainText().contains("dc3dd"));
    EXPECT_FALSE(about.iconImageView()->pixmap().isNull());
    EXPECT_EQ(about.size(), about.minimumSize());
}

TEST(AboutWindowController, MissingResourcesLeaveFieldsEmpty)
{
    const Bundle bundle("/nonexistent/Empty.app");
    AboutWindowController about(bundle);
    EXPECT_TRUE(about.textView()->toPlainText().isEmpty());
    EXPECT_EQ(about.appTitleLabel()->text(), "");
}

} // namespace
} // namespace halvex
