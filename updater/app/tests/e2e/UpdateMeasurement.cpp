// Measures the updater's own pieces on files and sandboxes that
// scripts/measure-performance prepares; never run by CTest.
//
//   quarn_updater_measure hash <file>
//       SHA-256 of the file through HashService: seconds, digest
//   quarn_updater_measure download <url> <ca.pem> <output file>
//       one download through DownloadService: seconds
//   quarn_updater_measure update <sandbox>
//       a whole online update through the window, under a virtual display, on a
//       sandbox with one product drive and a running update server: seconds,
//       the longest main-thread stall and the process's peak resident memory,
//       then every stall over 50 ms with where the main thread was in it
#include "testing/TemporaryDirectory.h"
#include "updater/app/tests/e2e/MainThreadStallProbe.h"
#include "updater/app/tests/e2e/ScreenActions.h"
#include "updater/app/tests/e2e/UpdaterUnderTest.h"
#include "testing/VirtualDisplay.h"
#include "updater/core/Services/DownloadService.h"
#include "updater/core/Services/HashService.h"
#include "updater/core/Services/ServiceLog.h"

#include <QApplication>
#include <QUrl>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <iostream>

namespace {

using namespace quarn::updater;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The short labels of the steps that are running, for naming where a stall happened.
std::string activeStepNames(const UpdateOrchestrator& orchestrator)
{
    std::string names;
    for (const StepStatus& status : orchestrator.steps()) {
        if (status.state == StepState::running)
            names += (names.empty() ? "" : ", ") + std::string(shortLabel(status.step));
    }
    return names.empty() ? "between steps" : names;
}

double peakResidentMiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One stall the watchdog sampled, as "stall" lines: what the thread did in it,
// and where it was.
void printStall(const e2e::MainThreadStall& stall)
{
    std::cout << "stall " << stall.duration.count() << " ms during \"" << stall.during << "\": processor "
              << stall.processorTime.count() << " ms, preempted " << stall.involuntarySwitches << ", waits "
              << stall.voluntarySwitches << ", pages from disk " << stall.majorPageFaults << '\n';
    if (!stall.sample) {
        std::cout << "stall   not sampled\n";
        return;
    }
    const e2e::StallSample& sample = *stall.sample;
    std::cout << "stall   at " << sample.lateWhenTaken.count() << " ms: state " << sample.state << ", wchan "
              << sample.wchan << ", syscall " << sample.syscall << '\n';
    if (!sample.kernelStack.empty())
        std::cout << "stall   kernel stack: " << sample.kernelStack << '\n';
    std::string later;
    for (const std::string& wchan : sample.laterWchans)
        later += (later.empty() ? "" : " ") + wchan;
    if (!later.empty())
        std::cout << "stall   later wchan: " << later << '\n';
    std::cout << "stall   signal answered after " << sample.signalAnsweredAfter.count() << " ms"
              << (sample.answeredAfterTheStall ? ", after the stall had ended" : ", within the stall") << '\n';
    for (const std::string& frame : sample.userStack)
        std::cout << "stall     " << frame << '\n';
}

int hash(const std::filesystem::path& file)
{
    const auto start = Clock::now();
    const std::string digest = HashService().hash(file, HashService::Algorithm::sha256);
    std::cout << "seconds " << secondsSince(start) << "\ndigest " << digest << '\n';
    return 0;
}

int download(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    quarn::testing::TemporaryDirectory home;
    LogStore logStore(home.path());
    const std::filesystem::path output = argv[4];
    DownloadService service({.manifestURL = {}, .cacheDirectory = output.parent_path(), .certificateAuthorityFile = argv[3]},
                            mainThreadLog(logStore));
    const auto start = Clock::now();
    service.download(QUrl(QString::fromUtf8(argv[2])), output);
    std::cout << "seconds " << secondsSince(start) << '\n';
    return 0;
}

int update(int argc, char** argv)
{
    ::setenv("QUARN_SIM_ROOT", argv[2], 1);
    quarn::testing::VirtualDisplay display;
    QApplication application(argc, argv);
    e2e::UpdaterUnderTest updater;
    if (!e2e::showsText(QStringLiteral("Connected"), std::chrono::seconds(60))) {
        std::cerr << "no product drive on screen\n";
        return 1;
    }
    e2e::MainThreadStallProbe probe([&updater] { return activeStepNames(updater.orchestrator()); });
    const auto start = Clock::now();
    probe.start();
    for (const char* button : {"Update Drive", "Erase and Update"}) {
        if (const auto failure = e2e::clickButton(QString::fromUtf8(button))) {
            std::cerr << failure->toStdString() << '\n';
            return 1;
        }
    }
    const bool ended = e2e::waitUntil([&] { return !updater.orchestrator().isRunning(); }, std::chrono::minutes(30));
    probe.stop();
    const bool succeeded = ended && updater.orchestrator().currentPhase() == UpdatePhase::completed(true);
    const e2e::MainThreadStall& stall = probe.longestStall();
    std::cout << "seconds " << secondsSince(start) << "\nlongest_stall_ms " << stall.duration.count()
              << "\nlongest_stall_processor_ms " << stall.processorTime.count()
              << "\nlongest_stall_involuntary_switches " << stall.involuntarySwitches
              << "\nlongest_stall_voluntary_switches " << stall.voluntarySwitches
              << "\nlongest_stall_major_page_faults " << stall.majorPageFaults
              << "\nlongest_stall_during " << stall.during
              << "\npeak_rss_mib " << peakResidentMiB() << "\nresult " << (succeeded ? "success" : "failure") << '\n';
    for (const e2e::MainThreadStall& sampled : probe.sampledStalls())
        printStall(sampled);
    return succeeded ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "hash" && argc == 3)
            return hash(argv[2]);
        if (command == "download" && argc == 5)
            return download(argc, argv);
        if (command == "update" && argc == 3)
            return update(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "quarn_updater_measure: " << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: quarn_updater_measure hash <file> | download <url> <ca.pem> <output> | update <sandbox>\n";
    return 2;
}
