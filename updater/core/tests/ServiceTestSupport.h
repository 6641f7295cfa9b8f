#pragma once

#include "core/Utils/QLogger.h"
#include "updater/core/LogStore.h"
#include "updater/core/tests/MainThreadEvents.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace quarn::updater::testing {

// Runs a service call on a worker thread, as the pipeline does, while the main
// thread delivers what the call logs; returns (or throws) what the call did,
// with every line it logged already in the store.
template <typename Work>
auto callOnWorkerThread(Work&& work)
{
    mainThreadApplication();
    auto result = std::async(std::launch::async, std::forward<Work>(work));
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // The core logger's file writer must be idle before the program ends: a
    // line still queued at exit would be written after its state is gone.
    QLogger::waitUntilWritten();
    return result.get();
}

// The names in a folder, in order.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// The store's lines without their time: "[INFO] Download cache cleared".
inline std::vector<std::string> loggedLines(const LogStore& logStore)
{
    std::vector<std::string> lines;
    for (const std::string& line : logStore.logLines())
        lines.push_back(line.substr(line.find("] ") + 2));
    return lines;
}

} // namespace quarn::updater::testing
