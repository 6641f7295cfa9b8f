#pragma once

#include "testing/VirtualDisplay.h"

#include <filesystem>
#include <functional>

namespace quarn::testing {

// The main of a test program whose windows, and those of the programs it
// starts, are real X windows on any machine: the run's own temporary folder
// (TestRunFolder), handed to `prepare` first, Qt's settings in it, a virtual X
// display of its own (VirtualDisplay, as `setup` says), and one QApplication
// on it for all the tests, each of which must leave the process as it found
// it. When the display cannot be had, no test runs and the run fails, saying
// why.
int runTestsOnAVirtualDisplay(int argc, char** argv,
                              const std::function<void(const std::filesystem::path& runFolder)>& prepare = {},
                              const DisplaySetup& setup = {});

} // namespace quarn::testing
