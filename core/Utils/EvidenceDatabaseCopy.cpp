#include "core/Utils/EvidenceDatabaseCopy.h"

#include "core/Utils/FileDescriptor.h"
#include "core/Utils/RunFolder.h"
#include "core/Utils/SignalDisposition.h"
#include "core/Utils/TextExtraction/RegularFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace quarn {
namespace fs = std::filesystem;
namespace {

constexpr const char* copyFailure = "Cannot copy the database to read it";

// The private folders that exist now, so a termination signal can remove
// them. Never destroyed: a signal may come while the program's statics are.
struct LiveFolders {
    std::mutex mutex;
    std::set<const RunFolder*> folders;
};

LiveFolders& liveFolders()
{
    static LiveFolders* const live = new LiveFolders;
    return *live;
}

// The signals that the kernel sends to one thread, the one that wrote to a
// closed pipe or past the file-size limit (RLIMIT_FSIZE): blocking them there
// would only turn them into EPIPE and EFBIG, and sigwait in another thread
// would never see them.
constexpr std::array<int, 2> kThreadSignals{SIGPIPE, SIGXFSZ};

sigset_t threadSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : kThreadSignals)
        sigaddset(&signals, signal);
    return signals;
}

// The live folders, locked with the thread's signals blocked in this thread.
// One sent with kill lands on a thread that does not block it, whose handler
// then waits there for the end while the waiting thread takes these folders:
// a thread caught holding them would hold them for ever.
class LockedFolders {
public:
    LockedFolders() : live_(liveFolders())
    {
        const sigset_t signals = threadSignals();
        pthread_sigmask(SIG_BLOCK, &signals, &previousMask_);
        live_.mutex.lock();
    }
    ~LockedFolders()
    {
        live_.mutex.unlock();
        pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    }
    LockedFolders(const LockedFolders&) = delete;
    LockedFolders& operator=(const LockedFolders&) = delete;

    std::set<const RunFolder*>& folders() { return live_.folders; }

private:
    LiveFolders& live_;
    sigset_t previousMask_{};
};

constexpr std::string_view kFolderPrefix = "quarn-evidence-";

// The system's temporary folder, opened.
FileDescriptor openTemporaryFolder(const fs::path& temporary)
{
    return openFile(temporary, O_RDONLY | O_DIRECTORY, 0, copyFailure);
}

// A new folder only this process uses, under the system's temporary folder,
// locked while it lives. Where it stays put, for the live folders to name it.
std::unique_ptr<RunFolder> makePrivateFolder()
{
    const fs::path temporary = fs::temp_directory_path();
    LockedFolders live;
    auto folder = std::make_unique<RunFolder>(openTemporaryFolder(temporary), temporary, kFolderPrefix);
    try {
        live.folders().insert(folder.get());
    } catch (...) {
        folder->remove();
        throw;
    }
    return folder;
}

// Removes a folder that makePrivateFolder made, and takes it from the live folders.
void removePrivateFolder(std::unique_ptr<RunFolder>& folder) noexcept
{
    if (!folder)
        return;
    {
        LockedFolders live;
        folder->removeFilesAndFolder();
        live.folders().erase(folder.get());
    }
    folder.reset(); // its lock goes last
}

// The signals that end a run (terminationSignals()) that the process did not start with ignored: a caller that ignores one (a
// background job's SIGINT, nohup's SIGHUP) has it stay ignored.
sigset_t signalsToHandle()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : terminationSignals())
        if (!isIgnoredSignal(signal))
            sigaddset(&signals, signal);
    return signals;
}

// The thread that waits for the signals; set before any handler may run.
pthread_t waitingThread;

// The thread that a signal of kThreadSignals lands on hands it on to the
// waiting thread and stays here until that thread ends the process. No thread
// holds the live folders here (LockedFolders blocks those signals), and the
// waiting thread needs nothing else that it could hold.
void handOnToTheWaitingThread(int signal)
{
    ::pthread_kill(waitingThread, signal);
    for (;;)
        ::pause();
}

// Waits for one of the signals, removes every copy, and ends the process by
// that signal. The folders stay locked meanwhile, so no new copy is made.
[[noreturn]] void removeCopiesWhenSignalled(sigset_t signals, LiveFolders* live)
{
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    live->mutex.lock(); // every handled signal is blocked in this thread
    for (const RunFolder* folder : live->folders)
        folder->removeFilesAndFolder();
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    std::_Exit(128 + signal); // not reached: the signal ends the process
}

