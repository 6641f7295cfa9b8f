#pragma once

#include "core/Models/ResultTable.h"
#include "core/Qt/QtMainThreadExecutor.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/DatabaseService/tests/CaseDataTestSupport.h"
#include "core/Services/ReportServices/TableProtocols.h"
#include "designkit/DataViews/ResultsTable/QuarnTableViewDelegate.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarn::kit {

// What a results table tells its delegate, in order: "toggle <id> on|off",
// "all on|off" and "<action's raw value> <id>", and the table name of each.
class RecordingDelegate : public QuarnTableViewDelegate {
public:
    void didToggleSingleRow(const TableRowRenderable& row, bool isSelected, const std::string& tableName) override
    {
        record("toggle " + row.id() + (isSelected ? " on" : " off"), tableName);
    }
    void didToggleSelectAll(const std::string& tableName, bool isSelected) override
    {
        record(std::string("all ") + (isSelected ? "on" : "off"), tableName);
    }
    void didPerformAction(QuarnNSTableMenuActionType action, const TableRowRenderable& row,
                          const std::string& tableName) override
    {
        record(std::to_string(QuarnNSTableMenuAction::rawValue(action)) + " " + row.id(), tableName);
    }
    void clear()
    {
        events.clear();
        tableNames.clear();
    }
    std::vector<std::string> events;
    std::vector<std::string> tableNames;

private:
    void record(std::string event, const std::string& tableName)
    {
        events.push_back(std::move(event));
        tableNames.push_back(tableName);
    }
};

// The suite's environment makes Qt's event loop the core's main thread; a test
// that puts in a main thread of its own gets Qt's back when it ends.
struct QtMainThreadAfterwards {
    ~QtMainThreadAfterwards() { QtMainThreadExecutor::install(); }
};

// A table data object with no database: bookmarks change in memory only.
class MemoryTableData : public TableDataType {
public:
    MemoryTableData(std::vector<std::string> headers, TableRows rows)
        : TableDataType(UUID(), "Results", std::nullopt, std::move(headers), rows, false, {})
    {
        setFilteredRows(std::move(rows));
    }
    void toggleSelectAll(bool) override { setIsSelectAll(!isSelectAll()); }
    void toggleSingleRow(const std::string& rowID) override
    {
        changeSelectedRowIDs([&](std::set<std::string>& ids) {
            if (!ids.erase(rowID))
                ids.insert(rowID);
        });
    }
    void selectAll(bool select, bool) override
    {
        changeSelectedRowIDs([&](std::set<std::string>& ids) {
            for (const auto& row : filteredRows())
                select ? void(ids.insert(row->id())) : void(ids.erase(row->id()));
        });
    }
};

// A row that counts how often its id is read on the thread that made it, the
// main thread: a pass over many such rows there shows in the count.
class CountedRow : public ResultTableRow {
public:
    CountedRow(const TableRowRenderable& row, std::shared_ptr<std::atomic<std::size_t>> mainThreadReads)
        : ResultTableRow(row.id(), cellsOf(row)), reads_(std::move(mainThreadReads))
    {
    }
    const std::string& id() const override
    {
        if (std::this_thread::get_id() == owner_)
            ++*reads_;
        return ResultTableRow::id();
    }

