/*
 * A message view is put into a window of known size, and its geometry, font, colour and wrapping
 * are read back once the layout has run. The view is created without a parent; adding it to the
 * layout makes it a child of the window, which then deletes it. Sizes are read only after
 * showWindow.
 */
#include "designkit/Controls/NoDataView.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/tests/ControlTestSupport.h"

#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

TEST(NoDataView, MessageCentredInAllTheSpaceOffered)
{
    test::registerKitFonts();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new NoDataView(QStringLiteral("No Records Found"));
    layout->addWidget(view);
    test::showWindow(window, {400, 300});

    // With the margins at zero, 400 × 300 means the view took the whole window and not just the
    // room its text needs.
    EXPECT_EQ(view->size(), QSize(400, 300));
    EXPECT_EQ(view->message(), QStringLiteral("No Records Found"));
    const QLabel* label = view->messageLabel();
    EXPECT_EQ(label->font().styleName(), Font::medium(QuarnFontSize::h3).styleName());
    EXPECT_DOUBLE_EQ(pointSize(label->font()), 18.0);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), Color::appGray().resolved());
    // QRect::center() rounds to whole pixels, so a centred label may be one pixel off on each
    // axis; manhattanLength() adds the two, hence 2.
    EXPECT_LE((label->geometry().center() - view->rect().center()).manhattanLength(), 2);
}

TEST(NoDataView, LongMessageWrapsLeadingAlignedInsideTheCentredBlock)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* view = new NoDataView(QStringLiteral("Nothing matched the search in any of the selected artifact tables"));
    layout->addWidget(view);
    test::showWindow(window, {220, 300});
    const QLabel* label = view->messageLabel();
    EXPECT_LE(label->width(), view->width());
    // With a line height of 20 the label must be taller than 38 pixels, which one line of text
    // doesn't reach.
    EXPECT_GT(label->height(), 2 * label->fontMetrics().height() - 2) << "wrapped onto several lines";
    EXPECT_TRUE(label->alignment().testFlag(Qt::AlignLeading));
}

TEST(NoDataView, EmptyMessageStillTakesTheSpace)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new NoDataView(QString());
    layout->addWidget(view);
    test::showWindow(window, {300, 200});
    EXPECT_EQ(view->size(), QSize(300, 200));
}

} // namespace
} // namespace quarn::kit