// A copy that only its owner may read, keeping the source's holes.
void copyPrivately(const fs::path& source, const fs::path& destination)
{
    copyRegularFile(source, RegularFile::Links::follow, destination, 0600, copyFailure);
}

std::vector<EvidenceDatabaseCopy::Companion> companionsBeside(const fs::path& source)
{
    std::vector<EvidenceDatabaseCopy::Companion> companions;
    for (const std::string_view suffix : EvidenceDatabaseCopy::companionSuffixes) {
        fs::path companion = source.string() + std::string(suffix);
        if (fs::exists(fs::symlink_status(companion)))
            companions.push_back({std::string(suffix), std::move(companion)});
    }
    return companions;
}

} // namespace

void EvidenceDatabaseCopy::removeCopiesOnTermination()
{
    static std::once_flag started;
    std::call_once(started, [] {
        const sigset_t signals = signalsToHandle();
        // Blocked before the waiting thread starts, so that it starts with all
        // of them blocked and none reaches it but through sigwait.
        if (const int failure = pthread_sigmask(SIG_BLOCK, &signals, nullptr); failure != 0)
            throw std::system_error(failure, std::generic_category(), "Cannot block the termination signals");
        std::thread waiter(removeCopiesWhenSignalled, signals, &liveFolders());
        waitingThread = waiter.native_handle();
        waiter.detach();
        for (const int signal : kThreadSignals) {
            if (sigismember(&signals, signal) != 1)
                continue;
            struct sigaction handOn {};
            handOn.sa_handler = handOnToTheWaitingThread;
            sigfillset(&handOn.sa_mask);
            if (::sigaction(signal, &handOn, nullptr) != 0)
                throw std::system_error(errno, std::generic_category(), "Cannot handle " + signalName(signal));
            sigset_t only;
            sigemptyset(&only);
            sigaddset(&only, signal);
            if (const int failure = pthread_sigmask(SIG_UNBLOCK, &only, nullptr); failure != 0)
                throw std::system_error(failure, std::generic_category(), "Cannot unblock " + signalName(signal));
        }
    });
}

EvidenceDatabaseCopy::EvidenceDatabaseCopy(const fs::path& source)
    : EvidenceDatabaseCopy(source, companionsBeside(source))
{
}

EvidenceDatabaseCopy::EvidenceDatabaseCopy(const fs::path& source, const std::vector<Companion>& companions)
{
    for (const Companion& companion : companions)
        if (std::find(companionSuffixes.begin(), companionSuffixes.end(), companion.suffix) == companionSuffixes.end())
            throw std::invalid_argument("\"" + companion.suffix + "\" is not a suffix of a database's companion");
    folder_ = makePrivateFolder();
    try {
        file_ = folder_->path() / source.filename();
        copyPrivately(source, file_);
        for (const Companion& companion : companions)
            copyPrivately(companion.file, file_.string() + companion.suffix);
    } catch (...) {
        removeFolder();
        throw;
    }
}

EvidenceDatabaseCopy::EvidenceDatabaseCopy(EvidenceDatabaseCopy&& other) noexcept
    : folder_(std::move(other.folder_)), file_(std::exchange(other.file_, {}))
{
}

EvidenceDatabaseCopy& EvidenceDatabaseCopy::operator=(EvidenceDatabaseCopy&& other) noexcept
{
    if (this != &other) {
        removeFolder();
        folder_ = std::move(other.folder_);
        file_ = std::exchange(other.file_, {});
    }
    return *this;
}

EvidenceDatabaseCopy::~EvidenceDatabaseCopy() { removeFolder(); }

void EvidenceDatabaseCopy::removeFolder() noexcept
{
    removePrivateFolder(folder_);
}

std::vector<Leftover> EvidenceDatabaseCopy::removeLeftovers()
{
    // A folder of this run's, made for the while, shows the owner that the
    // disk gives this user's folders.
    std::unique_ptr<RunFolder> own = makePrivateFolder();
    try {
        std::vector<Leftover> leftovers = own->removeLeftoversBeside();
        removePrivateFolder(own);
        return leftovers;
    } catch (...) {
        removePrivateFolder(own);
        throw;
    }
}

} // namespace quarn
