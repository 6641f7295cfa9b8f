#pragma once

#include "updater/app/tests/e2e/UpdateSandbox.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// What an update through the window ended with, as a test reads it.
namespace quarn::updater::e2e {

// How long a test waits for an update through the window to end: several
// times what a run takes on a machine busy with twice as many processes as
// cores, so that only a run that hangs fails for it.
inline constexpr std::chrono::seconds wholeRun{300};
// The same for a run whose mounts hold back, which makes every mount attempt
// the updater allows: about twice as long as an ordinary run.
inline constexpr std::chrono::seconds runWithMountWaits{480};

// The completion screen's title, "Update Complete" or "Update Failed", once it
// shows within `limit`; empty otherwise.
QString completionTitle(std::chrono::milliseconds limit);

// Every item of the backup in `runFolder` was backed up and is back on the
// disk's mounted volumes, file by file. Fails the running test otherwise.
void expectEveryConfigurationOnTheDrive(const UpdateSandbox& sandbox, const std::filesystem::path& runFolder,
                                        const std::string& disk);

// The lines, each ended by a newline, as a failure message shows a log.
std::string joined(const std::vector<std::string>& lines);

} // namespace quarn::updater::e2e
