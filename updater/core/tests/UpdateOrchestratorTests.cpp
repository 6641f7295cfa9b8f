/*
 * Drives an UpdateOrchestrator through whole runs whose eight step bodies are small lambdas, to
 * check order, cancellation, failure, progress and log lines. A test changes the fixture's bodies,
 * calls make() and then startUpdate(). The bodies run off the main thread while records, phase and
 * error are published on it, so a test follows a run by processing main-thread events in
 * waitForState() or waitForEndOfRun(). A Gate holds a body at a known point, so that the run can
 * be examined or cancelled in the middle of a step. The last two tests check the step and phase
 * values without a run.
 */
#include "updater/core/Errors/CancellationError.h"
#include "updater/core/Errors/ImageRestoreError.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"
#include "updater/core/Services/HashService.h"
#include "updater/core/Utils/CancellableWait.h"

#include "testing/TemporaryDirectory.h"
#include "updater/core/tests/MainThreadEvents.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <limits>
#include <mutex>

namespace quarn::updater {
namespace {

using namespace std::chrono;
using testing::processEventsUntil;
using Bodies = UpdateOrchestrator::StepBodies;

// The log store's clock stands at this instant for the whole test, so the time in a log line is
// known in advance. It must name the same moment as linePrefix, or messages() marks the lines as
// unexpected.
const system_clock::time_point runStart = sys_days{2026y / March / 1} + 9h;
const std::string linePrefix = "[2026-03-01T09:00:00Z] [INFO] ";

// Holds a step body until the test opens it or the run is asked to stop.
class Gate {
public:
    // The flag is set under the mutex, so a waiter that has just found the gate closed cannot miss
    // the wake-up. The lock is released before the notification, so woken threads need not wait
    // for it. Nothing closes a gate again: a later wait returns at once.
    void open()
    {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

    // True when opened, false when the stop request came first.
    bool waitUntilOpen(const std::stop_token& stopToken)
    {
        std::unique_lock lock(mutex_);
        // The wait returns the predicate's value as it ends, so a gate that is already open gives
        // true even when a stop was requested as well. A default-made token can never be stopped;
        // with it, only open() ends the wait.
        return opened_.wait(lock, stopToken, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any opened_;
    // Guarded by mutex_.
    bool open_ = false;
};

Bodies bodiesThatSucceed()
{
    // A body that returns without throwing or marking itself skipped counts as a success, so an
    // empty lambda is enough.
    const auto succeed = [](StepContext&) {};
    return Bodies{succeed, succeed, succeed, succeed, succeed, succeed, succeed, succeed};
}

// Gives a reference into the caller's bodies, so that a test can replace a step's body by
// assignment in a loop over the steps. The replacement has to come before make(), which hands the
// bodies to the orchestrator.
UpdateOrchestrator::StepBody& bodyOf(Bodies& bodies, UpdateStep step)
{
    // Listed in the order of the raw values, which start at 1: the write step has raw value 5 and
    // is found at index 4. A step put elsewhere in the enumeration must move here too.
    UpdateOrchestrator::StepBody* all[] = {&bodies.backup, &bodies.validateDrive, &bodies.download, &bodies.verify,
        &bodies.write, &bodies.expand, &bodies.restore, &bodies.done};
    return *all[rawValue(step) - 1];
}

// Each call builds an equal value, so a test can compare the drive a step sees with a fresh call.
// The serial number is the one the tests put into their backup manifests.
DriveInfo productDrive()
{
    DriveInfo drive;
    drive.name = "QUARN VESK";
    drive.serialNumber = "SN-0042";
    drive.diskNode = "/dev/disk4";
    drive.physicalDiskNode = "/dev/disk4";
    drive.capacity = 128'000'000'000ULL;
    return drive;
}

class UpdateOrchestratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application must exist before a test starts: make() asks it for the main thread, and
        // a run's results arrive as events on that thread.
        testing::mainThreadApplication();
        QLogger::redirectForTesting(loggerFolder.path());
    }

    void TearDown() override
    {
        // The order matters: the orchestrator goes first, so that it can log nothing more, then
        // the pending log lines are written, and only then is the redirection to the temporary
        // folder lifted. Many bodies capture locals of their test by reference, and those are gone
        // by now, so a test has to see its run end before it returns.
        orchestrator.reset();
        QLogger::waitUntilWritten();
        QLogger::redirectForTesting({});
    }

    // Builds the orchestrator from the current bodies and releases the one before it, so a test
    // with several rows calls this once per row. The log store is shared by them all and keeps its
    // lines from row to row unless the test clears it.
    UpdateOrchestrator& make(bool withDrive = true)
    {
        orchestrator = std::make_unique<UpdateOrchestrator>(UpdaterEnvironment{}, bodies, logStore);
        if (withDrive)
            orchestrator->setDetectedDrive(productDrive());
        // Connected without a context object, the lambda runs directly in the thread that emits
        // the signal, and that is what makes the check work. With a receiver living on the main
        // thread, Qt would queue the call there and the counter would stay 0 whatever the emitting
        // thread was.
        QObject::connect(orchestrator.get(), &UpdateOrchestrator::changed, [this] {
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++changesOffTheMainThread;
        });
        return *orchestrator;
    }

    bool waitForEndOfRun()
    {
        // Waits on isRunning() and not on hasUpdateTask(), because a cancel drops the task at once
        // while the running body still has to end.
        return processEventsUntil(*orchestrator, [this] { return !orchestrator->isRunning(); });
    }

    // A state that passes quickly may be gone before it is looked at, so tests that wait for a
    // running step hold its body with a Gate or another wait.
    bool waitForState(UpdateStep step, StepState state)
    {
        return processEventsUntil(*orchestrator, [=, this] { return record(step).state == state; });
    }

    // Raw values start at 1 and the records at index 0. at() throws when there is no such record.
    const StepStatus& record(UpdateStep step) const { return orchestrator->steps().at(rawValue(step) - 1); }

    // The states of the eight records, one letter each: Pending, Running,
    // Success, Failed, sKipped.
    std::string states() const
    {
        std::string letters;
        for (const StepStatus& status : orchestrator->steps())
            letters += "PRSFK"[static_cast<int>(status.state)];
        return letters;
    }

    // Takes the fixed time and level off each line, so tests compare bare texts. A line with
    // another time or level is kept whole behind "unexpected: ", which makes the comparison fail
    // and shows the line in its output.
    std::vector<std::string> messages() const
    {
        std::vector<std::string> result;
        for (const std::string& line : logStore.logLines())
            result.push_back(line.starts_with(linePrefix) ? line.substr(linePrefix.size()) : "unexpected: " + line);
        return result;
    }

    ::quarn::testing::TemporaryDirectory home;
    ::quarn::testing::TemporaryDirectory loggerFolder;
    // Members are built in the order of their declaration and destroyed in reverse: the folder
    // exists before the log store that uses its path, and the orchestrator declared below goes
    // before the log store it was given.
    LogStore logStore{home.path(), [] { return runStart; }};
    Bodies bodies = bodiesThatSucceed();
    std::unique_ptr<UpdateOrchestrator> orchestrator;
    int changesOffTheMainThread = 0;
};

TEST_F(UpdateOrchestratorTest, newOrchestratorHoldsEightPendingRecordsAndNothingElse)
{
    const UpdateOrchestrator& fresh = make(false);
    ASSERT_EQ(fresh.steps().size(), 8u);
    for (std::size_t index = 0; index < 8; ++index) {
        const StepStatus& status = fresh.steps()[index];
        EXPECT_EQ(status.id, static_cast<int>(index) + 1);
        EXPECT_EQ(status.step, allUpdateSteps[index]);
        EXPECT_EQ(status.state, StepState::pending);
        // Until a step starts, its detail is the short label; a longer description takes its place
        // once the step runs.
        EXPECT_EQ(status.detail, std::string(shortLabel(status.step)));
        EXPECT_EQ(status.progress, 0.0);
    }
    EXPECT_EQ(fresh.currentPhase(), UpdatePhase::idle());
    EXPECT_EQ(fresh.selectedMode(), UpdateMode::online);
    EXPECT_EQ(fresh.error(), std::nullopt);
    EXPECT_EQ(fresh.detectedDrive(), std::nullopt);
    EXPECT_EQ(fresh.overallProgress(), 0.0);
    EXPECT_EQ(fresh.currentStepDescription(), "");
    EXPECT_FALSE(fresh.isRunning());
    EXPECT_FALSE(fresh.recoveryMode());
    EXPECT_FALSE(fresh.hasUpdateTask());
    EXPECT_TRUE(logStore.logLines().empty());
    // One rsync service, made with the others and handed to the backup service.
    ASSERT_NE(fresh.services().rsyncService, nullptr);
    EXPECT_EQ(fresh.services().backupService.rsyncService(), fresh.services().rsyncService);
}

TEST_F(UpdateOrchestratorTest, everyStepNeedsABody)
{
    // The missing body is refused at construction and not when the run reaches the step. The
    // exception leaves make() before the member is assigned, so the fixture's orchestrator stays
    // null.
    bodies.expand = nullptr;
    EXPECT_THROW(make(), std::invalid_argument);
}

TEST_F(UpdateOrchestratorTest, aRunPublishesEveryStepInOrderOnTheMainThread)
{
    std::atomic<int> bodiesOnTheMainThread = 0;
    const Qt::HANDLE mainThread = QThread::currentThreadId();
    for (UpdateStep step : allUpdateSteps) {
        // The step is captured by value because the loop variable ends with each pass, while the
        // body runs later. The counter and the thread id outlive the run and are captured by
        // reference.
        bodyOf(bodies, step) = [&, step](StepContext& context) {
            if (QThread::currentThreadId() == mainThread)
                ++bodiesOnTheMainThread;
            EXPECT_EQ(context.step(), step);
            EXPECT_EQ(context.detectedDrive(), productDrive());
        };
    }
    make();
    std::vector<std::string> published;
    QObject::connect(orchestrator.get(), &UpdateOrchestrator::changed, [&] {
        // The signal also fires for changes that leave the states as they are, such as progress,
        // so repeats are dropped. What remains is 17 entries: the pending records of the start,
        // then two for each of the eight steps.
        if (published.empty() || published.back() != states())
            published.push_back(states());
    });

    orchestrator->startUpdate(UpdateMode::online);
    EXPECT_TRUE(orchestrator->isRunning());
    EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::running());
    EXPECT_EQ(states(), "PPPPPPPP") << "the first step starts after startUpdate returns";
    ASSERT_TRUE(waitForEndOfRun());

