/*
 * Defines fsync, fdatasync and syncfs for the test program and sends them through one function,
 * which notes the descriptor's path and identity and then either reports a failure or makes the
 * real system call. The notes lie in one process-wide state behind a mutex: a recorder's
 * constructor empties it and switches it on, its destructor switches it off. Queries identify what
 * is at a path now and compare that with the notes, so a rename after the flush does not matter.
 */
#include "updater/core/tests/FlushRecorder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace quarn::updater::testing {
namespace {

// What tells a file or folder under any name: its device and inode, and its
// birth time where the disk keeps one, so that an inode given anew is another.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<std::pair<std::int64_t, std::uint32_t>> born;

    friend bool operator==(const Identity&, const Identity&) = default;
};

std::optional<Identity> identityOf(int folder, const char* path, int flags)
{
    struct statx status {};
    // A link is identified as itself, not as its target. An empty path with AT_EMPTY_PATH asks
    // about the descriptor given as `folder`, whatever name its file has by then.
    if (::statx(folder, path, flags | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &status) != 0)
        return std::nullopt;
    Identity identity{makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino, std::nullopt};
    // The mask tells which fields the file system filled in; without a birth time, equality rests
    // on device and inode.
    if (status.stx_mask & STATX_BTIME)
        identity.born = std::pair(status.stx_btime.tv_sec, status.stx_btime.tv_nsec);
    return identity;
}

// A file or folder flushed: its path then, and what tells it under any name.
struct Flush {
    std::filesystem::path path;
    std::optional<Identity> identity;
};

struct Recording {
    std::mutex mutex;
    bool active = false;
    FlushRecorder::Failing failing;
    std::vector<Flush> flushed;
};

Recording& recording()
{
    static Recording instance;
    return instance;
}

std::filesystem::path pathOf(int descriptor)
{
    // An unreadable link gives an empty path instead of an exception, and the flush is still
    // recorded.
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
    // Noted before `failing` is asked, so a flush made to fail counts as flushed too. The mutex is
    // held during that call, so `failing` must neither flush nor query the recorder.
    state.flushed.push_back({pathOf(descriptor), identityOf(descriptor, "", AT_EMPTY_PATH)});
    return state.failing && state.failing(state.flushed.back().path);
}

int flush(int descriptor, long call)
{
    if (failsAfterRecording(descriptor)) {
        errno = EIO;
        return -1;
    }
    // Straight to the kernel: calling fsync here would come back to the definition below without
    // end.
    return static_cast<int>(::syscall(call, descriptor));
}

} // namespace

FlushRecorder::FlushRecorder(Failing failing)
{
    Recording& state = recording();
    const std::scoped_lock lock(state.mutex);
    // Thrown before anything changes, so the living recorder keeps its list and its `failing`.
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
    std::vector<std::filesystem::path> paths;
    for (const Flush& recorded : state.flushed)
        paths.push_back(recorded.path);
    return paths;
}

bool FlushRecorder::wasFlushed(const std::filesystem::path& path,
    const std::function<bool(const std::filesystem::path&)>& before) const
{
    const auto now = identityOf(AT_FDCWD, path.c_str(), 0);
    if (!now)
        return false;
    Recording& state = recording();
    const std::scoped_lock lock(state.mutex);
    // `before` is asked first, so a flush it picks ends the search even when it is of the file
    // sought. With flushes of a, then b, and `before` picking b, a gives true and b gives false.
    for (const auto& [flushedPath, identity] : state.flushed) {
        if (before && before(flushedPath))
            return false;
        if (identity == now)
            return true;
    }
    return false;
}

std::size_t FlushRecorder::timesFlushed(const std::filesystem::path& path) const
{
    const auto now = identityOf(AT_FDCWD, path.c_str(), 0);
    if (!now)
        return 0;
    Recording& state = recording();
    const std::scoped_lock lock(state.mutex);
    return static_cast<std::size_t>(
        std::ranges::count_if(state.flushed, [&](const Flush& recorded) { return recorded.identity == now; }));
}

} // namespace quarn::updater::testing

// The program's own flushes: the C library's are called by no one else here.
extern "C" int fsync(int descriptor) { return quarn::updater::testing::flush(descriptor, SYS_fsync); }
extern "C" int fdatasync(int descriptor) { return quarn::updater::testing::flush(descriptor, SYS_fdatasync); }
extern "C" int syncfs(int descriptor) { return quarn::updater::testing::flush(descriptor, SYS_syncfs); }
