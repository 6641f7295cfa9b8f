// Preloaded into a program under test: the program stops (SIGSTOP) right
// after its first rename that succeeds, so that a test acts at that very
// moment (a signal, a closed pipe) and not at a guessed time, and then lets it
// go on with SIGCONT.

#include <dlfcn.h>
#include <signal.h>
#include <stdio.h>

#include <atomic>

namespace {

std::atomic<bool> stopped = false;

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int stopAfterTheFirst(int status)
{
    if (status == 0 && !stopped.exchange(true))
        ::raise(SIGSTOP);
    return status;
}

} // namespace

extern "C" int renameat2(int from, const char* oldName, int to, const char* newName, unsigned int flags)
{
    static const auto rename = next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    return stopAfterTheFirst(rename(from, oldName, to, newName, flags));
}

extern "C" int renameat(int from, const char* oldName, int to, const char* newName)
{
    static const auto rename = next<int (*)(int, const char*, int, const char*)>("renameat");
    return stopAfterTheFirst(rename(from, oldName, to, newName));
}