    EXPECT_EQ(published, (std::vector<std::string>{"PPPPPPPP", "RPPPPPPP", "SPPPPPPP", "SRPPPPPP", "SSPPPPPP",
                             "SSRPPPPP", "SSSPPPPP", "SSSRPPPP", "SSSSPPPP", "SSSSRPPP", "SSSSSPPP", "SSSSSRPP",
                             "SSSSSSPP", "SSSSSSRP", "SSSSSSSP", "SSSSSSSR", "SSSSSSSS"}));
    EXPECT_EQ(changesOffTheMainThread, 0);
    EXPECT_EQ(bodiesOnTheMainThread, 0);
    EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::completed(true));
    EXPECT_EQ(orchestrator->overallProgress(), 1.0);
    // The description of the last step stays after the run has ended; it is not reset to the empty
    // text of a new orchestrator.
    EXPECT_EQ(orchestrator->currentStepDescription(), "Finalizing");
    EXPECT_EQ(record(UpdateStep::backup).detail, "Backing up current configurations");
    EXPECT_EQ(record(UpdateStep::download).detail, "Locating/downloading disk image");
    EXPECT_EQ(orchestrator->error(), std::nullopt);
    EXPECT_EQ(messages(), (std::vector<std::string>{"🚀 Starting update pipeline in Online Update mode",
                              "🎉 All steps completed successfully"}));
}

TEST_F(UpdateOrchestratorTest, testerModeAnnouncesTheDevelopmentChannel)
{
    bodies.download = [](StepContext& context) { context.log("Downloading quarn-dev.dmg..."); };
    make().startUpdate(UpdateMode::tester);
    ASSERT_TRUE(waitForEndOfRun());
    EXPECT_EQ(orchestrator->selectedMode(), UpdateMode::tester);
    EXPECT_EQ(messages(), (std::vector<std::string>{"🚀 Starting update pipeline in Online Update (Tester) mode",
                              "⚙ Developer mode: using internal testing channel (quarn_tessel-dev)",
                              "Downloading quarn-dev.dmg...", "🎉 All steps completed successfully"}));
}

TEST_F(UpdateOrchestratorTest, aSecondStartDuringARunIsRefusedAndChangesNothing)
{
    Gate gate;
    // The body is held here so that the second start meets a run that is surely in progress. The
    // stop token lets the body end if the orchestrator is released early.
    bodies.validateDrive = [&](StepContext& context) { gate.waitUntilOpen(context.stopToken()); };
    make().startUpdate(UpdateMode::online);
    ASSERT_TRUE(waitForState(UpdateStep::validateDrive, StepState::running));
    // A copy and not a reference, so that the comparison after the second start is with the
    // earlier records and not with the live ones.
    const std::vector<StepStatus> recordsBefore = orchestrator->steps();
    const double progressBefore = orchestrator->overallProgress();

    // Differs from the first start in mode and image, so that any part of it taken over would
    // show. The refusal leaves one trace, its log line.
    orchestrator->startUpdate(UpdateMode::offline, "/tmp/other.dmg");
    EXPECT_EQ(messages().back(), "⚠ Update already in progress");
    EXPECT_EQ(orchestrator->steps(), recordsBefore);
    EXPECT_EQ(orchestrator->overallProgress(), progressBefore);
    EXPECT_EQ(orchestrator->selectedMode(), UpdateMode::online);
    EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::running());
    EXPECT_TRUE(orchestrator->hasUpdateTask());

