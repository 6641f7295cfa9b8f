// Bookmarks made through the results table: the rows change in memory at once,
// the case database is written on the table's write queue in the order of the
// changes, and a write that fails is logged.

#include "designkit/DataViews/ResultsTable/QuarnNSTableViewController.h"
#include "designkit/DataViews/ResultsTable/tests/ResultsTableTestSupport.h"

#include "core/tests/CapturedLog.h"
#include "testing/TemporaryDirectory.h"

#include <SQLiteCpp/Database.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <set>
#include <string>

namespace quarn::kit {
namespace {

std::set<std::string> idsFrom(int first, int last)
{
    std::set<std::string> ids;
    for (int id = first; id <= last; ++id)
        ids.insert(std::to_string(id));
    return ids;
}

class ResultsTableBookmarkTest : public ::testing::Test {
protected:
    void make(std::shared_ptr<TableDataType> table)
    {
        controller = std::make_unique<QuarnNSTableViewController>(
            std::move(table), std::weak_ptr<QuarnTableViewDelegate>(), "", false, std::nullopt, std::nullopt,
            std::nullopt, QuarnNSTableMenuAction::allMenuOptions(), true,
            [](std::chrono::milliseconds, std::function<void()>) {});
        QCoreApplication::processEvents();
    }

    testing::TemporaryDirectory folder;
    std::shared_ptr<DatabaseService> service = std::make_shared<DatabaseService>();
    std::unique_ptr<QuarnNSTableViewController> controller;
};

TEST_F(ResultsTableBookmarkTest, MemoryChangesAtOnceAndTheDatabaseFollowsInOrder)
{
    const auto table = makeCaseTable(folder.path(), 40, service);
    make(table);
    const TableRow fifth = table->filteredRows()[4];
    {
        // Another connection holds the database: its writes wait, the window does not.
        SQLite::Database reader(table->dbURL()->string(), SQLite::OPEN_READONLY);
        reader.exec("BEGIN");
        SQLite::Statement read(reader, "SELECT * FROM \"Evidence\"");
        ASSERT_TRUE(read.executeStep());

        controller->selectAllRows(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(table->selectedRowIDs(), idsFrom(1, 40));
        EXPECT_TRUE(controller->headerCheckbox()->isChecked());

        controller->handleRowCheckboxToggle("5", true, fifth);
        QCoreApplication::processEvents();
        EXPECT_FALSE(table->selectedRowIDs().contains("5"));
        EXPECT_FALSE(controller->headerCheckbox()->isChecked());

        controller->selectAllRows(false);
        controller->handleRowCheckboxToggle("5", false, fifth);
        QCoreApplication::processEvents();
        EXPECT_EQ(table->selectedRowIDs(), (std::set<std::string>{"5"}));

        table->setFilteredRows({table->rows().begin() + 2, table->rows().begin() + 12}); // "3" to "12"
        controller->selectAllRows(true);
        QCoreApplication::processEvents();
        EXPECT_EQ(table->selectedRowIDs(), idsFrom(3, 12));
        EXPECT_FALSE(table->isSelectAll());
        read.reset();
        reader.exec("COMMIT");
    }
    table->waitUntilWrittenToDatabase();
    EXPECT_EQ(test::storedBookmarks(*table->dbURL()), table->selectedRowIDs());
}

TEST_F(ResultsTableBookmarkTest, AFailedWriteIsLoggedAndTheBookmarksStayInMemory)
{
    const auto table = makeCaseTable({}, 3, service);
    make(table);
    const auto logBefore = quarn::testing::capturedLog().size();
    controller->selectAllRows(true);
    QCoreApplication::processEvents();
    table->waitUntilWrittenToDatabase();
    EXPECT_EQ(table->selectedRowIDs(), idsFrom(1, 3));
    const auto log = quarn::testing::capturedLog().substr(logBefore);
    EXPECT_NE(log.find("Error updateFilteredRowsSelectionInDB Database path is invalid or nil."), std::string::npos)
        << log;
}

TEST_F(ResultsTableBookmarkTest, ARefreshRedecidesTheHeaderOnlyWhenBookmarksChangedSince)
{
    const auto data = makeData(4);
    make(data);
    controller->performFiltering("Item", false, std::nullopt, std::nullopt);
    controller->selectAllRows(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(controller->headerCheckbox()->isChecked());

    // The refresh that follows a bookmark keeps the header as the bookmark left it.
    controller->performFiltering("Item", false, std::nullopt, std::nullopt);
    EXPECT_TRUE(controller->headerCheckbox()->isChecked());

    // A bookmark changed outside the table is seen by the next refresh.
    data->toggleSingleRow("id2");
    controller->performFiltering("Item", false, std::nullopt, std::nullopt);
    EXPECT_FALSE(controller->headerCheckbox()->isChecked());
}

} // namespace
} // namespace quarn::kit
