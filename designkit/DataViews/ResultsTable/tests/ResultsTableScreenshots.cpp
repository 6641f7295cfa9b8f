// The results table as a person sees it, in both colour schemes: pictures
// written to <build>/screenshots/designkit/, each checked for what it shows.

#include "designkit/DataViews/ResultsTable/QuarnTableView.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"

#include "designkit/Controls/NoDataView.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/tests/SchemeTest.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace quarn::kit {
namespace {

bool differs(const QColor& a, const QColor& b, int by)
{
    return std::abs(a.red() - b.red()) > by || std::abs(a.green() - b.green()) > by || std::abs(a.blue() - b.blue()) > by;
}

// What is drawn over a cell's own background (its corner pixel).
struct Ink {
    QRect bounds;   // of every pixel unlike the background
    int colourful;  // pixels unlike the background and strongly coloured
};

Ink inkIn(const QImage& image, const QRect& cell)
{
    const QColor background = image.pixelColor(cell.topLeft() + QPoint(1, 1));
    Ink ink{{}, 0};
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (!differs(pixel, background, 40))
                continue;
            ink.bounds |= QRect(x, y, 1, 1);
            ink.colourful += pixel.hsvSaturation() > 120 && pixel.value() > 80;
        }
    return ink;
}

int pixelsNear(const QImage& image, const QColor& color, const QRect& area, int tolerance = 8)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += !differs(image.pixelColor(x, y), color, tolerance);
    return count;
}

// A host view over four rows; rows 1 and 3 have a note.
class ResultsTableScreenshot : public test::SchemeTest {
protected:
    void SetUp() override
    {
        SchemeTest::SetUp();
        auto rows = data->rows();
        rows[3] = std::make_shared<ResultTableRow>("id3", RowData{{"Name", "Item 3"}, {"Size", "3 KB"}, {"Note", "seen"}});
        data->setRows(rows);
        data->setFilteredRows(rows);
        view = std::make_unique<QuarnTableView>(data, searchText, isDateFilterEnabled, startDate, endDate,
                                                std::weak_ptr<QuarnTableViewDelegate>(), std::nullopt,
                                                QuarnNSTableMenuAction::allMenuOptions(), true);
        test::showWindow(*view, QSize(560, 300));
        settle();
    }

    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            data->searchQueue().waitUntilIdle();
            QCoreApplication::processEvents();
        }
    }

    QuarnNSTableView& table() const { return *view->tableViewController()->tableView(); }
    QHeaderView& header() const { return *table().horizontalHeader(); }
    // A cell, or a header section, in the host view's coordinates.
    QRect cell(int row, int column) const
    {
        const QRect rect = table().visualRect(table().model()->index(row, column));
        return QRect(table().viewport()->mapTo(view.get(), rect.topLeft()), rect.size());
    }
    QRect headerSection(int column) const
    {
        return QRect(header().viewport()->mapTo(view.get(), QPoint(header().sectionViewportPosition(column), 0)),
                     QSize(header().sectionSize(column), header().height()));
    }

    std::shared_ptr<MemoryTableData> data = makeData(4);
    Binding<std::string> searchText;
    Binding<bool> isDateFilterEnabled;
    Binding<std::optional<Date>> startDate;
    Binding<std::optional<Date>> endDate;
    std::unique_ptr<QuarnTableView> view;
};

