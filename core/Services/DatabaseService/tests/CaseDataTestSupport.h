#pragma once

#include "core/Models/ResultTable.h"
#include "core/Models/ResultTableRow.h"
#include "core/Services/DatabaseService/DatabaseService.h"
#include "core/Utils/MainThread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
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

// Holds back every thread but the one that made it, at each pass(), until it
// opens, so that work of those threads stays in the building as long as a test
// needs. It opens by itself after 10 s, so that code which waits for that work
// fails instead of hanging; timedOut() then tells.
class WorkerGate {
public:
    void open()
    {
        {
            const std::lock_guard lock(mutex_);
            opened_ = true;
        }
        opens_.notify_all();
    }

    void pass() const
    {
        if (std::this_thread::get_id() == owner_)
            return;
        std::unique_lock lock(mutex_);
        if (!opens_.wait_for(lock, std::chrono::seconds(10), [&] { return opened_; }))
            timedOut_ = true;
        opened_ = true;
    }

    bool timedOut() const
    {
        const std::lock_guard lock(mutex_);
        return timedOut_;
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    mutable std::condition_variable opens_;
    mutable bool opened_ = false;
    mutable bool timedOut_ = false;
};

// A row whose id, read on any thread but the gate's, waits for the gate: a
// bookmark-all of such rows is built only once the gate opens.
class HeldRow : public ResultTableRow {
public:
    HeldRow(const TableRowRenderable& row, std::shared_ptr<const WorkerGate> gate)
        : ResultTableRow(row.id(), cellsOf(row)), gate_(std::move(gate))
    {
    }
    const std::string& id() const override
    {
        gate_->pass();
        return ResultTableRow::id();
    }

private:
    static RowData cellsOf(const TableRowRenderable& row)
    {
        RowData cells;
        for (const auto& [column, text] : row.data())
            cells.emplace(std::string(column), std::string(text));
        return cells;
    }
    std::shared_ptr<const WorkerGate> gate_;
};

// The rows of `rows`, each held by `gate`.
inline TableRows heldRows(const TableRows& rows, const std::shared_ptr<const WorkerGate>& gate)
{
    TableRows held;
    for (const auto& row : rows)
        held.push_back(std::make_shared<HeldRow>(*row, gate));
    return held;
}

// A case database service whose bookmark writes wait until released, so a
// test can act while a write runs. It lets them go by itself after 10 s, so
// that code which waits for a write fails instead of hanging.
class BlockingDatabaseService : public DatabaseService {
public:
    void updateColumnValueForRow(const std::optional<std::filesystem::path>& dbURL, const std::string& columnName,
                                 const SQLiteValue& newValue, const std::string& primaryKeyColumn,
                                 const SQLiteValue& primaryKeyValue) override
    {
        hold();
        DatabaseService::updateColumnValueForRow(dbURL, columnName, newValue, primaryKeyColumn, primaryKeyValue);
    }
    void updateColumnValueForRows(const std::optional<std::filesystem::path>& dbURL, const std::string& columnName,
                                  const SQLiteValue& newValue, const std::string& primaryKeyColumn,
                                  const std::vector<SQLiteValue>& primaryKeyValues) override
    {
        hold();
        DatabaseService::updateColumnValueForRows(dbURL, columnName, newValue, primaryKeyColumn, primaryKeyValues);
    }

    // Blocks until a write has started and waits.
    bool waitUntilWriting()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return writing_; });
    }
    // Whether a write still waits to be released.
    bool isHolding() const
    {
        const std::lock_guard lock(mutex_);
        return writing_ && !released_;
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    void hold()
    {
        std::unique_lock lock(mutex_);
        writing_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
        released_ = true;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool writing_ = false;
    bool released_ = false;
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
