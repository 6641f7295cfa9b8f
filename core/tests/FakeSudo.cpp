/*
 * Puts a shell script named sudo in its own folder; it records its arguments and the password line
 * from standard input, then runs the given command.
 */
#include "core/tests/FakeSudo.h"

#include "core/tests/TestFiles.h"

#include <fstream>

namespace fs = std::filesystem;

namespace quarn::testing {
FakeSudo::FakeSudo()
{
    const auto folder = folder_.path().string();
    // The first argument and an optional "--" are dropped, so "-S -- ls /tmp" runs "ls /tmp".
    std::ofstream(folder_ / "sudo") << "#!/bin/sh\n"
                                       "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + folder + "/arguments'\n"
                                       "IFS= read -r password; printf '%s' \"$password\" > '" + folder + "/password'\n"
                                       "shift\n"
                                       "[ \"$1\" = -- ] && shift\n"
                                       "exec \"$@\"\n";
    fs::permissions(folder_ / "sudo", fs::perms(0755));
}

std::string FakeSudo::arguments() const
{
    return readFile(folder_ / "arguments");
}

std::string FakeSudo::password() const
{
    return readFile(folder_ / "password");
}

bool FakeSudo::ran() const
{
    return fs::exists(folder_ / "arguments");
}

void FakeSudo::reset() const
{
    // Removing this file also makes ran() false again.
    fs::remove(folder_ / "arguments");
    fs::remove(folder_ / "password");
}

} // namespace quarn::testing