    static RowData cellsOf(const TableRowRenderable& row)
    {
        RowData cells;
        for (const auto& [column, text] : row.data())
            cells.emplace(std::string(column), std::string(text));
        return cells;
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::shared_ptr<std::atomic<std::size_t>> reads_;
};

// The rows of `rows`, each counting its id's reads on the main thread in `mainThreadReads`.
inline TableRows countedRows(const TableRows& rows, const std::shared_ptr<std::atomic<std::size_t>>& mainThreadReads)
{
    TableRows counted;
    for (const auto& row : rows)
        counted.push_back(std::make_shared<CountedRow>(*row, mainThreadReads));
    return counted;
}

// The same row with the note `note`.
inline TableRow withNote(const TableRowRenderable& row, const std::string& note)
{
    RowData cells = CountedRow::cellsOf(row);
    cells["Note"] = note;
    return std::make_shared<ResultTableRow>(row.id(), std::move(cells));
}

// The cells of sample row `i`: "Name" "Item i" and "Size" "i KB", except a few rows without a size.
inline RowData sampleCells(int i)
{
    RowData cells{{"Name", "Item " + std::to_string(i)}};
    if (i % 250 != 7)
        cells["Size"] = std::to_string(i) + " KB";
    return cells;
}

inline std::shared_ptr<MemoryTableData> makeData(int rowCount)
{
    TableRows rows;
    for (int i = 0; i < rowCount; ++i) {
        RowData cells = sampleCells(i);
        if (i == 1)
            cells["Note"] = "checked";
        rows.push_back(std::make_shared<ResultTableRow>("id" + std::to_string(i), std::move(cells)));
    }
    return std::make_shared<MemoryTableData>(std::vector<std::string>{"Record No.", "Name", "Size", "Note"},
                                             std::move(rows));
}

// Sample rows with the "Name" of row 2 replaced by `name`.
inline std::shared_ptr<MemoryTableData> dataWithName(int rowCount, const std::string& name)
{
    TableRows rows = makeData(rowCount)->rows();
    rows[2] = std::make_shared<ResultTableRow>("id2", RowData{{"Name", name}, {"Size", "2 KB"}});
    return std::make_shared<MemoryTableData>(std::vector<std::string>{"Record No.", "Name", "Size", "Note"},
                                             std::move(rows));
}

// A "yyyy-MM-dd HH:mm:ss" time within two years from 2020 for sample row `row`;
// the rows' times are not in the rows' order.
inline std::string sampleDate(int row)
{
    using namespace std::chrono;
    const auto at = sys_days{year{2020} / 1 / 1} + minutes{(std::int64_t{row} * 7919) % 1'000'003};
    const auto day = floor<days>(at);
    const year_month_day date{day};
    const hh_mm_ss time{at - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld:00", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), long(time.hours().count()), long(time.minutes().count()));
    return text;
}

// A result table of `rowCount` sample rows, with a "Modified" date as well,
// over a new case database "Evidence" in `folder`, loaded as a case loads it
// (row ids "1" to "N", its "Record No."). A table without a database (`folder`
// empty) fails every write.
inline std::shared_ptr<ResultTable> makeCaseTable(const std::filesystem::path& folder, int rowCount,
                                                  const std::shared_ptr<DatabaseService>& service)
{
    std::vector<InputRow> input;
    input.reserve(static_cast<std::size_t>(rowCount));
    for (int i = 0; i < rowCount; ++i) {
        InputRow row;
        for (auto& [column, text] : sampleCells(i))
            row.emplace(column, std::move(text));
        row.emplace("Modified", sampleDate(i));
        input.push_back(std::move(row));
    }
    std::optional<std::filesystem::path> dbURL;
    if (!folder.empty())
        dbURL = service->createSQLiteDB("Evidence", "Evidence", {"Name", "Size", "Modified"},
                                        FixedColumnOptions::bookmark | FixedColumnOptions::notes, input, folder)
                    .get();
    TableRows rows;
    std::vector<std::string> headers{"Record No.", "Name", "Size", "Modified", "Bookmarked", "Note"};
    if (dbURL) {
        auto stored = service->loadSQLiteTableData(*dbURL, std::nullopt).get();
        rows = resultTableRows(std::move(stored.rows));
        headers = std::move(stored.headers);
    } else {
        for (int i = 0; i < rowCount; ++i) {
            RowData cells = sampleCells(i);
            cells.emplace("Modified", sampleDate(i));
            rows.push_back(test::makeRow(std::to_string(i + 1), std::move(cells)));
        }
    }
    auto table = std::make_shared<ResultTable>(UUID(), "Evidence", dbURL, std::move(headers), rows, false,
                                               std::nullopt, service, rowCount);
    table->setFilteredRows(std::move(rows));
    return table;
}

// `widget` drawn at its own size in points, over transparency.
inline QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

} // namespace quarn::kit
