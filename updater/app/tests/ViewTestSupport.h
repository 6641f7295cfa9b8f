#pragma once

#include "designkit/QuarnDesignKit.h"
#include "testing/TemporaryDirectory.h"
#include "updater/app/Views/DesktopServices.h"
#include "updater/core/LogStore.h"
#include "updater/core/Orchestrator/UpdateOrchestrator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace quarn::updater::views::testing {

using namespace std::chrono_literals;

// The texts of the labels a person would see inside `widget`.
inline QStringList visibleLabelTexts(const QWidget& widget)
{
    QStringList texts;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget))
            texts << label->text();
    return texts;
}

// The labels of `widget` with a text they may read as markup, each as its
// class and text: a screen's labels show drive names, paths and tool messages
// as they are.
inline QStringList labelsReadingMarkup(const QWidget& widget)
{
    QStringList found;
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (!label->text().isEmpty() && label->textFormat() != Qt::PlainText)
            found << QString::fromLatin1(label->metaObject()->className()) + QStringLiteral(" \"") + label->text() +
                         QLatin1Char('"');
    return found;
}

// Checks that `label` draws all of `text`, every line inside it: the document
// it paints holds every character and is laid out at the width it is drawn
// at, no line of it wider and none below the label's bottom.
inline void expectDrawsWhole(QLabel& label, const QString& text)
{
    label.grab(); // paints it, which lays its document out at its width
    const auto* drawn = label.findChild<QTextDocument*>();
    ASSERT_NE(drawn, nullptr) << "the label paints its text through a document";
    EXPECT_EQ(drawn->toPlainText().toStdString(), text.toStdString());
    const QRect inside = label.contentsRect();
    EXPECT_EQ(drawn->textWidth(), inside.width()) << "laid out at the width it is drawn at";
    EXPECT_LE(drawn->idealWidth(), inside.width()) << "its widest line runs past the label's edge";
    EXPECT_LE(drawn->size().height(), inside.height()) << "its last lines are hidden";
}

// A home folder of the user's, which keeps the backups.
struct HomeFolder {
    const char* name;
    std::string folderName;
    bool namedWiderThanALine;

    // Whether the folder's name is wider than a line of `label`.
    bool nameIsWiderThanALineOf(const QLabel& label) const
    {
        return QFontMetricsF(label.font()).horizontalAdvance(QString::fromStdString(folderName))
               > label.contentsRect().width();
    }
    friend void PrintTo(const HomeFolder& home, std::ostream* out) { *out << home.name; }
};

// One named as most are, and one named with 120 letters and no place between
// words to break a line: wider than a line of any label of the screens.
inline std::vector<HomeFolder> homeFolders()
{
    return {{"ordinary", "examiner", false},
            {"namedWiderThanALine", QStringLiteral("ForensicExaminerCaseFolder").repeated(5).first(120).toStdString(), true}};
}

inline DriveInfo drive(std::string name, std::string serial, std::string node, std::uint64_t capacity)
{
    DriveInfo info;
    info.name = std::move(name);
    info.serialNumber = std::move(serial);
    info.diskNode = node;
    info.physicalDiskNode = std::move(node);
    info.capacity = capacity;
    return info;
}

