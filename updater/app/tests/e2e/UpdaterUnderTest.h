#pragma once

#include "updater/app/QUARNVESKUpdaterApp.h"
#include "updater/core/LogStore.h"
#include "updater/core/Utils/InstanceLock.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quarn::updater {
class UpdaterWindow;
}

namespace quarn::updater::e2e {

// The updater as the application starts it on the simulated Mac named by
// QUARN_SIM_ROOT: the orchestrator has the Mac's environment and the services
// of the real composition, the helper is the one built into the updater's
// bundle, and its window is open on screen. It holds the Mac's updater lock,
// which another updater must not hold. Needs a QApplication.
class UpdaterUnderTest {
public:
    UpdaterUnderTest();

    UpdaterWindow& window() const { return *window_; }
    UpdateOrchestrator& orchestrator() { return app_.orchestrator(); }

    // The lines of the updater's log file, once it holds the store's last line.
    std::vector<std::string> logFileLines() const;

private:
    // Taken before anything else, as the program takes it.
    InstanceLock lock_;
    std::unique_ptr<LogStore> logStore_;
    QUARNVESKUpdaterApp app_;
    UpdaterWindow* window_;
};

// The program of the built updater's bundle, as a user starts it.
std::filesystem::path builtUpdaterProgram();

// Whether `expected` occurs in `lines` in this order, other lines between them allowed.
bool containsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected);

} // namespace quarn::updater::e2e
