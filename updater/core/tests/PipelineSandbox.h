#pragma once

#include "updater/core/tests/MainThreadEvents.h"
#include "updater/core/tests/SimulatedMacSandbox.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace quarn::updater::testing {

// The simulated Mac with an orchestrator over it for the core's tests, whose
// program has no application object of its own: the fixture makes it, as the
// main thread's.
class PipelineSandboxTest : public OrchestratorSandbox {
protected:
    void SetUp() override
    {
        mainThreadApplication();
        OrchestratorSandbox::SetUp();
    }

    // Whether `expected` occurs in `lines` in this order, other lines between them allowed.
    static bool containsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
    {
        auto at = lines.begin();
        for (const auto& line : expected) {
            at = std::find(at, lines.end(), line);
            if (at == lines.end())
                return false;
            ++at;
        }
        return true;
    }

    // The log file's lines once it holds `count` of them (its writes are queued),
    // or as they are after a generous time.
    std::vector<std::string> logFileLines(std::size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::vector<std::string> lines;
            std::ifstream file(logStore.logFileURL());
            for (std::string line; std::getline(file, line);)
                lines.push_back(line);
            if (lines.size() >= count || std::chrono::steady_clock::now() >= deadline)
                return lines;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

} // namespace quarn::updater::testing
