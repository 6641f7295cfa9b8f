// Cells whose text is far longer than a line can show: one grapheme cluster of
// thousands of combining marks, as untrusted evidence can hold.

#include "designkit/DataViews/ResultsTable/QuarnTableView.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"
#include "designkit/Theme/BoundedText.h"

#include "testing/ShapedText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <cstdint>
#include <functional>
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
    // Runs `step` and lets the window do its scheduled work and repaints; a
    // repaint that shapes the whole flood shapes each of its characters.
    void shapesLessThanTheFlood(const char* name, const std::function<void()>& step)
    {
        const std::uint64_t shaped = quarn::testing::charactersShapedIn([&] {
            step();
            QTest::qWait(300);
        });
        std::cout << name << ": " << shaped << " characters shaped\n";
        EXPECT_LT(shaped, floodLength) << name;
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
    const std::uint64_t floodLength = static_cast<std::uint64_t>(QString::fromStdString(floodOfMarks()).size());
    std::unique_ptr<QuarnTableView> view;
};

TEST_F(FloodedCellWindow, IsShownAndKeyedThroughWithoutShapingTheFlood)
{
    view = std::make_unique<QuarnTableView>(data, searchText, isDateFilterEnabled, startDate, endDate,
                                            std::weak_ptr<QuarnTableViewDelegate>(), std::nullopt,
                                            QuarnNSTableMenuAction::allMenuOptions(), true);
    view->resize(900, 600);
    shapesLessThanTheFlood("show", [&] {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    });
    const int name = *view->tableViewController()->model().columnIndex("Name");
    ASSERT_TRUE(table().visualRect(table().model()->index(2, name)).intersects(table().viewport()->rect()))
        << "the flooded cell is on show";

    table().setFocus();
    table().selectRow(1);
    QTest::qWait(250); // past the arrows' pause between two moves
    shapesLessThanTheFlood("Down", [&] { QTest::keyClick(&table(), Qt::Key_Down); });
    EXPECT_EQ(selectedRow(), 2);
    shapesLessThanTheFlood("Space", [&] { QTest::keyClick(&table(), Qt::Key_Space); });
    EXPECT_EQ(data->selectedRowIDs(), std::set<std::string>{"id2"});
    EXPECT_EQ(selectedRow(), 3) << "the next row after the bookmark";
    shapesLessThanTheFlood("Ctrl+B", [&] { QTest::keyClick(&table(), Qt::Key_B, Qt::ControlModifier); });
    EXPECT_EQ(data->selectedRowIDs().size(), 200u);

    // A copy of the cell gives all of it.
    table().setCurrentIndex(table().model()->index(2, name));
    QTest::keySequence(&table(), QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), floodOfMarks());
}

} // namespace
} // namespace quarn::kit
