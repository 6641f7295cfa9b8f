#include "testing/AnotherAccount.h"

#include "testing/TestRunFolder.h"

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <string_view>
#include <utility>

namespace quarn::testing {

ActingAsAnotherAccount::ActingAsAnotherAccount() : groups_(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)))
{
    groups_.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups_.size()), groups_.data()), 0)));
    ::getresuid(&user_[0], &user_[1], &user_[2]);
    ::getresgid(&group_[0], &group_[1], &group_[2]);
    const gid_t group = anotherAccount;
    // glibc changes the IDs of every thread of the process. The saved IDs stay
    // the super-user's, which the destructor takes back.
    groupsChanged_ = ::setgroups(1, &group) == 0;
    groupChanged_ = groupsChanged_ && ::setresgid(group, group, 0) == 0;
    userChanged_ = groupChanged_ && ::setresuid(anotherAccount, anotherAccount, 0) == 0;
    if (!userChanged_) {
        why_ = std::string("cannot act as another account: ") + std::strerror(errno);
        return;
    }
    // A process whose IDs changed is not dumpable, which would make its own
    // /proc/self/fd the super-user's; a program the account starts is.
    ::prctl(PR_SET_DUMPABLE, 1);
}

ActingAsAnotherAccount::~ActingAsAnotherAccount()
{
    // A test process left acting as another account would fail every later
    // test for no reason it says.
    if ((userChanged_ && ::setresuid(user_[0], user_[1], user_[2]) != 0)
        || (groupChanged_ && ::setresgid(group_[0], group_[1], group_[2]) != 0)
        || (groupsChanged_ && ::setgroups(groups_.size(), groups_.data()) != 0))
        std::abort();
    if (userChanged_)
        ::prctl(PR_SET_DUMPABLE, 1);
}

namespace {

namespace fs = std::filesystem;

// `from` at `to`: hard links share the built files' modes, which the build
// gives every account to read and run; a disk of its own gets copies.
void copyLinkingWherePossible(const fs::path& from, const fs::path& to)
{
    std::error_code linking;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::create_hard_links, linking);
    if (!linking)
        return;
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
}

// Whether a program of the tests run as the other account needs a copy of
// `file` to read it, as that account asks: wherever the file lies, the
// folders above it decide. A process that cannot act as the account runs no
// program as it.
bool anotherAccountNeedsACopyOf(const fs::path& file)
{
    const ActingAsAnotherAccount account;
    return account.acting() && ::access(file.c_str(), R_OK) != 0;
}

} // namespace

fs::path copyForAnotherAccount(const fs::path& built, const std::vector<fs::path>& beside)
{
    static std::mutex mutex;
    static std::map<std::pair<fs::path, std::vector<fs::path>>, fs::path> copies;
    const std::lock_guard lock(mutex);
    const auto key = std::pair(built, beside);
    if (const auto made = copies.find(key); made != copies.end())
        return made->second;

    std::string pattern = (systemTemporaryRunFolder() / "copy-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot make a folder in " + pattern);
    const fs::path folder = pattern;
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                | fs::perms::others_read | fs::perms::others_exec);
    copyLinkingWherePossible(built, folder / built.filename());
    for (const fs::path& companion : beside)
        copyLinkingWherePossible(built.parent_path() / companion, folder / companion);
    return copies.emplace(key, folder / built.filename()).first->second;
}

void letAnotherAccountReadTheLeakSuppressions()
{
    const char* options = std::getenv("LSAN_OPTIONS");
    if (::geteuid() != 0 || options == nullptr)
        return;
    std::string text = options;
    constexpr std::string_view key = "suppressions=";
    const std::size_t start = text.find(key);
    if (start == std::string::npos)
        return;
    const std::size_t file = start + key.size();
    const std::size_t end = std::min(text.find_first_of(": ", file), text.size());
    const std::string suppressions = text.substr(file, end - file);
    // A checkout that every account passes through needs no copy, and a
    // program that a test program started (a death test's child) has the copy
    // already: it makes no run folder of its own for one.
    if (!anotherAccountNeedsACopyOf(suppressions))
        return;
    text.replace(file, end - file, copyForAnotherAccount(suppressions).string());
    ::setenv("LSAN_OPTIONS", text.c_str(), 1);
}

} // namespace quarn::testing
