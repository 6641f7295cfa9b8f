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

// The built updater's bundle.
std::filesystem::path builtUpdaterBundle();

// The updater as the application starts it on the simulated Mac named by
// QUARN_SIM_ROOT: the orchestrator has the Mac's environment and the services
// of the real composition, the helper is the one of the updater's bundle
// (the built one, or `bundle`), and its window is open on screen. It holds
// the Mac's updater lock, which another updater must not hold. Needs a
// QApplication.
class UpdaterUnderTest {
public:
    explicit UpdaterUnderTest(const std::filesystem::path& bundle = builtUpdaterBundle());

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
// A copy of the built updater's bundle that another account of the Mac
// reaches wherever the build lies (testing::copyForAnotherAccount).
std::filesystem::path updaterBundleForAnotherAccount();
// Its program, in `bundle`.
std::filesystem::path updaterProgramIn(const std::filesystem::path& bundle);

// Whether `expected` occurs in `lines` in this order, other lines between them allowed.
bool containsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected);

} // namespace quarn::updater::e2e
