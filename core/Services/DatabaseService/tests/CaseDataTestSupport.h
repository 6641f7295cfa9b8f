#pragma once

#include "core/Models/ResultTable.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/DatabaseService/DatabaseService.h"
#include "core/Services/DatabaseService/MainThreadDelivery.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace quarn::test {

// Stands in for the application's main thread: tasks for it are queued, and the
// test thread runs them when it drains the queue.
class MainThreadQueue {
public:
    MainThreadQueue()
    {
        setMainThreadExecutor([this](std::function<void()> task) {
            {
                const std::lock_guard lock(mutex_);
                tasks_.push_back(std::move(task));
            }
            queued_.notify_all();
        });
    }
    ~MainThreadQueue() { setMainThreadExecutor({}); }
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Runs what is queued now; returns how many tasks ran.
    std::size_t drain()
    {
        std::deque<std::function<void()>> tasks;
        {
            const std::lock_guard lock(mutex_);
            tasks.swap(tasks_);
        }
        for (auto& task : tasks)
            task();
        return tasks.size();
    }

    // Runs queued tasks as they arrive until `done` holds; false when it did not within the limit.
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            {
                std::unique_lock lock(mutex_);
                if (!queued_.wait_until(lock, deadline, [this] { return !tasks_.empty(); }))
                    return false;
            }
            drain();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::function<void()>> tasks_;
};

inline TableRow makeRow(std::string id, RowData data)
{
    return std::make_shared<ResultTableRow>(std::move(id), std::move(data));
}

// The rows of a case table as a result table holds them: "Record No." as id, every cell as text.
inline TableRows resultRows(const std::vector<DatabaseRow>& rows)
{
    TableRows result;
    for (const auto& row : rows) {
        RowData data;
        for (const auto& [column, value] : row)
            data.emplace(column, fromAnyDatabaseValue(value));
        auto id = data.at(std::string(CaseColumnKeys::recordNoKey));
        result.push_back(makeRow(std::move(id), std::move(data)));
    }
    return result;
}

// The ids of the rows whose "Bookmarked" column holds 1.
inline std::set<std::string> storedBookmarks(const std::filesystem::path& dbURL)
{
    DatabaseService service;
    const auto rows = service.loadSQLiteTableData(dbURL, std::nullopt).get().rows;
    std::set<std::string> ids;
    for (const auto& row : rows)
        if (row.at(std::string(CaseColumnKeys::bookmarkKey)) == SQLiteValue(std::int64_t{1}))
            ids.insert(fromAnyDatabaseValue(row.at(std::string(CaseColumnKeys::recordNoKey))));
    return ids;
}

} // namespace quarn::test
