/*
 * Checks layout constants, gradients, view helpers and table column lookup, mostly by painting
 * into an image and reading pixels, or by reading palettes and margins back. Some helpers depend
 * on state shared by the whole process, namely the application palette and the running system
 * version, so the tests that change these put the old values back. The version decides whether the
 * kit applies its own background and padding or leaves them out. A change of colour scheme is made
 * by replacing the application palette, which views already set up are expected to follow.
 */
#include "designkit/Theme/Gradients.h"
#include "designkit/Theme/Metrics.h"
#include "designkit/Theme/ViewHelpers.h"
#include "designkit/tests/KitTestSupport.h"

#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

TEST(Metrics, LayoutConstants)
{
    const std::vector<std::pair<double, double>> cases{
        {Metrics::CornerRadius::inputField, 18}, {Metrics::CornerRadius::button, 18},
        {Metrics::CornerRadius::menuItem, 24},   {Metrics::Height::inputField, 36},
        {Metrics::Height::button, 36},           {Metrics::Height::menuItem, 48},
        {Metrics::Width::stroke, 1},             {Metrics::Width::divider, 1},
        {Metrics::SpacingBetween::inputFieldTitleAndField, 8},
        {Metrics::SpacingBetween::inputFieldTitleAndSteric, 4},
    };
    // A failure names only the position, counted from 0: constant #3 is the height of an input
    // field.
    for (std::size_t index = 0; index < cases.size(); ++index)
        EXPECT_EQ(cases[index].first, cases[index].second) << "constant #" << index;
}

QImage paintGradient(const QLinearGradient& gradient)
{
    QImage image(4, 100, QImage::Format_ARGB32);
    // A new QImage has undefined content. Starting from full transparency also means that the
    // alpha read back is the gradient's own.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.fillRect(image.rect(), gradient);
    return image;
}

struct GradientCase {
    const char* name;
    QLinearGradient (*gradient)();
    // On a scale from 0 to 255, so 64 is about a quarter and 25 about a tenth.
    int topAlpha;
};

class StockGradients : public ::testing::TestWithParam<GradientCase> {};

TEST_P(StockGradients, FadeFromTheirTopOpacityToNothing)
{
    const QImage image = paintGradient(GetParam().gradient());
    // The first and last rows lie just inside the ends of the fade, hence the tolerance: from 64
    // down to 0 over 100 rows, the alpha drops by about 0.64 a row.
    EXPECT_NEAR(qAlpha(image.pixel(1, 0)), GetParam().topAlpha, 2);
    EXPECT_NEAR(qAlpha(image.pixel(1, 99)), 0, 2);
    // A fully transparent pixel has no meaningful colour, so the clear gradient is left out.
    if (GetParam().topAlpha > 0) {
        EXPECT_EQ(qRed(image.pixel(1, 0)), 255) << "white haze";
    }
}

INSTANTIATE_TEST_SUITE_P(Gradients, StockGradients,
                         ::testing::Values(GradientCase{"clear", &LinearGradient::clear, 0},
                                           GradientCase{"primaryBackground", &LinearGradient::primaryBackground, 64},
                                           GradientCase{"secondaryBackground", &LinearGradient::secondaryBackground, 25}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StockGradients, ClearDrawsNothingAtAll)
{
    // Stricter than the check above, which would let an alpha of 2 pass: here every pixel must be
    // exactly 0.
    EXPECT_TRUE(test::isFullyTransparent(paintGradient(LinearGradient::clear())));
}

// A black ground makes a white overlay measurable: the red value of a pixel is then roughly the
// alpha of the white above it.
class PaintedBlack : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
};

TEST(PrimaryLinearGradient, HazeInTheLightSchemeNothingInTheDark)
{
    PaintedBlack view;
    view.resize(40, 100);
    primaryLinearGradient(&view);
    view.resize(40, 200); // the overlay follows its view

    {
        // The scope ends the light palette before the dark one is set. The same view is grabbed
        // under both without being set up again.
        test::ApplicationPalette light(test::lightPalette());
        const QImage image = view.grab().toImage();
        EXPECT_GT(qRed(image.pixel(20, 1)), 50);
        EXPECT_LT(qRed(image.pixel(20, 198)), 5);
    }
    test::ApplicationPalette dark(test::darkPalette());
    const QImage image = view.grab().toImage();
    EXPECT_EQ(qRed(image.pixel(20, 1)), 0);
}