inline DriveInfo productDrive() { return drive("QUARN VESK", "QV2024001234", "/dev/disk4", 500'107'862'016ULL); }
inline DriveInfo blankDrive() { return drive("Samsung T7", "S6WXNS0T123456", "/dev/disk6", 1'000'204'886'016ULL); }

// Runs the event loop until `condition` holds or a generous limit passes.
inline bool processEventsUntil(const std::function<bool()>& condition)
{
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!condition() && std::chrono::steady_clock::now() < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return condition();
}

// Step bodies the test steers: a held step waits until released (or the run
// is cancelled); a failing step throws its error.
class SteeredSteps {
public:
    void hold(UpdateStep step)
    {
        const std::lock_guard lock(mutex_);
        held_.insert(step);
    }
    void release(UpdateStep step)
    {
        {
            const std::lock_guard lock(mutex_);
            held_.erase(step);
        }
        changed_.notify_all();
    }
    void releaseAll()
    {
        {
            const std::lock_guard lock(mutex_);
            held_.clear();
        }
        changed_.notify_all();
    }
    void fail(UpdateStep step, UpdateError error)
    {
        const std::lock_guard lock(mutex_);
        failures_.insert_or_assign(step, std::move(error));
    }
    // Done by the step's body when it begins, before it is held or fails: what
    // the real step leaves in the run's values.
    void onStart(UpdateStep step, std::function<void(StepContext&)> action)
    {
        const std::lock_guard lock(mutex_);
        starts_.insert_or_assign(step, std::move(action));
    }

    UpdateOrchestrator::StepBodies bodies()
    {
        const auto body = [this](UpdateStep step) {
            return [this, step](StepContext& context) {
                record(context);
                run(step, context);
            };
        };
        return {body(UpdateStep::backup), body(UpdateStep::validateDrive), body(UpdateStep::download),
                body(UpdateStep::verify), body(UpdateStep::write), body(UpdateStep::expand),
                body(UpdateStep::restore), body(UpdateStep::done)};
    }

    // The mode and image the run's first step was given.
    std::optional<std::pair<UpdateMode, std::optional<std::filesystem::path>>> firstStepInput()
    {
        const std::lock_guard lock(mutex_);
        return firstStepInput_;
    }

private:
    void record(const StepContext& context)
    {
        const std::lock_guard lock(mutex_);
        if (!firstStepInput_)
            firstStepInput_.emplace(context.mode(), context.offlineDMG());
    }

    void run(UpdateStep step, StepContext& context)
    {
        std::unique_lock lock(mutex_);
        if (const auto start = starts_.find(step); start != starts_.end())
            start->second(context);
        changed_.wait(lock, context.stopToken(), [&] { return !held_.contains(step); });
        if (const auto failure = failures_.find(step); failure != failures_.end())
            throw failure->second;
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::set<UpdateStep> held_;
    std::map<UpdateStep, UpdateError> failures_;
    std::map<UpdateStep, std::function<void(StepContext&)>> starts_;
    std::optional<std::pair<UpdateMode, std::optional<std::filesystem::path>>> firstStepInput_;
};

// Calls the desktop would have handled, recorded.
struct RecordedDesktop {
    std::vector<QUrl> opened;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    std::optional<std::filesystem::path> nextChosenImage;
    int imageChoices = 0;
    int terminations = 0;

    DesktopServices services()
    {
        return {
            .open = [this](const QUrl& url) { opened.push_back(url); },
            .chooseDiskImage = [this](QWidget*) {
                ++imageChoices;
                return nextChosenImage;
            },
            .schedule = [this](std::chrono::milliseconds delay, QObject*, std::function<void()> action) {
                scheduled.emplace_back(delay, std::move(action));
            },
            .terminate = [this] { ++terminations; },
        };
    }
};

// A real orchestrator on step bodies the test steers, logging to a store in a
// temporary home folder.
class OrchestratorFixture : public ::testing::Test {
protected:
    // The screens draw in the kit's typeface, as in the application.
    static void SetUpTestSuite() { kit::QuarnDesignKit::initlize(); }

    void TearDown() override
    {
        steps.releaseAll();
        if (orchestrator.isRunning())
            processEventsUntil([this] { return !orchestrator.isRunning(); });
    }

    // Starts a run and waits until `step` is running (held).
    void runUntil(UpdateStep step)
    {
        steps.hold(step);
        orchestrator.setDetectedDrive(productDrive());
        orchestrator.startUpdate(UpdateMode::online);
        ASSERT_TRUE(processEventsUntil([&] {
            return orchestrator.steps()[static_cast<std::size_t>(rawValue(step) - 1)].state == StepState::running;
        }));
    }

    // Runs a whole pipeline that ends with `error` thrown by `step`, or succeeds without one.
    void runToCompletion(std::optional<UpdateError> error = std::nullopt, UpdateStep step = UpdateStep::verify)
    {
        if (error)
            steps.fail(step, *error);
        orchestrator.setDetectedDrive(productDrive());
        orchestrator.startUpdate(UpdateMode::online);
        ASSERT_TRUE(processEventsUntil([&] { return !orchestrator.isRunning(); }));
    }

    quarn::testing::TemporaryDirectory home;
    LogStore logStore{home.path()};
    SteeredSteps steps;
    UpdateOrchestrator orchestrator{UpdaterEnvironment{}, steps.bodies(), logStore};
    RecordedDesktop desktop;
};

// The buttons of an alert by title.
inline QAbstractButton* alertButton(QMessageBox* box, const QString& title)
{
    for (QAbstractButton* button : box->buttons())
        if (button->text() == title)
            return button;
    return nullptr;
}

inline QStringList alertButtonTitles(QMessageBox* box)
{
    QStringList titles;
    for (QAbstractButton* button : box->buttons())
        titles << button->text();
    return titles;
}

} // namespace quarn::updater::views::testing