// Row 3's note mark is whole and centred in the narrow notes column; row 1,
// bookmarked, noted and selected by a click, is one band of the selection
// colour across its cells; the titles are grey in the kit's semibold face.
TEST_P(ResultsTableScreenshot, NoteMarkSelectedBookmarkedRowAndHeader)
{
    data->setSelectedRowIDs({"id1"});
    settle();
    test::clickAt(table().viewport(), table().visualRect(table().model()->index(1, 2)).center());
    settle();
    ASSERT_EQ(table().selectionModel()->selectedRows().value(0).row(), 1);
    const QImage image = rendered(*view);
    keepScreenshot(image, "results-table");

    const QRect noted = cell(3, 1);
    ASSERT_EQ(header().sectionSize(1), 30);
    const Ink mark = inkIn(image, noted);
    EXPECT_GE(mark.bounds.width(), 12) << "the mark is drawn whole";
    EXPECT_GE(mark.colourful, 15) << "the mark is the coloured memo, not an ellipsis";
    EXPECT_LE(std::abs(mark.bounds.center().x() - noted.center().x()), 2);
    EXPECT_LE(std::abs(mark.bounds.center().y() - noted.center().y()), 2);
    EXPECT_TRUE(inkIn(image, cell(0, 1)).bounds.isEmpty()) << "a row without a note has an empty notes cell";

    const QColor selection = table().palette().color(QPalette::Active, QPalette::Highlight);
    const QColor inactiveSelection = table().palette().color(QPalette::Inactive, QPalette::Highlight);
    const int rowStart = cell(1, 0).left();
    const int rowEnd = cell(1, 3).right();
    for (const int y : {cell(1, 0).top() + 3, cell(1, 0).bottom() - 3}) {
        const QColor band = image.pixelColor(rowStart, y);
        EXPECT_TRUE(band == selection || band == inactiveSelection) << band.name().toStdString();
        int seams = 0;
        for (int x = rowStart; x <= rowEnd; ++x)
            seams += image.pixelColor(x, y) != band;
        EXPECT_EQ(seams, 0) << "at y " << y;
    }

    const QFont expected = Font::custom(QStringLiteral("Poppins-SemiBold"), 12);
    EXPECT_EQ(header().font().family(), expected.family());
    EXPECT_EQ(header().font().styleName(), expected.styleName());
    EXPECT_DOUBLE_EQ(header().font().pointSizeF(), expected.pointSizeF());
    const QRect nameTitle = headerSection(2);
    EXPECT_GE(pixelsNear(image, Color::appGray().resolved(), nameTitle), 10);

    // The titles follow the scheme when it changes.
    {
        test::ApplicationPalette other(GetParam() == test::Scheme::dark ? test::lightPalette() : test::darkPalette());
        QCoreApplication::processEvents();
        const QImage changed = rendered(*view);
        EXPECT_GE(pixelsNear(changed, Color::appGray().resolved(), nameTitle), 10);
    }
}

// A search that matches nothing: the message lies over the rows' area alone,
// centred, and the header above it stays as it was.
TEST_P(ResultsTableScreenshot, NoRecordsFound)
{
    searchText.set("no such item");
    settle();
    ASSERT_TRUE(data->filteredRows().empty());
    const QImage image = rendered(*view);
    keepScreenshot(image, "results-table-no-records");

    NoDataView* message = view->noDataView();
    ASSERT_TRUE(message->isVisible());
    EXPECT_EQ(message->message(), "No Records Found");
    const QRect rows(table().viewport()->mapTo(view.get(), QPoint(0, 0)), table().viewport()->size());
    EXPECT_TRUE(rows.contains(message->geometry()));
    EXPECT_FALSE(message->geometry().intersects(headerSection(2)));
    const QRect text(message->messageLabel()->mapTo(view.get(), QPoint(0, 0)), message->messageLabel()->size());
    EXPECT_GE(pixelsNear(image, Color::appGray().resolved(), text), 20) << "the message in the kit's grey";
    EXPECT_EQ(pixelsNear(image, Color::appGray().resolved(), rows.adjusted(0, 0, 0, -(rows.bottom() - text.top() + 1))), 0)
        << "nothing of it above the message";
    EXPECT_GE(pixelsNear(image, Color::appGray().resolved(), headerSection(2)), 10) << "the header is drawn, uncovered";
}

INSTANTIATE_TEST_SUITE_P(Schemes, ResultsTableScreenshot, ::testing::Values(test::Scheme::light, test::Scheme::dark),
                         test::schemeName);

} // namespace
} // namespace quarn::kit
