/*
 * Builds the updater inside the test's own process on the simulated Mac and opens its window. The
 * constructor takes the updater lock first, then hands app_ a function that makes the environment,
 * the log store and the orchestrator. Tests read the log back with logFileLines and check it with
 * containsInOrder.
 */
#include "updater/app/tests/e2e/UpdaterUnderTest.h"

#include "testing/AnotherAccount.h"
#include "updater/app/OrchestratorFactory.h"
#include "updater/app/UpdaterWindow.h"
#include "updater/app/tests/e2e/ScreenActions.h"
#include "updater/core/Utils/CancellableWait.h"

#include <QTest>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace quarn::updater::e2e {

namespace {

// Throws instead of returning nothing, so construction stops before app_ exists when the lock is
// taken.
InstanceLock theMacsUpdaterLock()
{
    std::optional<InstanceLock> lock = takeUpdaterLock();
    if (!lock)
        throw std::runtime_error("another updater runs on the simulated Mac");
    return std::move(*lock);
}

} // namespace

UpdaterUnderTest::UpdaterUnderTest(const std::filesystem::path& bundle)
    : lock_(theMacsUpdaterLock())
    , app_([this, bundle] {
        UpdaterEnvironment environment = simulatedMacEnvironment();
        // lock_ is declared before app_, so the descriptor is there when this runs and the lock is
        // held until app_ is gone.
        environment.instanceLockDescriptor = lock_.descriptor();
        // The test program is not inside the updater's bundle; the built one is.
        environment.mainBundlePath = bundle;
        // The simulated Mac counts mount requests, not seconds, so the 3- and
        // 5-second waits between mount attempts are a tenth as long, and still
        // end early when the run is asked to stop.
        environment.wait = [](std::chrono::nanoseconds duration, std::stop_token stopToken) {
            waitCancellably(duration / 10, std::move(stopToken));
        };
        // Made before the environment is moved away below. logStore_ is also declared before app_:
        // declared after it, its own initialisation would follow app_'s, and it would be destroyed
        // first.
        logStore_ = std::make_unique<LogStore>(environment.homeFolder);
        std::filesystem::create_directories(environment.restoreSourceLink.parent_path());
        return std::make_unique<UpdateOrchestrator>(std::move(environment), *logStore_);
    })
    , window_(&app_.openWindow())
{
    window_->move(40, 40);
    window_->activateWindow();
    (void)QTest::qWaitForWindowExposed(window_);
}

std::vector<std::string> UpdaterUnderTest::logFileLines() const
{
    // Fixed before the polling, so lines logged later are not waited for. With an empty store one
    // read is enough; after 10 seconds the last read is returned even if the line is missing.
    const std::string last = logStore_->logLines().empty() ? std::string() : logStore_->logLines().back();
    std::vector<std::string> lines;
    waitUntil([&] {
        lines.clear();
        std::ifstream file(logStore_->logFileURL());
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return last.empty() || (!lines.empty() && lines.back() == last);
    }, 10s);
    return lines;
}

std::filesystem::path builtUpdaterBundle()
{
    return QUARN_E2E_APP_BUNDLE;
}

std::filesystem::path updaterProgramIn(const std::filesystem::path& bundle)
{
    return bundle / "Contents/MacOS/QUARN VESK Updater";
}

std::filesystem::path builtUpdaterProgram()
{
    return updaterProgramIn(builtUpdaterBundle());
}

std::filesystem::path updaterBundleForAnotherAccount()
{
    return ::quarn::testing::copyForAnotherAccount(builtUpdaterBundle());
}

// Each text must be the whole end of a line after "] ", so "[x] Done" matches "Done" but "[x] Not
// Done" does not. An empty `expected` is always found.
bool containsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected)
{
    auto at = lines.begin();
    for (const auto& text : expected) {
        at = std::find_if(at, lines.end(), [&](const std::string& line) { return line.ends_with("] " + text); });
        if (at == lines.end())
            return false;
        // Goes past the match, so a text expected twice needs two lines: A, B, A holds {A, A} but
        // not {B, B}.
        ++at;
    }
    return true;
}

} // namespace quarn::updater::e2e
