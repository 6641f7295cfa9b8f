// Cells whose text is far longer than a line can show: one grapheme cluster of
// thousands of combining marks, as untrusted evidence can hold.

#include "designkit/DataViews/ResultsTable/QuarnTableView.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"
#include "designkit/Theme/BoundedText.h"

#include "testing/Sanitizers.h"
#include "testing/StallMeter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <iostream>

namespace quarn::kit {
namespace {

const QString acute(QChar(0x0301));
const QString ellipsis(QChar(0x2026));

// "Z" under 20 000 acute accents: one cluster, each mark stacked on the one before.
std::string floodOfMarks()
{
    return (QStringLiteral("Z") + acute.repeated(20'000)).toStdString();
}

TEST(ResultsTableModel, ShowsWhatALineCanDrawOfALongCellAndKeepsItWhole)
{
    const std::string flood = floodOfMarks() + " after";
    const std::string longLines = std::string(50'000, 'a') + "\n" + std::string(50'000, 'b');
    auto data = dataWithName(4, flood);
    data->setFilteredRows({data->rows()[2], std::make_shared<ResultTableRow>("x", RowData{{"Name", longLines}})});
    ResultsTableModel model(data, std::nullopt, true);
    const int name = *model.columnIndex("Name");

    const QString cutFlood = "Z" + acute.repeated(31) + ellipsis;
    EXPECT_EQ(model.index(0, name).data().toString(), cutFlood);
    EXPECT_EQ(model.index(0, name).data(Qt::ToolTipRole).toString(), cutFlood);
    EXPECT_EQ(model.index(0, name).data(ResultsTableModel::WholeTextRole).toString(), QString::fromStdString(flood));

    const QString shown = model.index(1, name).data().toString();
    EXPECT_EQ(shown, QString(lineTextBound, 'a') + ellipsis);
    const QString tip = model.index(1, name).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(tip, QString(paragraphTextBound, 'a') + ellipsis);
    EXPECT_EQ(model.index(1, name).data(ResultsTableModel::WholeTextRole).toString(), QString::fromStdString(longLines));
    // What copies, exports and reports read.
    EXPECT_EQ(std::string(model.rowAt(0)->data().at("Name")), flood);
    EXPECT_EQ(std::string(model.rowAt(1)->data().at("Name")), longLines);
}

// A results table of 200 rows in a window, row 2 holding the flood of marks,
// shown and then keyed through as a user does.
class FloodedCellWindow : public ::testing::Test {
protected:
    // The main thread's processor time within one stall may reach this; a
    // repaint that shapes the whole flood takes several times as long.
#ifdef QUARN_ADDRESS_SANITIZER
    static constexpr double stallBoundMilliseconds = 200;
#else
    static constexpr double stallBoundMilliseconds = 80;
#endif

    // Runs `step`, then the event loop until its scheduled work and repaints are done;
    // the most processor time the main thread used in one stall.
    double busiestIn(const std::function<void()>& step)
    {
        meter.reset();
        step();
        QTest::qWait(300);
        std::cout << "longest main-thread stall " << meter.longest() << " ms, " << meter.busiest()
                  << " ms of processor time in it\n";
        return meter.busiest();
    }

    QTableView& table() const { return *view->tableViewController()->tableView(); }
    int selectedRow() const
    {
        const auto rows = table().selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }

    Binding<std::string> searchText;
    Binding<bool> isDateFilterEnabled;
    Binding<std::optional<Date>> startDate;
    Binding<std::optional<Date>> endDate;
    std::shared_ptr<MemoryTableData> data = dataWithName(200, floodOfMarks());
    std::unique_ptr<QuarnTableView> view;
    quarn::testing::StallMeter meter;
};

TEST_F(FloodedCellWindow, ShowsAndIsKeyedThroughWithoutAStall)
{
    const auto makeView = [&](std::shared_ptr<MemoryTableData> shownData) {
        view = std::make_unique<QuarnTableView>(std::move(shownData), searchText, isDateFilterEnabled, startDate,
                                                endDate, std::weak_ptr<QuarnTableViewDelegate>(), std::nullopt,
                                                QuarnNSTableMenuAction::allMenuOptions(), true);
        view->resize(900, 600);
    };
    // The first table shown in a program also loads its fonts and styles.
    makeView(makeData(200));
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    makeView(data);
    const double shown = busiestIn([&] {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    });
    EXPECT_LT(shown, stallBoundMilliseconds) << "show";
    const int name = *view->tableViewController()->model().columnIndex("Name");
    ASSERT_TRUE(table().visualRect(table().model()->index(2, name)).intersects(table().viewport()->rect()))
        << "the flooded cell is on show";

    table().setFocus();
    table().selectRow(1);
    QTest::qWait(250); // past the arrows' pause between two moves
    EXPECT_LT(busiestIn([&] { QTest::keyClick(&table(), Qt::Key_Down); }), stallBoundMilliseconds) << "Down";
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_LT(busiestIn([&] { QTest::keyClick(&table(), Qt::Key_Space); }), stallBoundMilliseconds) << "Space";
    EXPECT_EQ(data->selectedRowIDs(), std::set<std::string>{"id2"});
    EXPECT_EQ(selectedRow(), 3) << "the next row after the bookmark";
    EXPECT_LT(busiestIn([&] { QTest::keyClick(&table(), Qt::Key_B, Qt::ControlModifier); }), stallBoundMilliseconds)
        << "Ctrl+B";
    EXPECT_EQ(data->selectedRowIDs().size(), 200u);

    // A copy of the cell gives all of it.
    table().setCurrentIndex(table().model()->index(2, name));
    QTest::keySequence(&table(), QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), floodOfMarks());
}

} // namespace
} // namespace quarn::kit
