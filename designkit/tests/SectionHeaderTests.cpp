/*
 * A section header is built from optional actions and an optional search text, and the tests check
 * which controls result, their order, and what a click or a new search text does. An empty action
 * leaves its button out altogether, while the search bar is created anyway and shown only as long
 * as the search text has a value. HeaderWindow joins header, binding and window for most tests;
 * the symbol test builds bare headers, because it needs a new one for each system version. The
 * screenshot test measures the blended colours in both schemes.
 */
#include "designkit/Controls/AssetButton.h"
#include "designkit/Controls/QuarnCapsuleButton.h"
#include "designkit/Controls/QuarnSearchBar.h"
#include "designkit/Controls/QuarnSectionHeader.h"
#include "designkit/Controls/SystemStyle.h"
#include "designkit/Theme/ViewHelpers.h"
#include "designkit/tests/ControlTestSupport.h"
#include "designkit/tests/SchemeTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quarn::kit {
namespace {

using Action = QuarnSectionHeader::Action;

struct HeaderWindow {
    HeaderWindow(Action window, Action refresh, Action bookmarkAll, Action removeAll,
                 std::optional<QString> initialSearch)
        : searchText(std::move(initialSearch))
    {
        test::registerKitFonts();
        auto* layout = new QVBoxLayout(&frame);
        header = new QuarnSectionHeader(QStringLiteral("Safari History"), ImageResource::infoCircleFill(), true, {},
                                        std::move(window), std::move(refresh), std::move(bookmarkAll),
                                        std::move(removeAll), searchText);
        layout->addWidget(header);
        test::showWindow(frame, {1000, 80});
    }

    // Has three kinds of value: nullopt hides the search bar, an empty string shows it blank, and
    // any other text shows it filled. It is declared before the frame so that it outlives the
    // header inside.
    Binding<std::optional<QString>> searchText;
    QWidget frame;
    QuarnSectionHeader* header = nullptr;
};

TEST(QuarnSectionHeader, WithNothingGivenShowsOnlyIconAndTitle)
{
    HeaderWindow bare({}, {}, {}, {}, std::nullopt);
    EXPECT_EQ(bare.header->height(), 44);
    EXPECT_EQ(bare.header->titleLabel()->text(), QStringLiteral("Safari History"));
    EXPECT_EQ(bare.header->titleLabel()->palette().color(QPalette::WindowText), Color::appSecondary().resolved());
    // Buttons without an action are null pointers, so callers must check before using them. The
    // search bar below is a real widget that is merely hidden, ready for a text that arrives
    // later.
    EXPECT_EQ(bare.header->windowButton(), nullptr);
    EXPECT_EQ(bare.header->refreshButton(), nullptr);
    EXPECT_EQ(bare.header->bookmarkAllButton(), nullptr);
    EXPECT_EQ(bare.header->removeAllBookmarksButton(), nullptr);
    EXPECT_FALSE(bare.header->searchBar()->isVisible());
}

TEST(QuarnSectionHeader, ControlsKeepTheirOrderAndRunTheirActions)
{
    std::vector<std::string> ran;
    // The last argument is an empty but present string; std::nullopt would hide the search bar,
    // whose place is compared below.
    HeaderWindow full([&] { ran.push_back("window"); }, [&] { ran.push_back("refresh"); },
                      [&] { ran.push_back("bookmarkAll"); }, [&] { ran.push_back("removeAll"); }, QString());
    QuarnSectionHeader* header = full.header;
    // Asserted together because all four pointers are dereferenced from here on.
    ASSERT_TRUE(header->windowButton() && header->refreshButton() && header->bookmarkAllButton() &&
                header->removeAllBookmarksButton());
    // mapTo() gives the position in the header's coordinates, even if another widget lies between
    // the two.
    const int search = header->searchBar()->mapTo(header, QPoint()).x();
    EXPECT_LT(header->titleLabel()->x(), header->windowButton()->x());
    EXPECT_LT(header->windowButton()->x(), header->refreshButton()->x());
    EXPECT_LT(header->refreshButton()->x(), search);
    EXPECT_LT(search, header->bookmarkAllButton()->x());
    EXPECT_LT(header->bookmarkAllButton()->x(), header->removeAllBookmarksButton()->x());
    // The header is close to 1000 pixels wide, so the bar stops at its limit and doesn't take all
    // the free room.
    EXPECT_LE(header->searchBar()->width(), 300);
    EXPECT_EQ(header->bookmarkAllButton()->text(), QStringLiteral("Bookmark All"));
    EXPECT_EQ(header->removeAllBookmarksButton()->text(), QStringLiteral("Remove All Bookmarks"));
    EXPECT_EQ(header->bookmarkAllButton()->height(), 32);

    // The element type is spelled out because the buttons are of different classes, from which the
    // loop couldn't deduce a common one.
    for (QWidget* control : std::initializer_list<QWidget*>{header->windowButton(), header->refreshButton(),
                                                            header->bookmarkAllButton(),
                                                            header->removeAllBookmarksButton()})
        test::clickCentre(control);
    // Comparing the whole list shows that each click ran its own action, exactly once and in the
    // order of the clicks.
    EXPECT_EQ(ran, (std::vector<std::string>{"window", "refresh", "bookmarkAll", "removeAll"}));
}

TEST(QuarnSectionHeader, SearchBarShowsWhileTheSearchTextIsPresent)
{
    HeaderWindow header({}, {}, {}, {}, QString());
    QuarnSearchBar* bar = header.header->searchBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->field()->placeholderText(), QStringLiteral("Search..."));