    gate.open();
    ASSERT_TRUE(waitForEndOfRun());
    EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::completed(true));
    EXPECT_EQ(states(), "SSSSSSSS");
}

TEST_F(UpdateOrchestratorTest, aStartWithoutADrivePublishesNoDriveDetectedAndLogsNothing)
{
    int bodiesRun = 0;
    for (UpdateStep step : allUpdateSteps)
        bodyOf(bodies, step) = [&](StepContext&) { ++bodiesRun; };
    make(false).startUpdate(UpdateMode::online);
    // A run does its first step only once events are processed, so the checks below would miss a
    // run begun by mistake without this call.
    QCoreApplication::processEvents();

    ASSERT_TRUE(orchestrator->error().has_value());
    EXPECT_EQ(orchestrator->error()->errorCase(), UpdateError::Case::noDriveDetected);
    EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::idle());
    EXPECT_FALSE(orchestrator->isRunning());
    EXPECT_FALSE(orchestrator->hasUpdateTask());
    EXPECT_EQ(states(), "PPPPPPPP");
    EXPECT_TRUE(logStore.logLines().empty());
    EXPECT_EQ(bodiesRun, 0);
}

TEST_F(UpdateOrchestratorTest, aCancelBeforeTheWriteLetsTheRunningStepFinishAndLeavesTheRestPending)
{
    struct Row {
        UpdateStep cancelledDuring;
        // The cancelled step itself reads S, since its body returned normally; the steps after it
        // stay P. A cancel during download, the third step, gives "SSSPPPPP".
        std::string states;
    };
    const std::vector<Row> rows{
        {UpdateStep::backup, "SPPPPPPP"},
        {UpdateStep::download, "SSSPPPPP"},
        {UpdateStep::verify, "SSSSPPPP"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(shortLabel(row.cancelledDuring)));
        bodies = bodiesThatSucceed();
        // Atomic because the bodies that raise it do not run on the thread that reads it.
        std::atomic<int> laterBodiesRun = 0;
        for (UpdateStep step : allUpdateSteps) {
            if (rawValue(step) > rawValue(row.cancelledDuring))
                bodyOf(bodies, step) = [&](StepContext&) { ++laterBodiesRun; };
        }
        // The step's own work does not wait on the cancel: it completes normally.
        bodyOf(bodies, row.cancelledDuring) = [](StepContext& context) {
            // Nobody opens this gate, so only the stop request ends the wait. The result is
            // ignored and the body returns normally, which makes the step a success although the
            // run is being cancelled.
            Gate never;
            never.waitUntilOpen(context.stopToken());
        };
        make(false);
        // Leaves a noDriveDetected error behind, so that the checks after the cancel can tell an
        // error left alone from one cleared or replaced.
        orchestrator->startUpdate(UpdateMode::online); // no drive: publishes an error first
        orchestrator->setDetectedDrive(productDrive());
        // Drops the lines of the rows before, as the log store outlives each row's orchestrator.
        logStore.clearLogLines();
        orchestrator->startUpdate(UpdateMode::online);
        ASSERT_TRUE(waitForState(row.cancelledDuring, StepState::running));
        EXPECT_FALSE(orchestrator->writeHasBegun());

        orchestrator->cancelUpdate();
        // The two answers part here: the task is let go as soon as the cancel is requested, while
        // the run counts as running until the current body has returned.
        EXPECT_FALSE(orchestrator->hasUpdateTask());
        EXPECT_TRUE(orchestrator->isRunning()) << "a cancel only marks the task";
        ASSERT_TRUE(waitForEndOfRun());

        EXPECT_EQ(states(), row.states);
        EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::cancelled());
        EXPECT_EQ(laterBodiesRun, 0);
        ASSERT_TRUE(orchestrator->error().has_value());
        EXPECT_EQ(orchestrator->error()->errorCase(), UpdateError::Case::noDriveDetected) << "the error stays as it was";
        const std::vector<std::string> log = messages();
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[log.size() - 2], "User requested cancellation...");
        EXPECT_EQ(log.back(), "⚠ Update cancelled by user");
    }
}

