#pragma once

#include "core/Models/ResultTable.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/DatabaseService/DatabaseService.h"
#include "core/Utils/MainThread.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace quarn::test {

// Stands in for the application's main thread: work for it waits in a queue
// until the test thread runs it.
class QueuedMainThread {
public:
    QueuedMainThread() { mainThread::setExecutor(queue_); }
    ~QueuedMainThread() { mainThread::setExecutor(nullptr); }
    QueuedMainThread(const QueuedMainThread&) = delete;
    QueuedMainThread& operator=(const QueuedMainThread&) = delete;

    // Runs what is queued now; returns how many pieces of work ran.
    std::size_t drain() { return queue_->runPending(); }

    // Runs queued work as it arrives until `done` holds; false when it did not within the limit.
    // `done` is asked again at least every 10 ms, so a state another thread reaches is seen soon.
    bool runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20))
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            queue_->runNext(std::min(left, std::chrono::milliseconds(10)));
        }
        return true;
    }

private:
    std::shared_ptr<quarn::MainThreadQueue> queue_ = std::make_shared<quarn::MainThreadQueue>();
};

inline TableRow makeRow(std::string id, RowData data)
{
    return std::make_shared<ResultTableRow>(std::move(id), std::move(data));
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
