// Preloaded into a program under test: the program stops itself (SIGSTOP)
// right after the first call of a kind that succeeds, so that a test acts at
// that very moment (a signal, a closed pipe, a folder swapped for a link) and
// not at a guessed time, and then lets it go on with SIGCONT. The environment
// chooses the moment (testing/ProcessStops.h sets it):
//
//   QUARN_STOP_AFTER_FIRST  "rename" (renameat, renameat2) or "removal"
//                           (unlinkat, through which the tools remove)
//   QUARN_STOP_IN           when set, only a call whose entry lies in this
//                           folder counts: the folder as the call reaches it,
//                           told by its identity, whatever path leads there
//
// Nothing else is changed: each call is passed on as it came.

#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <climits>
#include <optional>
#include <string_view>

namespace {

enum class Call { rename, removal };

struct StopPoint {
    std::optional<Call> call; // none: the program is never stopped
    std::optional<struct stat> folder;
};

StopPoint chosenStopPoint()
{
    StopPoint point;
    const char* call = ::getenv("QUARN_STOP_AFTER_FIRST");
    if (call != nullptr && std::string_view(call) == "rename")
        point.call = Call::rename;
    else if (call != nullptr && std::string_view(call) == "removal")
        point.call = Call::removal;
    if (const char* folder = ::getenv("QUARN_STOP_IN")) {
        // A folder that is not there cannot hold the entry: never stopped.
        if (struct stat identity {}; ::stat(folder, &identity) == 0)
            point.folder = identity;
        else
            point.call.reset();
    }
    return point;
}

// Read as the program is loaded, before any call of its own.
const StopPoint stopPoint = chosenStopPoint();
std::atomic<bool> stopped = false;

// Whether the entry `name`, relative to the folder `at`, lies in the chosen
// folder. Looked at before the call, which may take the entry away; without
// allocating, as a signal handler may make the call.
bool inChosenFolder(int at, const char* name)
{
    if (!stopPoint.folder)
        return true;
    char folder[PATH_MAX] = ".";
    if (const char* slash = ::strrchr(name, '/')) {
        const std::size_t length = slash == name ? 1 : static_cast<std::size_t>(slash - name);
        if (length >= sizeof folder)
            return false;
        ::memcpy(folder, name, length);
        folder[length] = '\0';
    }
    struct stat identity {};
    return ::fstatat(at, folder, &identity, 0) == 0 && identity.st_dev == stopPoint.folder->st_dev
        && identity.st_ino == stopPoint.folder->st_ino;
}

// Whether a call of the kind `call` on the entry `name` of `at` is one to stop after.
bool counts(Call call, int at, const char* name)
{
    return stopPoint.call == call && !stopped.load() && inChosenFolder(at, name);
}

int stoppedAfter(bool counting, int status)
{
    if (counting && status == 0 && !stopped.exchange(true))
        ::raise(SIGSTOP);
    return status;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int renameat2(int from, const char* oldName, int to, const char* newName, unsigned int flags)
{
    static const auto rename = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    const bool counting = counts(Call::rename, from, oldName);
    return stoppedAfter(counting, rename(from, oldName, to, newName, flags));
}

extern "C" int renameat(int from, const char* oldName, int to, const char* newName)
{
    static const auto rename = next<int (*)(int, const char*, int, const char*)>("renameat");
    const bool counting = counts(Call::rename, from, oldName);
    return stoppedAfter(counting, rename(from, oldName, to, newName));
}

extern "C" int unlinkat(int at, const char* name, int flags)
{
    static const auto unlink = next<int (*)(int, const char*, int)>("unlinkat");
    const bool counting = counts(Call::removal, at, name);
    return stoppedAfter(counting, unlink(at, name, flags));
}
