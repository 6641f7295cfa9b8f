#include "updater/core/tests/FlushRecorder.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <stdexcept>
#include <string>

namespace quarn::updater::testing {
namespace {

struct Recording {
    std::mutex mutex;
    bool active = false;
    FlushRecorder::Failing failing;
    std::vector<std::filesystem::path> flushed;
};

Recording& recording()
{
    static Recording instance;
    return instance;
}

std::filesystem::path pathOf(int descriptor)
{
    std::error_code unknown;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), unknown);
}

// Whether the flush of the descriptor is to fail; recorded while a recorder lives.
bool failsAfterRecording(int descriptor)
{
    Recording& state = recording();
    const std::scoped_lock lock(state.mutex);
    if (!state.active)
        return false;
    const std::filesystem::path path = pathOf(descriptor);
    state.flushed.push_back(path);
    return state.failing && state.failing(path);
}

int flush(int descriptor, long call)
{
    if (failsAfterRecording(descriptor)) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(call, descriptor));
}

} // namespace

FlushRecorder::FlushRecorder(Failing failing)
{
    Recording& state = recording();
    const std::scoped_lock lock(state.mutex);
    if (state.active)
        throw std::logic_error("one flush recorder at a time");
    state.active = true;
    state.failing = std::move(failing);
    state.flushed.clear();
}

FlushRecorder::~FlushRecorder()
{
    Recording& state = recording();
    const std::scoped_lock lock(state.mutex);
    state.active = false;
    state.failing = {};
}

std::vector<std::filesystem::path> FlushRecorder::flushed() const
{
    Recording& state = recording();
    const std::scoped_lock lock(state.mutex);
    return state.flushed;
}

bool FlushRecorder::wasFlushed(const std::filesystem::path& path,
    const std::function<bool(const std::filesystem::path&)>& before) const
{
    for (const std::filesystem::path& flushedPath : flushed()) {
        if (before && before(flushedPath))
            return false;
        if (flushedPath == path)
            return true;
    }
    return false;
}

} // namespace quarn::updater::testing

// The program's own flushes: the C library's are called by no one else here.
extern "C" int fsync(int descriptor) { return quarn::updater::testing::flush(descriptor, SYS_fsync); }
extern "C" int fdatasync(int descriptor) { return quarn::updater::testing::flush(descriptor, SYS_fdatasync); }
extern "C" int syncfs(int descriptor) { return quarn::updater::testing::flush(descriptor, SYS_syncfs); }
