/*
 * Checks the ready-made sample objects: a wide table of generated rows, a small table and a mock
 * table whose selection is changed, and the groups of sample plugins. The tests share no state;
 * each builds its samples anew and reads them back through their accessors. The fixed sizes and
 * names asserted here must change together with the samples.
 */
#include "core/Models/Plugin.h"
#include "core/Models/ResultTable.h"
#include "core/Services/_Mocks/MockTableData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace quarn {
namespace {

TEST(SampleTables, WideMockFillsEveryCellFromItsColumnPool)
{
    // Even without rows the table has its 15 headers.
    EXPECT_EQ(ResultTable::wideMock(0)->headers().size(), 15U);
    EXPECT_TRUE(ResultTable::wideMock(0)->rows().empty());

    const auto table = ResultTable::wideMock(21);
    ASSERT_EQ(table->rows().size(), 21U);
    EXPECT_EQ(table->name(), "WideMockTable");
    // The table's own rowCount() is separate from the rows it holds: 0 here although rows() has
    // 21.
    EXPECT_EQ(table->rowCount(), 0);
    // Distinct values found per column, keyed by header.
    std::map<std::string, std::set<std::string>> seen;
    for (std::size_t index = 0; index < table->rows().size(); ++index) {
        const auto& row = table->rows()[index];
        EXPECT_EQ(row->data().size(), 15U);
        // Every tenth row, counted from 0, has an oversized comment: rows 0, 10 and 20 of these
        // 21. They are left out of the pool count below.
        const bool isLong = row->cellValue("Comments").size() > 10'000;
        EXPECT_EQ(isLong, index % 10 == 0) << "row " << index;
        for (const std::string& title : table->headers())
            if (title != "Comments" || !isLong)
                seen[title].insert(row->cellValue(title));
    }
    for (const auto& [title, values] : seen)
        EXPECT_LE(values.size(), 5U) << title << " takes values outside its pool of five";
}

TEST(SampleTables, SampleSelectionChangesMemoryOnly)
{
    const auto& table = ResultTable::mock();
    EXPECT_EQ(table->name(), "Networks");
    ASSERT_EQ(table->rows().size(), 4U);
    EXPECT_EQ(table->headers().size(), 6U);
    const std::string first = table->rows().front()->id();
    table->toggleSingleRow(first);
    EXPECT_TRUE(table->selectedRowIDs().contains(first));
    table->toggleSingleRow(first);
    EXPECT_FALSE(table->selectedRowIDs().contains(first));

    const auto data = std::make_shared<MockTableData>();
    EXPECT_EQ(data->name(), "Mock Plugin");
    EXPECT_TRUE(data->headers().empty());
    EXPECT_EQ(data->rows().size(), 4U);
    // Unlike the ResultTable above, the mock ends with no selection after all three calls, even
    // though two of them pass true.
    data->toggleSelectAll(true);
    data->toggleSingleRow(data->rows().front()->id());
    data->selectAll(true, true);
    EXPECT_FALSE(data->isSelectAll());
    EXPECT_TRUE(data->selectedRowIDs().empty());
}

TEST(SampleTables, SampleGroupsHoldSeventyQueuedPlugins)
{
    const std::vector<PluginGroup> groups = PluginGroup::sampleData();
    ASSERT_EQ(groups.size(), 7U);
    EXPECT_EQ(groups[0].title(), "Apple Apps");
    EXPECT_EQ(groups[6].title(), "Third-Party Apps");
    for (const PluginGroup& group : groups) {
        ASSERT_EQ(group.plugins().size(), 10U);
        for (const Plugin& plugin : group.plugins()) {
            EXPECT_EQ(plugin.status(), "Queued");
            EXPECT_EQ(plugin.table()->rows().size(), 100U);
        }
    }
    // Indexes count from 0 but plugin names from 1, so index 2 is "Media Plugin 3".
    EXPECT_EQ(groups[4].plugins()[2].name(), "Media Plugin 3");
    EXPECT_EQ(groups[4].plugins()[2].paths(), std::vector<std::string>{"path/to/media/plugin3.plist"});
}

} // namespace
} // namespace quarn
