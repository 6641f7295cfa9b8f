#include "testing/AnotherAccount.h"

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quarn::testing {

ActingAsAnotherAccount::ActingAsAnotherAccount() : groups_(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)))
{
    groups_.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups_.size()), groups_.data()), 0)));
    const gid_t group = anotherAccount;
    // glibc changes the IDs of every thread of the process. The saved IDs stay
    // the super-user's, which the destructor takes back.
    if (::setgroups(1, &group) != 0 || ::setresgid(group, group, 0) != 0 || ::setresuid(anotherAccount, anotherAccount, 0) != 0)
        why_ = std::string("cannot act as another account: ") + std::strerror(errno);
    // A process whose IDs changed is not dumpable, which would make its own
    // /proc/self/fd the super-user's; a program the account starts is.
    ::prctl(PR_SET_DUMPABLE, 1);
}

ActingAsAnotherAccount::~ActingAsAnotherAccount()
{
    if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0 || ::setgroups(groups_.size(), groups_.data()) != 0)
        std::abort(); // a test process left acting as another account would fail every later test for no reason it says
    ::prctl(PR_SET_DUMPABLE, 1);
}

} // namespace quarn::testing
