#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quarn::testing {

// The user and group ID of another account of the machine, one with no rights
// on the files of the account that runs the tests (nobody).
inline constexpr uid_t anotherAccount = 65534;

// The command line that runs what follows it as that account. Needs the
// super-user.
inline const std::vector<std::string> asAnotherAccount{"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                                       "--clear-groups"};

// The test process, with every thread and every program it starts, acting as
// that account while this lives, as when the account runs the program under
// test (the super-user's rights only kept to come back); the super-user again
// after. Needs the super-user: any other account, or a super-user who may not
// change its groups (the root of a user namespace), is left as it is and told
// why.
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
    // What the process was, and how far the change went: the destructor puts
    // back only what was changed.
    std::vector<gid_t> groups_;
    uid_t user_[3] = {};
    gid_t group_[3] = {};
    bool groupsChanged_ = false;
    bool groupChanged_ = false;
    bool userChanged_ = false;
    std::string why_;
};

// A copy of a built program, library or bundle that the other account reaches
// and runs wherever the build lies (a checkout in a home folder of mode 0700 is
// closed to it), with what `beside` names in the built one's folder beside it
// (the resources a program finds beside itself). Made at the first call for
// them, in a folder of the run's in the system's temporary folder
// (systemTemporaryRunFolder), and kept for the run: hard links where the disk
// allows them, else copies.
std::filesystem::path copyForAnotherAccount(const std::filesystem::path& built,
                                            const std::vector<std::filesystem::path>& beside = {});

// Points LSAN_OPTIONS, which the programs a test starts inherit, at a copy
// of the leak checker's suppressions file that another account reaches, where
// that account cannot read the file it names (a checkout in a private folder,
// under the system's temporary folder or anywhere else): the checker of a
// program run as that account stops it when it cannot read the file. For the
// test mains, before any thread starts; only the super-user acts as another
// account.
void letAnotherAccountReadTheLeakSuppressions();

} // namespace quarn::testing
