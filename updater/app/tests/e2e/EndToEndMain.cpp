// The end-to-end tests' main: a virtual X display of their own, so the
// updater's windows are real windows even on a machine without a screen, and
// one simulated Mac folder for the process, which the platform layer reads
// from QUARN_SIM_ROOT before anything else asks for it.
#include "testing/DisplayTestMain.h"
#include "testing/TestRunFolder.h"

#include <cstdlib>

int main(int argc, char** argv)
{
    return quarn::testing::runTestsOnAVirtualDisplay(argc, argv, [](const std::filesystem::path&) {
        // Every account of the Mac passes through the folders down to it, as
        // on a Mac: the tests run the updater as a second account. Under a
        // folder whose name is not ASCII, as a user's home folder may be.
        const std::filesystem::path mac = quarn::testing::systemTemporaryRunFolder() / "jos\xC3\xA9" / "mac";
        ::setenv("QUARN_SIM_ROOT", mac.c_str(), 1);
    });
}
