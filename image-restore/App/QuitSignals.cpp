/*
 * Turns termination signals into a Qt signal: the handler writes a byte to a pipe, and a notifier
 * on the read end wakes the event loop, which emits quitRequested(). The pipe is a file-level
 * variable because a signal handler receives no object.
 */
#include "image-restore/App/QuitSignals.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace halvex {

namespace {

std::array<int, 2> wakePipe{-1, -1};
constexpr std::array quitSignals{SIGTERM, SIGINT, SIGHUP};

void onQuitSignal(int)
{
    const char byte = 1;
    // The result can be ignored: a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    if (::pipe2(wakePipe.data(), O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("cannot create the signal pipe");
    notifier_ = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        std::array<char, 16> bytes{};
        while (::read(wakePipe[0], bytes.data(), bytes.size()) > 0) {
        }
        emit quitRequested();
    });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    // Default handling returns before the pipe closes, so the handler cannot write to a closed
    // descriptor.
    for (const int signal : quitSignals)
        ::signal(signal, SIG_DFL);
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe = {-1, -1};
}

} // namespace halvex