// Puts the drawn system version back after each test.
class ViewModifiers : public ::testing::Test {
protected:
    void TearDown() override { setRunningSystemVersion(saved_); }
    // Read while the fixture is constructed, which is before the test body can change the version.
    OperatingSystemVersion saved_ = runningSystemVersion();
};

TEST_F(ViewModifiers, BeforeVersion26TheKitDrawsBackgroundAccentAndPadding)
{
    setRunningSystemVersion({15, 4, 0});
    test::ApplicationPalette light(test::lightPalette());
    QWidget view;
    appBackground(&view);
    controlForegroundColor(&view, Color::appRed());
    legacyPadding(&view, Qt::LeftEdge | Qt::RightEdge);

    EXPECT_TRUE(view.autoFillBackground());
    EXPECT_EQ(view.palette().color(QPalette::Window), Color::appBackground().light());
    EXPECT_EQ(view.palette().color(QPalette::Highlight), Color::appRed().light());
    EXPECT_NE(view.palette().color(QPalette::Link), Color::appRed().light()) << "accent only, no tint";
    // QMargins takes left, top, right and bottom, so only the two edges asked for are padded.
    EXPECT_EQ(view.contentsMargins(), QMargins(Metrics::defaultPadding, 0, Metrics::defaultPadding, 0));
}

TEST_F(ViewModifiers, BackgroundAndAccentFollowTheColourScheme)
{
    setRunningSystemVersion({14, 0, 0});
    test::ApplicationPalette light(test::lightPalette());
    QWidget view;
    appBackground(&view);
    controlForegroundColor(&view, Color::appPrimary());
    // The palette changes after the helpers were applied, so colours fixed at that moment would
    // fail. `light` still restores the palette it saved at the start.
    QApplication::setPalette(test::darkPalette());
    EXPECT_EQ(view.palette().color(QPalette::Window), Color::appBackground().dark());
    EXPECT_EQ(view.palette().color(QPalette::Highlight), Color::appPrimary().dark());
}

TEST_F(ViewModifiers, ATintAppliedAgainReplacesTheEarlierOne)
{
    test::ApplicationPalette light(test::lightPalette());
    QWidget view;
    // The last round is number 99, which is odd, so appPrimary is the tint that must remain.
    for (int refresh = 0; refresh < 100; ++refresh)
        applyTint(&view, refresh % 2 == 0 ? Color::appRed() : Color::appPrimary());
    controlForegroundColor(&view, Color::appRed());

    // Followers are children of the view, so their number shows whether old ones were removed; if
    // each call left its own behind, there would be about a hundred.
    EXPECT_EQ(view.findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly).size(), 2)
        << "one follower for the tint, one for the accent";
    QApplication::setPalette(test::darkPalette());
    EXPECT_EQ(view.palette().color(QPalette::WindowText), Color::appPrimary().dark()) << "the latest tint wins";
    EXPECT_EQ(view.palette().color(QPalette::Highlight), Color::appRed().dark());
}

TEST_F(ViewModifiers, FromVersion26TheSystemDrawsThemAndControlsTakeATint)
{
    setRunningSystemVersion({26, 0, 0});
    QWidget view;
    const QPalette before = view.palette();
    appBackground(&view);
    controlForegroundColor(&view, Color::appRed());
    legacyPadding(&view, Qt::LeftEdge | Qt::TopEdge, 30);

    EXPECT_FALSE(view.autoFillBackground());
    EXPECT_EQ(view.palette().color(QPalette::Window), before.color(QPalette::Window));
    // No palette is set in this test, so the expected colour is resolved for whichever scheme is
    // current.
    EXPECT_EQ(view.palette().color(QPalette::Highlight), Color::appRed().resolved());
    EXPECT_EQ(view.palette().color(QPalette::Link), Color::appRed().resolved());
    EXPECT_EQ(view.contentsMargins(), QMargins());
}

TEST_F(ViewModifiers, LegacyPaddingWithALengthPadsOnlyTheGivenEdges)
{
    // Just below the limit of 26: high minor and patch numbers must not count as the next major
    // version.
    setRunningSystemVersion({25, 9, 9});
    QWidget view;
    // Margins of 1 tell an untouched edge from one set to 0. They also show that padding replaces
    // a margin and is not added to it, since the result is 30 and not 31.
    view.setContentsMargins(1, 1, 1, 1);
    legacyPadding(&view, Qt::TopEdge | Qt::BottomEdge, 30);
    EXPECT_EQ(view.contentsMargins(), QMargins(1, 30, 1, 30));
}