// The helper's copy cannot be stopped, and a run stopped after it would leave
// the configurations off the drive: from the write step on, a cancel request
// (one pressed just before the write began, say) is logged and the run goes on.
TEST_F(UpdateOrchestratorTest, aCancelOnceTheWriteHasBegunIsLoggedAndTheRunCompletes)
{
    for (UpdateStep lateStep : {UpdateStep::write, UpdateStep::expand, UpdateStep::restore, UpdateStep::done}) {
        SCOPED_TRACE(std::string(shortLabel(lateStep)));
        bodies = bodiesThatSucceed();
        Gate cancelRequested;
        // Like the mount waits of the write and finalize steps, the step's
        // wait ends with CancellationError once the run is asked to stop.
        bodyOf(bodies, lateStep) = [&](StepContext& context) {
            // Given an empty token on purpose: the body must not go on before the test has called
            // cancelUpdate(), whatever that call does to the run's own token.
            cancelRequested.waitUntilOpen({});
            // This wait would throw if the run's token had been stopped, and the step would then
            // read F. That the states below are all S shows that a late cancel does not reach the
            // token.
            waitCancellably(1ms, context.stopToken());
        };
        make().startUpdate(UpdateMode::online);
        ASSERT_TRUE(waitForState(lateStep, StepState::running));
        EXPECT_TRUE(orchestrator->writeHasBegun());

        // The cancel comes before the gate is opened. The other way round, the step could end its
        // wait, and the whole run could finish, before the request was made.
        orchestrator->cancelUpdate();
        cancelRequested.open();
        ASSERT_TRUE(waitForEndOfRun());

        EXPECT_EQ(states(), "SSSSSSSS");
        EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::completed(true));
        EXPECT_EQ(orchestrator->error(), std::nullopt);
        EXPECT_FALSE(orchestrator->writeHasBegun()) << "no run is writing any more";
        const std::vector<std::string> log = messages();
        // The fourth line is the start line at index 0. The exact count holds for each row because
        // the log is cleared at the end of the loop.
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log[1], "User requested cancellation...");
        EXPECT_EQ(log[2], "⚠ Not cancelled: the drive is being written, and the update finishes by putting the "
                          "configurations back");
        EXPECT_EQ(log[3], "🎉 All steps completed successfully");
        logStore.clearLogLines();
    }
}

