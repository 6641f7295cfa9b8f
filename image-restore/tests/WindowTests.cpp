#include "image-restore/Windows/AboutWindowController.h"
#include "image-restore/Windows/ProgressWindow.h"
#include "image-restore/Windows/WindowPlacement.h"

#include <QLabel>
#include <QProgressBar>
#include <QTextBrowser>
#include <gtest/gtest.h>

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

TEST(WindowPlacement, PlacedWindowHasTheOriginOfItsAnchor)
{
    QWidget window;
    window.resize(400, 200);
    window.show();
    const QSizeF screen = mainScreenSize();
    for (const int anchor : {0, 3, 4, 8}) {
        position(window, anchor);
        EXPECT_EQ(windowOrigin(window, screen), originForAnchor(anchor, screen, window.frameGeometry().size()))
            << "anchor " << anchor;
    }
    centerPrecisely(window);
    EXPECT_EQ(windowOrigin(window, screen), originForAnchor(8, screen, window.frameGeometry().size()));
}

TEST(WindowPlacement, ResizeToMinimumAlsoCentres)
{
    QWidget window;
    window.setMinimumSize(300, 150);
    window.resize(700, 500);
    window.show();
    resizeContentToMinimumSize(window);
    EXPECT_EQ(window.size(), QSize(300, 150));
    EXPECT_EQ(windowOrigin(window, mainScreenSize()),
              originForAnchor(8, mainScreenSize(), window.frameGeometry().size()));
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

TEST(ProgressWindow, ClosingTheWindowAsksToQuitInsteadOfClosing)
{
    ProgressWindow window;
    window.show();
    int quitRequests = 0;
    QObject::connect(&window, &ProgressWindow::quitRequested, [&quitRequests] { ++quitRequests; });
    window.close();
    EXPECT_EQ(quitRequests, 1);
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
