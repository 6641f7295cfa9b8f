#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quarn::testing {

// The user and group ID of another account of the machine, one with no rights
// on the files of the account that runs the tests (nobody).
inline constexpr uid_t anotherAccount = 65534;

// The test process, with every thread and every program it starts, acting as
// that account while this lives, as when the account runs the program under
// test (the super-user's rights only kept to come back); the super-user again
// after. Needs the super-user.
class ActingAsAnotherAccount {
public:
    ActingAsAnotherAccount();
    ~ActingAsAnotherAccount();
    ActingAsAnotherAccount(const ActingAsAnotherAccount&) = delete;
    ActingAsAnotherAccount& operator=(const ActingAsAnotherAccount&) = delete;

    // Whether the process acts as the account; else why not.
    bool acting() const { return why_.empty(); }
    const std::string& why() const { return why_; }

private:
    std::vector<gid_t> groups_;
    std::string why_;
};

} // namespace quarn::testing