TEST_F(UpdateOrchestratorTest, aCancelBeforeTheFirstStepRunsNoStep)
{
    std::atomic<int> bodiesRun = 0;
    for (UpdateStep step : allUpdateSteps)
        bodyOf(bodies, step) = [&](StepContext&) { ++bodiesRun; };
    make().startUpdate(UpdateMode::online);
    // No events have been processed since the start, so the first step cannot have begun and the
    // cancel is certain to come before it.
    orchestrator->cancelUpdate();
    ASSERT_TRUE(waitForEndOfRun());
    EXPECT_EQ(states(), "PPPPPPPP");
    EXPECT_EQ(bodiesRun, 0);
    EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::cancelled());
    EXPECT_EQ(orchestrator->overallProgress(), 0.0);
    EXPECT_EQ(messages(), (std::vector<std::string>{"🚀 Starting update pipeline in Online Update mode",
                              "User requested cancellation...", "⚠ Update cancelled by user"}));
}

TEST_F(UpdateOrchestratorTest, aStepWhoseWaitingIsCancelledFailsAndTheRunEndsCancelled)
{
    bodies.download = [](StepContext& context) {
        Gate never;
        // Here the body throws when stopped, in contrast to a body that returns normally. Its step
        // reads F, yet the run ends as cancelled and not as failed, and no error is published.
        if (!never.waitUntilOpen(context.stopToken()))
            throw CancellationError();
    };
    make().startUpdate(UpdateMode::online);
    ASSERT_TRUE(waitForState(UpdateStep::download, StepState::running));
    orchestrator->cancelUpdate();
    ASSERT_TRUE(waitForEndOfRun());

    EXPECT_EQ(states(), "SSFPPPPP");
    EXPECT_EQ(record(UpdateStep::download).detail, CancellationError().what());
    EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::cancelled());
    EXPECT_EQ(orchestrator->error(), std::nullopt);
    EXPECT_EQ(messages().back(), "⚠ Update cancelled by user");
}

TEST_F(UpdateOrchestratorTest, aRunningStepAddsHalfOfItsProgressToTheOverallProgress)
{
    Gate gate;
    bodies.verify = [&](StepContext& context) {
        context.reportProgress(0.5);
        gate.waitUntilOpen(context.stopToken());
    };
    make().startUpdate(UpdateMode::online);
    // Waits for the progress itself, since the step is already shown as running before its report
    // has reached the main thread.
    ASSERT_TRUE(processEventsUntil(*orchestrator, [this] { return record(UpdateStep::verify).progress == 0.5; }));
    EXPECT_EQ(states(), "SSSRPPPP");
    // Three finished steps count 1 each, and the running one adds half of its 0.5: (3 + 0.25) / 8
    // = 0.40625. The sum is exact in binary, so it can be compared without a tolerance.
    EXPECT_EQ(orchestrator->overallProgress(), 0.40625);
    gate.open();
    ASSERT_TRUE(waitForEndOfRun());
}

TEST_F(UpdateOrchestratorTest, stepProgressIsClampedToZeroThroughOne)
{
    make();
    // Sets the record directly, without a run. The step has to be running, as that is the state in
    // which its progress counts by half towards the overall progress.
    orchestrator->updateStep(UpdateStep::backup, StepState::running);
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // NaN needs a row of its own: every ordered comparison with it is false, so a plain clamp
    // would let it through and spoil the overall progress.
    const std::vector<std::pair<double, double>> rows{
        {-0.2, 0.0}, {std::nan(""), 0.0}, {1.7, 1.0}, {infinity, 1.0}, {-infinity, 0.0},
        {std::numeric_limits<double>::max(), 1.0}, {-std::numeric_limits<double>::max(), 0.0}, {0.25, 0.25},
    };
    for (const auto& [given, stored] : rows) {
        SCOPED_TRACE(given);
        orchestrator->updateStepProgress(UpdateStep::backup, given);
        EXPECT_EQ(record(UpdateStep::backup).progress, stored);
        // Checks that the clamped value is the one that counts: 1.7 is stored as 1.0 and gives 0.5
        // / 8 = 0.0625.
        EXPECT_EQ(orchestrator->overallProgress(), stored * 0.5 / 8);
    }
}

