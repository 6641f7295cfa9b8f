#pragma once

#include "updater/app/tests/e2e/UpdateSandbox.h"

#include <QString>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

// What an update through the window ended with, as a test reads it.
namespace quarn::updater::e2e {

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