    QTest::keyClicks(bar->field(), QStringLiteral("cook"));
    EXPECT_EQ(header.searchText.value(), std::optional<QString>(QStringLiteral("cook")));
    test::clickCentre(bar->clearButton());
    // Clearing must leave an empty string and not nullopt, or the bar would vanish as soon as the
    // user cleared it.
    EXPECT_EQ(header.searchText.value(), std::optional<QString>(QString())) << "cleared, yet present";
    EXPECT_TRUE(bar->isVisible());

    header.searchText.set(std::nullopt);
    EXPECT_FALSE(bar->isVisible());
    header.searchText.set(QStringLiteral("mail"));
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->field()->text(), QStringLiteral("mail"));
}

TEST(QuarnSectionHeader, WindowSymbolByRunningSystem)
{
    // The version is shared by the whole program, so it is saved here and put back at the end. The
    // loop uses EXPECT and not ASSERT, so a failed comparison still reaches that last step.
    const OperatingSystemVersion saved = runningSystemVersion();
    // The middle case is the very first 15 release, 15.0.0, and already expects the newer symbol;
    // 14.6.1 still expects the older one.
    const std::pair<OperatingSystemVersion, const char*> cases[]{
        {{14, 6, 1}, "arrow.down.left.and.arrow.up.right.square"},
        {{15, 0, 0}, "arrow.down.backward.and.arrow.up.forward.rectangle"},
        {{26, 1, 0}, "arrow.down.backward.and.arrow.up.forward.rectangle"},
    };
    for (const auto& [version, symbol] : cases) {
        setRunningSystemVersion(version);
        // Declared ahead of the header so that it is destroyed after it. The header itself is
        // created after the version is set, so its symbol is picked under that version.
        Binding<std::optional<QString>> none;
        QuarnSectionHeader header(QStringLiteral("Mail"), ImageResource::infoCircleFill(), false, {}, [] {}, {}, {}, {},
                                  none);
        EXPECT_EQ(symbolName(*header.windowButton()->asset()), QString::fromLatin1(symbol)) << version.majorVersion;
    }
    setRunningSystemVersion(saved);
}

class SectionHeaderScreenshot : public test::SchemeTest {};

// The bar with a typed search and its capsule buttons: every text in the
// colour that keeps it legible on what lies beneath it.
TEST_P(SectionHeaderScreenshot, ShowsItsTextsInTheirColours)
{
    // Lambdas that do nothing still count as actions, unlike {}, so all four buttons are created.
    HeaderWindow view([] {}, [] {}, [] {}, [] {}, QString());
    QuarnSectionHeader* header = view.header;
    QLineEdit* search = header->searchBar()->field();
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("Safari"));
    search->clearFocus(); // no caret in the picture
    EXPECT_EQ(view.searchText.value(), std::optional<QString>(QStringLiteral("Safari")));
    EXPECT_EQ(search->text(), QStringLiteral("Safari"));
    ASSERT_NE(header->bookmarkAllButton(), nullptr);
    EXPECT_EQ(header->bookmarkAllButton()->text(), QStringLiteral("Bookmark All"));

    const QImage shot = test::snapshot(view.frame);
    keepScreenshot(shot, "QuarnSectionHeader");
    // Gives a part's rectangle in the frame's coordinates, the ones the snapshot uses, however
    // deeply the part is nested.
    const auto area = [&](const QWidget* part) { return QRect(part->mapTo(&view.frame, QPoint()), part->size()); };
    const QColor secondary = Color::appSecondary().resolved();
    EXPECT_TRUE(test::containsColor(shot, secondary, area(header->titleLabel()), 40)) << "title";
    EXPECT_TRUE(test::containsColor(shot, secondary, area(header->refreshButton()), 40)) << "refresh symbol";
    EXPECT_TRUE(test::containsColor(shot, Color::textPrimary().resolved(), area(search), 40)) << "typed search";
    // The two buttons are cast to QWidget* so that the list has a single element type.
    for (const QWidget* capsule : {static_cast<QWidget*>(header->bookmarkAllButton()),
                                   static_cast<QWidget*>(header->removeAllBookmarksButton())}) {
        const QRect place = area(capsule);
        EXPECT_TRUE(test::containsColor(shot, Color::appPrimary().resolved(), place, 40)) << "capsule title";
        // Beside its title the capsule shows the secondary colour at 0.8 over the bar.
        const QColor bar = shot.pixelColor(place.left() - 2, place.center().y());
        const QColor fill = withOpacity(Color::appSecondary(), 0.8).resolved();
        // Ordinary blending of a colour at 0.8 over an opaque one, channel by channel: a fill of
        // 0.5 over a bar of 1.0 gives 0.4 + 0.2 = 0.6. The fill's channels aren't premultiplied,
        // so its opacity must be applied here.
        const QColor expected = QColor::fromRgbF(fill.redF() * 0.8f + bar.redF() * 0.2f,
                                                 fill.greenF() * 0.8f + bar.greenF() * 0.2f,
                                                 fill.blueF() * 0.8f + bar.blueF() * 0.2f);
        // Four pixels in at half height is inside the rounded end, where the capsule reaches its
        // full width, and still to the left of the title.
        EXPECT_TRUE(test::sameColor(shot.pixelColor(place.left() + 4, place.center().y()), expected, 8));
    }
}

// Runs the test once for each scheme; schemeName supplies the ending of the test's name, Light or
// Dark.
INSTANTIATE_TEST_SUITE_P(Schemes, SectionHeaderScreenshot, ::testing::Values(test::Scheme::light, test::Scheme::dark),
                         test::schemeName);

} // namespace
} // namespace quarn::kit