TEST_F(UpdateOrchestratorTest, aFailingStepEndsTheRunWithItsErrorPublished)
{
    struct Row {
        UpdateStep failing;
        // An exception pointer keeps the thrown object's own type, so one table can hold a
        // standard error, an ImageRestoreError and an UpdateError and have each rethrown as what
        // it is.
        std::exception_ptr thrown;
        UpdateError::Case publishedCase;
        std::string detail;
    };
    const std::string mismatch = UpdateError::hashMismatch("aa", "bb").errorDescription();
    const std::vector<Row> rows{
        {UpdateStep::download, std::make_exception_ptr(std::runtime_error("The network connection was lost.")),
            UpdateError::Case::unknown, "The network connection was lost."},
        {UpdateStep::write, std::make_exception_ptr(ImageRestoreError::partitionNotFound("QUARN Tessel Data")),
            UpdateError::Case::unknown, "Partition not found: QUARN Tessel Data"},
        {UpdateStep::verify, std::make_exception_ptr(UpdateError::hashMismatch("aa", "bb")),
            UpdateError::Case::hashMismatch, mismatch},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.detail);
        bodies = bodiesThatSucceed();
        bodyOf(bodies, row.failing) = [thrown = row.thrown](StepContext&) { std::rethrow_exception(thrown); };
        make().startUpdate(UpdateMode::online);
        ASSERT_TRUE(waitForEndOfRun());

        std::string expectedStates = "PPPPPPPP";
        const int failed = rawValue(row.failing) - 1;
        // The steps before the failing one have succeeded. For verify, raw value 4, failed is 3
        // and the text becomes "SSSFPPPP".
        expectedStates.replace(0, failed, std::string(failed, 'S'));
        expectedStates[failed] = 'F';
        EXPECT_EQ(states(), expectedStates);
        EXPECT_EQ(record(row.failing).detail, row.detail);
        EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::completed(false));
        ASSERT_TRUE(orchestrator->error().has_value());
        EXPECT_EQ(orchestrator->error()->errorCase(), row.publishedCase);
        // An UpdateError is published as it is, while another exception is wrapped as unknown and
        // gains the "Unexpected error: " prefix. The step's detail and the log line carry the text
        // without that prefix in both cases.
        const std::string published = row.publishedCase == UpdateError::Case::unknown
            ? "Unexpected error: " + row.detail : row.detail;
        EXPECT_EQ(orchestrator->error()->errorDescription(), published);
        EXPECT_EQ(messages().back(), "❌ Update failed: " + row.detail);
        // The failed step adds nothing, not even the half of a running one: a failure in verify
        // leaves 3 / 8 = 0.375.
        EXPECT_EQ(orchestrator->overallProgress(), failed / 8.0);
    }
}

// Once the helper has run on the drive, a failure may have left the drive
// without the configurations the backup saved: the published error and the
// failure line name the folder that keeps them. A failure before that, or a run
// with nothing in its backup, says nothing of it.
TEST_F(UpdateOrchestratorTest, aFailureOnceTheHelperRanNamesTheBackupFolderThatKeepsTheConfigurations)
{
    using Status = BackupItem::BackupItemStatus;
    struct Row {
        const char* name;
        UpdateStep failing;
        bool helperRan;
        std::optional<std::vector<Status>> backup; // the statuses of its items; none: no backup (recovery mode)
        bool named;
    };
    // The folder is named only when both conditions hold: the drive was changed, and at least one
    // item was backed up. The first row mixes a missing item with a saved one to show that one
    // saved item is enough; each of the last three rows lacks one of the conditions.
    const std::vector<Row> rows{
        {"the helper ended during its copy", UpdateStep::write, true, std::vector{Status::missing, Status::backed_up}, true},
        {"a later step failed", UpdateStep::done, true, std::vector{Status::backed_up}, true},
        {"the helper ended before its copy", UpdateStep::write, false, std::vector{Status::backed_up}, false},
        {"the drive held no configuration", UpdateStep::write, true, std::vector{Status::missing}, false},
        {"a run without a backup", UpdateStep::expand, true, std::nullopt, false},
    };
    const std::string cause = "Command ended by signal 9 (Killed): copy stopped";
    const std::string notice =
        "The configurations may no longer be on the drive. They are kept in the backup folder /backup/run 1";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bodies = bodiesThatSucceed();
        bodies.backup = [&row](StepContext& context) {
            if (!row.backup)
                return;
            BackupManifest manifest{system_clock::now(), "/backup/run 1", "SN-0042", {}};
            for (Status status : *row.backup)
                manifest.items.push_back({"Configuration", "LIVE", true, status});
            context.runValues().backupManifest = std::move(manifest);
        };
        bodies.write = [&row, &cause](StepContext& context) {
            // Set before the throw, because the value has to be in place when the run deals with
            // the failure.
            context.runValues().driveChanged = row.helperRan;
            if (row.failing == UpdateStep::write)
                throw std::runtime_error(cause);
        };
        // A row that fails in the write step already throws from the body above. Replacing that
        // body here would lose the driveChanged value it sets.
        if (row.failing != UpdateStep::write)
            bodyOf(bodies, row.failing) = [&cause](StepContext&) { throw std::runtime_error(cause); };
        make().startUpdate(UpdateMode::online);
        ASSERT_TRUE(waitForEndOfRun());

        ASSERT_TRUE(orchestrator->error().has_value());
        // The notice is kept apart from the error's description and from the step's detail. Only
        // the log line joins the two, with a dash between them.
        EXPECT_EQ(orchestrator->error()->errorDescription(), "Unexpected error: " + cause);
        EXPECT_EQ(record(row.failing).detail, cause);
        if (row.named) {
            EXPECT_EQ(orchestrator->error()->configurationsBackupFolder(), std::optional<std::string>("/backup/run 1"));
            EXPECT_EQ(orchestrator->error()->configurationsNotice(), std::optional(notice));
            EXPECT_EQ(messages().back(), "❌ Update failed: " + cause + " — " + notice);
        } else {
            EXPECT_EQ(orchestrator->error()->configurationsBackupFolder(), std::nullopt);
            EXPECT_EQ(orchestrator->error()->configurationsNotice(), std::nullopt);
            EXPECT_EQ(messages().back(), "❌ Update failed: " + cause);
        }
    }
}

