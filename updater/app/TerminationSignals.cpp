#include "updater/app/TerminationSignals.h"

#include "core/Utils/SignalDisposition.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>

namespace quarn::updater {
namespace {

constexpr std::array terminationSignals{SIGTERM, SIGINT, SIGHUP};

// Made once and never closed: a handler may still be writing into it on
// another thread while the object that installed it goes.
struct WakePipe {
    int read = -1;
    int write = -1;
};

const WakePipe& wakePipe()
{
    static const WakePipe pipe = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            throw std::system_error(errno, std::generic_category(), "Cannot make the signal pipe");
        return WakePipe{ends[0], ends[1]};
    }();
    return pipe;
}

// The descriptor the handler writes to, read without a lock or a static's
// guard, which a handler must not take.
std::atomic<int> wakeDescriptor{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void onTerminationSignal(int signal)
{
    const int savedErrno = errno;
    const auto number = static_cast<unsigned char>(signal);
    // A full pipe drops the signal: enough of the same are waiting already.
    [[maybe_unused]] const ssize_t written = ::write(wakeDescriptor.load(std::memory_order_relaxed), &number, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    const WakePipe& pipe = wakePipe();
    wakeDescriptor.store(pipe.write, std::memory_order_relaxed);
    // Signals that came for an earlier object are not this one's.
    std::array<unsigned char, 64> stale;
    while (::read(pipe.read, stale.data(), stale.size()) > 0) {
    }
    notifier_ = new QSocketNotifier(pipe.read, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignals);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : terminationSignals) {
        if (isIgnoredSignal(signal))
            continue;
        struct sigaction previous {};
        if (::sigaction(signal, &action, &previous) != 0)
            throw std::system_error(errno, std::generic_category(), "Cannot handle a termination signal");
        replaced_[signal] = previous;
    }
}

TerminationSignals::~TerminationSignals()
{
    for (const auto& [signal, previous] : replaced_)
        ::sigaction(signal, &previous, nullptr);
}

void TerminationSignals::readSignals()
{
    std::array<unsigned char, 64> numbers;
    ssize_t count = 0;
    while ((count = ::read(wakePipe().read, numbers.data(), numbers.size())) > 0)
        for (ssize_t index = 0; index < count; ++index)
            emit received(numbers[static_cast<std::size_t>(index)]);
}

} // namespace quarn::updater
