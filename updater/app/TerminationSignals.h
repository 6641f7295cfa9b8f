#pragma once

#include <QObject>

#include <csignal>
#include <map>

class QSocketNotifier;

namespace quarn::updater {

// SIGTERM, SIGINT and SIGHUP (a kill, a terminal's Ctrl+C and its hang-up) as
// requests on the main thread. The handler only writes the signal's number
// into a pipe, the one thing it may safely do; the main thread reads it through
// a socket notifier and emits `received`. A signal the process ignores when
// the object is made stays ignored. One object at a time per process; the
// handling it replaced comes back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

signals:
    void received(int signal);

private:
    void readSignals();

    QSocketNotifier* notifier_;
    // The handling of each signal taken over, to be given back.
    std::map<int, struct sigaction> replaced_;
};

} // namespace quarn::updater