TEST_F(UpdateOrchestratorTest, aNewStartRebuildsTheRecordsButKeepsThePreviousError)
{
    bool firstRun = true;
    Gate gate;
    bodies.backup = [&](StepContext& context) {
        if (firstRun)
            throw std::runtime_error("backup folder is read-only");
        gate.waitUntilOpen(context.stopToken());
    };
    make().startUpdate(UpdateMode::online);
    ASSERT_TRUE(waitForEndOfRun());
    ASSERT_EQ(states(), "FPPPPPPP");

    // The body reads this flag through a reference, so it has to change after the first run has
    // ended and before the second one starts.
    firstRun = false;
    orchestrator->startUpdate(UpdateMode::offline);
    // startUpdate() rebuilds the records before it returns, so the F of the first run and its
    // error text are gone without any event being processed. The published error is not part of
    // the records and stays.
    EXPECT_EQ(states(), "PPPPPPPP");
    EXPECT_EQ(record(UpdateStep::backup).detail, "Backing Up…");
    EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::running());
    ASSERT_TRUE(orchestrator->error().has_value());
    EXPECT_EQ(orchestrator->error()->errorDescription(), "Unexpected error: backup folder is read-only");

    ASSERT_TRUE(waitForState(UpdateStep::backup, StepState::running));
    gate.open();
    ASSERT_TRUE(waitForEndOfRun());
    EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::completed(true));
    EXPECT_TRUE(orchestrator->error().has_value()) << "only a rescan or a recovery choice clears it";
}

TEST_F(UpdateOrchestratorTest, aSkippedStepStaysSkippedAndAddsNothing)
{
    bodies.backup = [](StepContext& context) {
        if (context.recoveryMode()) {
            context.log("⊘ Recovery mode — skipping backup (drive has no partitions)");
            // The body still returns normally afterwards; the mark keeps the step from being
            // recorded as a success.
            context.markSkipped();
        }
    };
    // Set before the start, since the backup body reads it as the very first step of the run.
    make().setRecoveryMode(true);
    orchestrator->startUpdate(UpdateMode::online);
    ASSERT_TRUE(waitForEndOfRun());
    EXPECT_EQ(states(), "KSSSSSSS");
    EXPECT_EQ(record(UpdateStep::backup).detail, "Backing up current configurations");
    // A skipped step counts as nothing, so a completed run with one of them ends at 0.875 and not
    // at 1.0. The phase, not the overall progress, tells that a run is complete.
    EXPECT_EQ(orchestrator->overallProgress(), 7.0 / 8.0);
    EXPECT_EQ(orchestrator->currentPhase(), UpdatePhase::completed(true));
    EXPECT_EQ(messages()[1], "⊘ Recovery mode — skipping backup (drive has no partitions)");
}

TEST_F(UpdateOrchestratorTest, runValuesPassFromStepToStepAndStartEmpty)
{
    std::vector<std::optional<std::string>> serialsSeenByRestore;
    std::vector<bool> imageKnownToDownload;
    bool writeBackup = true;
    bodies.backup = [&](StepContext& context) {
        if (writeBackup)
            context.runValues().backupManifest = BackupManifest{system_clock::now(), "/backup", "SN-0042", {}};
    };
    const auto image = home / "quarn.dmg";
    // A real file is needed, because the download body opens it to make the run's image value.
    std::ofstream(image) << "image";
    bodies.download = [&](StepContext& context) {
        imageKnownToDownload.push_back(context.runValues().image.has_value());
        context.runValues().image = ImageFile::open(image);
    };
    bodies.restore = [&](StepContext& context) {
        const auto& manifest = context.runValues().backupManifest;
        serialsSeenByRestore.push_back(manifest ? std::optional(manifest->driveSerial) : std::nullopt);
    };
    make().startUpdate(UpdateMode::online);
    ASSERT_TRUE(waitForEndOfRun());
    // With no manifest written in the second run, a serial seen by its restore step could only
    // have come from the first run. The image works the same way: each download looks for one
    // before setting its own.
    writeBackup = false;
    orchestrator->startUpdate(UpdateMode::online);
    ASSERT_TRUE(waitForEndOfRun());

    EXPECT_EQ(serialsSeenByRestore, (std::vector<std::optional<std::string>>{"SN-0042", std::nullopt}));
    EXPECT_EQ(imageKnownToDownload, (std::vector<bool>{false, false}));
}

