// Preloaded into a program under test: each thread that Qt keeps data for,
// other than the main thread, is held back at its end, just before the C
// library runs the thread's key destructors (Qt's releases that data), until
// Qt deletes its key as the process exits, or for one second at most: as a
// thread descheduled on a loaded machine right at its end is. A program that
// ends without waiting for its threads to end then loses that data every
// time, rather than once in many runs.

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <pthread.h>
#include <string_view>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

extern "C" int __cxa_thread_atexit_impl(void (*)(void*), void*, void*);
extern "C" void* __dso_handle;

namespace {

using Destructor = void (*)(void*);

std::atomic<bool> qtKeyKnown = false;
pthread_key_t qtKey;
std::atomic<bool> qtKeyDeleted = false;
thread_local bool heldBack = false;

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

bool inQtCore(const void* address)
{
    Dl_info info{};
    return ::dladdr(address, &info) != 0 && info.dli_fname != nullptr
        && std::string_view(info.dli_fname).find("libQt6Core.so") != std::string_view::npos;
}

void holdBack(void*)
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (!qtKeyDeleted && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

} // namespace

extern "C" int pthread_key_create(pthread_key_t* key, Destructor destructor)
{
    static const auto create = next<int (*)(pthread_key_t*, Destructor)>("pthread_key_create");
    const int status = create(key, destructor);
    if (status == 0 && destructor != nullptr && !qtKeyKnown && inQtCore(reinterpret_cast<const void*>(destructor))) {
        qtKey = *key;
        qtKeyKnown = true;
    }
    return status;
}

extern "C" int pthread_key_delete(pthread_key_t key)
{
    static const auto remove = next<int (*)(pthread_key_t)>("pthread_key_delete");
    if (qtKeyKnown && key == qtKey)
        qtKeyDeleted = true;
    return remove(key);
}

extern "C" int pthread_setspecific(pthread_key_t key, const void* value)
{
    static const auto set = next<int (*)(pthread_key_t, const void*)>("pthread_setspecific");
    if (value != nullptr && qtKeyKnown && key == qtKey && !heldBack && ::syscall(SYS_gettid) != ::getpid()) {
        heldBack = true;
        __cxa_thread_atexit_impl(holdBack, nullptr, &__dso_handle);
    }
    return set(key, value);
}