TEST(ApplyTint, PresentColourBecomesTheForegroundAbsentChangesNothing)
{
    QWidget untinted;
    const QColor before = untinted.palette().color(QPalette::WindowText);
    applyTint(&untinted, std::nullopt);
    EXPECT_EQ(untinted.palette().color(QPalette::WindowText), before);

    QWidget tinted;
    applyTint(&tinted, Color(QColor(Qt::red)));
    EXPECT_EQ(tinted.palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(tinted.palette().color(QPalette::Text), QColor(Qt::red));
}

class RedDisc : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Red at half opacity in one corner leaves two things to measure: whether any red survives
        // the tint, and whether the alpha of 128 does. The rest of the widget stays unpainted.
        painter.setBrush(QColor(255, 0, 0, 128));
        painter.setPen(Qt::NoPen);
        painter.drawRect(0, 0, 10, 10);
    }
};

TEST(SetTint, DrawsEveryPixelInTheTintKeepingItsAlpha)
{
    QWidget window;
    window.resize(20, 20);
    auto* disc = new RedDisc;
    disc->setParent(&window);
    disc->resize(20, 20);
    disc->show();
    setTint(disc, QColor(Qt::red));
    setTint(disc, QColor(0, 0, 255));

    auto* effect = qobject_cast<TintEffect*>(disc->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->color(), QColor(0, 0, 255)) << "the last tint replaces the first";

    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Only the children are drawn, without the window's background, so the alpha in the image
    // comes from the tinted widget alone.
    window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor inside = image.pixelColor(5, 5);
    EXPECT_EQ(inside.blue(), 255);
    EXPECT_EQ(inside.red(), 0);
    EXPECT_NEAR(inside.alpha(), 128, 2);
    // This point is inside the widget but outside the painted square, so the tint must not fill
    // it.
    EXPECT_EQ(image.pixelColor(15, 15).alpha(), 0);

    // An invalid colour takes the effect off again.
    setTint(disc, QColor());
    EXPECT_EQ(disc->graphicsEffect(), nullptr);
}

class ColumnLookup : public ::testing::Test {
protected:
    void addColumn(const QString& title, const QString& identifier)
    {
        const int column = model_.columnCount();
        // The column must exist before its header is set, because the model rejects header data
        // for a section it doesn't have.
        model_.setColumnCount(column + 1);
        model_.setHeaderData(column, Qt::Horizontal, title, Qt::DisplayRole);
        model_.setHeaderData(column, Qt::Horizontal, identifier, columnIdentifierRole);
    }

    // Declared before the table, so that the table is destroyed first and never outlives its
    // model.
    QStandardItemModel model_;
    QTableView table_;
};

TEST_F(ColumnLookup, IdentifierAnywhereWinsOverAnEarlierTitle)
{
    addColumn("Name", "first");
    addColumn("Size", "Name");
    table_.setModel(&model_);
    // "Name" is the title of column 0 and the identifier of column 1. Identifiers of all columns
    // are tried before any title, so the answer is 1; "Size" is no identifier and is found by its
    // title.
    EXPECT_EQ(columnIndex(table_, "Name"), 1);
    EXPECT_EQ(columnIndex(table_, "Size"), 1);
    EXPECT_EQ(columnIndex(table_, "first"), 0);
    EXPECT_EQ(columnIndex(table_, "name"), std::nullopt) << "exact comparison";
}

TEST_F(ColumnLookup, IndexIsTheDisplayOrder)
{
    addColumn("A", "a");
    addColumn("B", "b");
    addColumn("C", "c");
    table_.setModel(&model_);
    // Moves the third column to the front, so the display order is C, A, B. A is still column 0 of
    // the model but is now shown at position 1.
    table_.horizontalHeader()->moveSection(2, 0);
    EXPECT_EQ(columnIndex(table_, "c"), 0);
    EXPECT_EQ(columnIndex(table_, "A"), 1);
}

TEST_F(ColumnLookup, TableWithoutColumnsHasNone)
{
    table_.setModel(&model_);
    EXPECT_EQ(columnIndex(table_, "Name"), std::nullopt);
    // A view with no model is a separate case from a model with no columns; both give no index
    // instead of 0.
    QTableView withoutModel;
    EXPECT_EQ(columnIndex(withoutModel, "Name"), std::nullopt);
}

} // namespace
} // namespace quarn::kit