TEST_F(UpdateOrchestratorTest, hashingInAStepReportsEachBlockOnTheMainThreadInOrder)
{
    const auto image = home / "image.dmg";
    // Three blocks of 1 MiB, so the hash reports three times, after 1/3, 2/3 and the whole of the
    // file.
    std::ofstream(image, std::ios::binary) << std::string(3 * 1048576, 'q');
    bodies.verify = [&](StepContext& context) {
        const std::string digest = HashService{}.hash(image, HashService::Algorithm::sha256,
            [&](double fraction) { context.reportProgress(fraction); });
        context.log("✓ Hash verified: " + digest.substr(0, 16) + "...");
    };
    make();
    std::vector<double> verifyProgress;
    QObject::connect(orchestrator.get(), &UpdateOrchestrator::changed, [&] {
        const double progress = record(UpdateStep::verify).progress;
        // The records start at 0 and the signal fires for other changes too, so zeros and repeats
        // are left out. A block whose report was lost or out of order would still show in the
        // list.
        if (progress > 0 && (verifyProgress.empty() || verifyProgress.back() != progress))
            verifyProgress.push_back(progress);
    });
    orchestrator->startUpdate(UpdateMode::online);
    ASSERT_TRUE(waitForEndOfRun());

    // Exact comparison works although thirds have no exact binary form: a division of the same
    // ratio rounds to the same double.
    EXPECT_EQ(verifyProgress, (std::vector<double>{1.0 / 3.0, 2.0 / 3.0, 1.0}));
    EXPECT_EQ(changesOffTheMainThread, 0);
    EXPECT_EQ(messages()[1], "✓ Hash verified: a4e9a6a969dcea49...");
}

TEST_F(UpdateOrchestratorTest, releasingTheOrchestratorCancelsItsHeldTask)
{
    std::atomic<bool> stopSeen = false;
    bodies.download = [&](StepContext& context) {
        Gate never;
        stopSeen = !never.waitUntilOpen(context.stopToken());
    };
    make().startUpdate(UpdateMode::online);
    ASSERT_TRUE(waitForState(UpdateStep::download, StepState::running));
    orchestrator.reset();
    // Read straight after the release, so it holds only if the destructor both asks the body to
    // stop and waits for it to end. The body writes to a local of this test, which makes that wait
    // necessary.
    EXPECT_TRUE(stopSeen);
}

TEST(UpdateStepModelTest, stepsHaveRawValuesOneToEightAndShortLabels)
{
    const std::vector<std::pair<UpdateStep, std::string>> rows{
        {UpdateStep::backup, "Backing Up…"}, {UpdateStep::validateDrive, "Checking Drive"},
        {UpdateStep::download, "Downloading…"}, {UpdateStep::verify, "Verifying…"},
        {UpdateStep::write, "Writing Disk…"}, {UpdateStep::expand, "Repairing…"},
        {UpdateStep::restore, "Restoring…"}, {UpdateStep::done, "Finalizing…"},
    };
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto& [step, label] = rows[index];
        EXPECT_EQ(allUpdateSteps[index], step);
        EXPECT_EQ(rawValue(step), static_cast<int>(index) + 1);
        EXPECT_EQ(updateStepFromRawValue(rawValue(step)), step);
        EXPECT_EQ(shortLabel(step), label);
    }
    // 0 and 9 lie just outside the range of 1 to 8 and give an empty result instead of an invalid
    // step.
    EXPECT_EQ(updateStepFromRawValue(0), std::nullopt);
    EXPECT_EQ(updateStepFromRawValue(9), std::nullopt);
}

TEST(UpdatePhaseTest, completedPhasesAreEqualOnlyWithTheSameOutcome)
{
    EXPECT_EQ(UpdatePhase::completed(true), UpdatePhase::completed(true));
    // The outcome is part of the value: comparing the kind of phase alone would make a failed run
    // equal to a successful one.
    EXPECT_NE(UpdatePhase::completed(true), UpdatePhase::completed(false));
    EXPECT_NE(UpdatePhase::completed(false), UpdatePhase::idle());
    EXPECT_EQ(UpdatePhase::cancelled(), UpdatePhase::cancelled());
    EXPECT_NE(UpdatePhase::running(), UpdatePhase::startupChecks());
}

} // namespace
} // namespace quarn::updater
