#pragma once

#include "testing/TemporaryDirectory.h"

#include <filesystem>
#include <string>

namespace quarn::testing {

// A stand-in for sudo that records its arguments and the password line it
// reads on standard input, then runs the rest of its command line as the
// current user ("-S" and a leading "--" dropped).
class FakeSudo {
public:
    FakeSudo();

    std::string path() const { return (folder_ / "sudo").string(); }
    // One argument per line.
    std::string arguments() const;
    std::string password() const;
    bool ran() const;
    // Forgets the last run.
    void reset() const;

private:
    TemporaryDirectory folder_;
};

} // namespace quarn::testing
