/*
 * Drives the update progress screen and its log console and checks what they show and what they
 * cost. The progress tests put step states into an orchestrator and read the markers, connectors,
 * labels, percentage and cancel button that follow from them. The console tests hand a list of log
 * lines to setLogs and read the model's rows, the scroll position, the tool tips and the
 * clipboard. The cost tests count the characters Qt shapes and mostly compare them with a console
 * given less to show, so a bound holds whatever the font. Layout and painting need the window
 * exposed and its events processed before anything is measured.
 */
#include "updater/app/ContentView.h"
#include "updater/app/UpdaterWindow.h"
#include "updater/app/Views/LogConsoleView.h"
#include "updater/app/Views/UpdateProgressView.h"
#include "updater/app/tests/ViewTestSupport.h"
#include "designkit/tests/KitTestSupport.h"
#include "designkit/Theme/Fonts.h"
#include "designkit/Theme/BoundedText.h"
#include "testing/HeapInUse.h"
#include "testing/ShapedText.h"

#include <iostream>

#include <QClipboard>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quarn::updater::views {
namespace {

using namespace testing;

TEST(ProgressPercentage, DropsTheFraction)
{
    // Rounding would give 51% or 100% where these cases want less: 0.999 is 99.9 percent and must
    // not read as finished, and 0.125 is 12.5 percent, shown as 12%.
    const std::pair<double, const char*> cases[] = {{0.505, "50%"}, {1.0, "100%"}, {0.0, "0%"}, {0.999, "99%"}, {0.125, "12%"}};
    for (const auto& [progress, text] : cases)
        EXPECT_EQ(percentageText(progress).toStdString(), text) << progress;
}

// Builds the records of the first steps in order, one for each given state. The step is looked up
// without a range check, so a caller must not pass more states than allUpdateSteps has entries.
std::vector<StepStatus> stepsIn(std::initializer_list<StepState> states)
{
    std::vector<StepStatus> steps;
    for (StepState state : states) {
        // The number of records built so far is the index of the next step, so this has to be read
        // before the push_back below makes it grow.
        const auto step = allUpdateSteps[steps.size()];
        steps.push_back(StepStatus{rawValue(step), step, state, std::nullopt, 0});
    }
    return steps;
}

// The index comes from one of two rules. A running step gives its own position; without one, the
// successes are counted wherever they stand in the list.
TEST(ProgressCurrentStep, IsTheRunningStepElseTheNumberOfSuccesses)
{
    using enum StepState;
    EXPECT_EQ(currentStepIndex(stepsIn({success, success, running, pending})), 2);
    // Three steps are over here, but the successes at 0 and 2 make the index 2; the skipped step
    // between them adds nothing.
    EXPECT_EQ(currentStepIndex(stepsIn({success, skipped, success, pending})), 2) << "skipped counts neither way";
    // The failed step at index 1 adds nothing to the one success before it. The index equals the
    // failed step's position here because no step was skipped.
    EXPECT_EQ(currentStepIndex(stepsIn({success, failed, pending})), 1);
    EXPECT_EQ(currentStepIndex(stepsIn({pending, pending})), 0);
    EXPECT_EQ(currentStepIndex({}), 0);
}

// The view is a member of this class and the orchestrator comes from the base, so the view is
// built after the orchestrator it refers to and destroyed before it.
class ProgressScreen : public OrchestratorFixture {
protected:
    // Gives the first steps the listed states through the orchestrator, as a run would. Steps past
    // the end of the list keep what an earlier call gave them, so a second call in one test builds
    // on the first.
    void set(std::initializer_list<StepState> states)
    {
        std::size_t index = 0;
        for (StepState state : states)
            orchestrator.updateStep(allUpdateSteps[index++], state);
    }

    // Reads the connectors from left to right. Entry i belongs to the line between markers i and i
    // + 1, which is why there is one entry fewer than there are markers.
    std::vector<bool> reachedConnectors() const
    {
        std::vector<bool> reached;
        for (const StepConnector* connector : view.stepTrack().connectors())
            reached.push_back(connector->reached());
        return reached;
    }

    UpdateProgressView view{orchestrator};
};

TEST_F(ProgressScreen, BeforeTheFirstStepEveryMarkerShowsItsNumber)
{
    const StepTrack& track = view.stepTrack();
    // The two size checks are fatal because the loop below indexes the markers and labels up to 7
    // without looking at their sizes again.
    ASSERT_EQ(track.markers().size(), 8u);
    ASSERT_EQ(track.connectors().size(), 7u) << "none after the last step";
    const char* labels[] = {"Backing Up…", "Checking Drive", "Downloading…", "Verifying…",
                            "Writing Disk…", "Repairing…", "Restoring…", "Finalizing…"};
    for (std::size_t index = 0; index < 8; ++index) {
        EXPECT_EQ(track.markers()[index]->state(), StepState::pending);
        EXPECT_EQ(track.markers()[index]->number(), static_cast<int>(index) + 1);
        EXPECT_EQ(track.labels()[index]->text().toStdString(), labels[index]);
        // A pending step's label has the tertiary text colour; the label of a running step is
        // expected to turn secondary in a later test.
        EXPECT_EQ(track.labels()[index]->palette().color(QPalette::WindowText), foreground(TextStyle::tertiary).resolved());
        EXPECT_DOUBLE_EQ(kit::pointSize(track.labels()[index]->font()), 7.5) << "not rounded to whole pixels";
    }
    EXPECT_EQ(reachedConnectors(), std::vector<bool>(7, false));
    EXPECT_EQ(view.percentageLabel().text(), QStringLiteral("0%"));
}

TEST_F(ProgressScreen, EveryLabelShowsItsTextAsPlainText)
{
    runUntil(UpdateStep::download);
    // Joining the list that comes back and comparing it with empty text makes a failure print the
    // labels concerned rather than a mere count.
    EXPECT_EQ(labelsReadingMarkup(view).join(QStringLiteral(", ")).toStdString(), "");
}

TEST_F(ProgressScreen, MarkersConnectorsAndPercentageFollowTheStepRecords)
{
    using enum StepState;
    set({success, success, running});
    // The progress is reported after the step was set running, so the fraction belongs to the step
    // that counts as current.
    orchestrator.updateStepProgress(UpdateStep::download, 0.5);
    const StepTrack& track = view.stepTrack();
    EXPECT_EQ(track.markers()[0]->symbolName(), QStringLiteral("checkmark"));
    EXPECT_EQ(track.markers()[0]->fillColor(), SystemColor::green().resolved());
    EXPECT_EQ(track.markers()[2]->fillColor(), brandGold());
    EXPECT_EQ(track.markers()[3]->fillColor(), SystemColor::separator().resolved());
    // The running step has index 2, so the connectors at 0 and 1, which lead up to it, are reached
    // and the one leaving it is not.
    EXPECT_EQ(reachedConnectors(), (std::vector<bool>{true, true, false, false, false, false, false}));
    EXPECT_EQ(track.labels()[2]->palette().color(QPalette::WindowText), foreground(TextStyle::secondary).resolved());
    // Two successes and half of the running step's half: (2 + 0.25) / 8.
    EXPECT_EQ(view.percentageLabel().text(), QStringLiteral("28%"));
    // The bar takes the exact fraction, 0.28125, while the label above drops what lies behind the
    // whole percent and reads 28%.
    EXPECT_DOUBLE_EQ(view.progressBar().value(), 2.25 / 8);

    set({success, skipped, success, failed});
    EXPECT_EQ(track.markers()[1]->symbolName(), QStringLiteral("minus"));
    EXPECT_EQ(track.markers()[1]->fillColor(), foreground(TextStyle::secondary).resolved());
    EXPECT_EQ(track.markers()[3]->symbolName(), QStringLiteral("xmark"));
    EXPECT_EQ(track.markers()[3]->fillColor(), SystemColor::red().resolved());
    // The successes at 0 and 2 give N = 2, so connectors 0 and 1 are reached. Connector 1 counts
    // although it follows a skipped step, and connector 2 does not although it follows a success.
    EXPECT_EQ(reachedConnectors(), (std::vector<bool>{true, true, false, false, false, false, false}))
        << "no step running: the first N, N the successes";
}

// Measures the heap around a long series of reports, so that a small allocation kept by each one
// adds up to something visible.
TEST_F(ProgressScreen, ProgressReportsLeaveNoMemoryBehind)
{
    using enum StepState;
    set({success, success, running});
    constexpr int reports = 4096; // one per MiB of a 4 GiB download
    // One report goes ahead of the first measurement, so that memory allocated once, on the first
    // report, is not taken for growth.
    orchestrator.updateStepProgress(UpdateStep::download, 0);
    const auto before = ::quarn::testing::heapInUse();
    for (int report = 1; report <= reports; ++report)
        orchestrator.updateStepProgress(UpdateStep::download, static_cast<double>(report) / reports);
    // The last report is 4096 / 4096, a full running step that counts for half: (2 + 0.5) / 8 is
    // 0.3125, shown as 31%. This also shows that the reports reached the view.
    EXPECT_EQ(view.percentageLabel().text(), QStringLiteral("31%"));
    // Both readings are made signed before the subtraction. The heap may have shrunk in between,
    // and an unsigned difference would then wrap to a huge number.
    const auto grown = static_cast<std::ptrdiff_t>(::quarn::testing::heapInUse()) - static_cast<std::ptrdiff_t>(before);
    // The allowance of 65 536 bytes over 4096 reports is 16 bytes each, which leaves room for
    // noise but not for an object kept per report.
    EXPECT_LT(grown, 64 * 1024) << "bytes kept after " << reports << " progress reports";
}

// Each label on one line at 7.5 points, whole: its column is at least as wide
// as its text, in the window at its default and at its smallest size.
TEST_F(ProgressScreen, NoStepLabelIsCutOffInTheWindow)
{
    // The run has to be under way before the window is looked at: the cast below requires that the
    // window's content has chosen the progress screen.
    runUntil(UpdateStep::write);
    UpdaterWindow window(orchestrator);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* screen = qobject_cast<UpdateProgressView*>(window.contentView().screen());
    ASSERT_NE(screen, nullptr);
    const QSize sizes[] = {window.size(), window.minimumSize()};
    for (const QSize& size : sizes) {
        window.resize(size);
        // A resize reaches the nested layouts through posted events. Without processing them the
        // labels would still have the geometry of the size before.
        QCoreApplication::processEvents();
        SCOPED_TRACE(std::to_string(window.width()) + "x" + std::to_string(window.height()));
        const std::vector<QLabel*>& labels = screen->stepTrack().labels();
        ASSERT_EQ(labels.size(), 8u);
        // Starting at -1 lets the first label begin at the window's left edge, at 0, and still
        // pass the strict comparison in the loop.
        int previousRight = -1;
        for (const QLabel* label : labels) {
            SCOPED_TRACE(label->text().toStdString());
            const QFontMetricsF metrics(label->font());
            EXPECT_DOUBLE_EQ(kit::pointSize(label->font()), 7.5);
            EXPECT_GE(label->width(), metrics.horizontalAdvance(label->text())) << "the label is elided";
            // Two lines of text need at least two line spacings, so a height below that shows that
            // the label did not wrap to gain its width.
            EXPECT_LT(label->height(), 2 * metrics.lineSpacing()) << "one line";
            // The labels are compared in the window's coordinates, so the result does not depend
            // on which parent widget each one sits in.
            const QRect inWindow(label->mapTo(&window, QPoint(0, 0)), label->size());
            EXPECT_TRUE(window.rect().contains(inWindow));
            EXPECT_GT(inWindow.left(), previousRight) << "over the label before it";
            // QRect::right() is the last pixel column inside the rectangle, so the next label may
            // start in the column right after it but not on it.
            previousRight = inWindow.right();
        }
    }
}

// Sets several colours on one label before the scheme changes. Whatever follows the scheme has to
// use the colour set last, not one remembered from an earlier call.
TEST(LabelColor, FollowsTheColourSchemeWithTheLatestColour)
{
    const kit::Color first{QColor(Qt::red), QColor(Qt::darkRed)};
    const kit::Color second{QColor(Qt::blue), QColor(Qt::darkBlue)};
    QLabel label;
    setLabelColor(&label, first);
    setLabelColor(&label, second);
    // Going back to an earlier colour and then repeating it covers two cases at once: a leftover
    // of the second colour would show up as dark blue below, and a repeated call must not stop the
    // label from following.
    setLabelColor(&label, first);
    setLabelColor(&label, first);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::red));

    // The palette changes with no further call to setLabelColor, so the label has to pick up the
    // dark variant by itself.
    kit::test::ApplicationPalette dark(kit::test::darkPalette());
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(Qt::darkRed));
    EXPECT_EQ(label.palette().color(QPalette::Text), QColor(Qt::darkRed));
}

TEST_F(ProgressScreen, ShowsTheRunningStepsDescriptionAndCancelAsksTheOrchestrator)
{
    runUntil(UpdateStep::download);
    EXPECT_EQ(view.descriptionLabel().text(), QStringLiteral("Locating/downloading disk image"));
    EXPECT_EQ(view.stepTrack().markers()[2]->state(), StepState::running);

    QTest::mouseClick(&view.cancelButton(), Qt::LeftButton);
    // The second click shows that the button still passes requests on after the first one; the log
    // is then expected to hold two request lines.
    QTest::mouseClick(&view.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(std::ranges::count(logStore.logLines(), true,
                                 [](const std::string& line) { return line.ends_with("User requested cancellation..."); }),
              2);
    // The cancellation ends the run asynchronously, so the phase is awaited while events are
    // processed instead of being read right after the clicks.
    EXPECT_TRUE(processEventsUntil([&] { return orchestrator.currentPhase() == UpdatePhase::cancelled(); }));
}

TEST_F(ProgressScreen, CancelIsDisabledFromTheWriteOnAndSaysWhy)
{
    // The write is held before the verification is released. Otherwise the write could be over
    // before the test has looked at the button.
    steps.hold(UpdateStep::write);
    runUntil(UpdateStep::verify);
    EXPECT_TRUE(view.cancelButton().isEnabled());
    EXPECT_EQ(view.cancelButton().toolTip().toStdString(), "");

    steps.release(UpdateStep::verify);
    // Marker 4 is the fifth step, the write. The state is awaited in the view itself, so the
    // button is checked once the screen has caught up.
    ASSERT_TRUE(processEventsUntil([&] { return view.stepTrack().markers()[4]->state() == StepState::running; }));
    EXPECT_FALSE(view.cancelButton().isEnabled());
    EXPECT_EQ(view.cancelButton().toolTip().toStdString(), cancelDuringWriteToolTip.toStdString());

    // The same order as before: the hold on the restore comes first, then the write is let go and
    // the run passes the repair and stops at marker 6.
    steps.hold(UpdateStep::restore);
    steps.release(UpdateStep::write);
    ASSERT_TRUE(processEventsUntil([&] { return view.stepTrack().markers()[6]->state() == StepState::running; }));
    EXPECT_FALSE(view.cancelButton().isEnabled()) << "the configurations are still to be put back";
    // Qt does not deliver a click to a disabled button, so the log must stay without a
    // cancellation request.
    QTest::mouseClick(&view.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(std::ranges::none_of(logStore.logLines(), [](const std::string& line) {
        return line.ends_with("User requested cancellation...");
    }));
}

// A line may carry several marks and a level. What decides is the rank of the marks, not their
// place in the text: with ⚠ before ❌ the line is red, ✓ outranks the DEBUG level, and the ERROR
// level outranks ✓.
TEST(LogConsoleColours, FirstMatchingMarkDecides)
{
    const std::pair<const char*, LogLineColor> cases[] = {
        {"[2026-03-01T09:00:00Z] [DEBUG] ✓ x", LogLineColor::green},
        {"[2026-03-01T09:00:00Z] [INFO] ⚠ partly ❌ failed", LogLineColor::red},
        {"[2026-03-01T09:00:00Z] [INFO] ⚠ careful", LogLineColor::orange},
        {"[2026-03-01T09:00:00Z] [WARNING] slow", LogLineColor::orange},
        {"[2026-03-01T09:00:00Z] [ERROR] ✓ odd", LogLineColor::red},
        {"[2026-03-01T09:00:00Z] [INFO] 🎉 All steps completed successfully", LogLineColor::green},
        {"[2026-03-01T09:00:00Z] [DEBUG] plain", LogLineColor::secondary},
        {"[2026-03-01T09:00:00Z] [INFO] plain", LogLineColor::primary},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(logLineColor(line), expected) << line;

    // The same choice is read back through the model, whose foreground brush has to carry the
    // resolved system colour.
    LogLinesModel model;
    model.setLines({"[x] [DEBUG] ✓ x", "a ⚠ and ❌", "plain"});
    EXPECT_EQ(model.data(model.index(0), Qt::ForegroundRole).value<QBrush>().color(), SystemColor::green().resolved());
    EXPECT_EQ(model.data(model.index(1), Qt::ForegroundRole).value<QBrush>().color(), SystemColor::red().resolved());
    // Lines of the primary colour are drawn at 80 percent of its own opacity, so the factor is
    // applied to whatever alpha the colour already has.
    QColor primary80 = foreground(TextStyle::primary).resolved();
    primary80.setAlphaF(primary80.alphaF() * 0.8f);
    EXPECT_EQ(model.data(model.index(2), Qt::ForegroundRole).value<QBrush>().color(), primary80);
    EXPECT_EQ(model.data(model.index(2)).toString(), QStringLiteral("plain")) << "shown verbatim";
}

// Makes lines numbered from first to first + count - 1. Equal numbers give equal text, so two
// overlapping ranges stand for one log before and after it grew or lost its oldest lines.
std::deque<std::string> numberedLines(int first, int count)
{
    std::deque<std::string> lines;
    for (int number = first; number < first + count; ++number)
        lines.push_back("[t] [INFO] line " + std::to_string(number));
    return lines;
}

// The model gets the whole log each time and has to find out what changed. Its result is the
// number of lines added at the end, and the views hear of the change as inserted and removed rows.
TEST(LogLinesModel, TurnsAppendsAndDroppedLinesIntoRowChanges)
{
    LogLinesModel model;
    int inserted = 0;
    int removed = 0;
    // The first and last row of a signal are both included, hence the + 1; one signal may cover
    // several rows.
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int first, int last) { inserted += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int first, int last) { removed += last - first + 1; });

    EXPECT_EQ(model.setLines(numberedLines(0, 5)), 5u);
    EXPECT_EQ(model.setLines(numberedLines(0, 6)), 1u);
    EXPECT_EQ(model.setLines(numberedLines(2, 5)), 1u) << "two oldest dropped, one added";
    // The additions are 5, 1 and 1. A model that reset itself or inserted the whole list again
    // would miss this sum.
    EXPECT_EQ(inserted, 7);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(model.lines(), numberedLines(2, 5));

    EXPECT_EQ(model.setLines({}), 0u);
    EXPECT_EQ(model.rowCount(), 0);
    // After the empty list there is nothing to match the new lines against, so all three count as
    // new.
    EXPECT_EQ(model.setLines(numberedLines(40, 3)), 3u) << "a fresh log after the store was emptied";
    EXPECT_EQ(model.lines(), numberedLines(40, 3));
}

class LogConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        console.resize(600, 200);
        console.show();
    }

    // Tells whether the last row ends at the bottom of the viewport, give or take a row. With a
    // viewport 200 pixels high and rows of 16, its bottom may lie from 183 to 200. An empty
    // console has no valid rectangle and gives false.
    bool lastRowAtBottom() const
    {
        QListView& list = console.listView();
        const QRect last = list.visualRect(console.model().index(console.model().rowCount() - 1));
        return last.isValid() && last.bottom() <= list.viewport()->height() && last.bottom() > list.viewport()->height() - last.height() - 2;
    }

    LogConsoleView console{nullptr, std::chrono::milliseconds(0)};
};

TEST_F(LogConsole, StartsAtTheTopAndFollowsEachNewLine)
{
    console.setLogs(numberedLines(0, 20));
    EXPECT_EQ(console.listView().verticalScrollBar()->value(), 0) << "first shown at the top";

    // The same twenty lines and one more: from the second call on, a new line pulls the view down
    // to it.
    console.setLogs(numberedLines(0, 21));
    EXPECT_TRUE(lastRowAtBottom()) << "line 20 at the bottom";
    EXPECT_EQ(console.listView().verticalScrollBar()->value(), console.listView().verticalScrollBar()->maximum());
}

TEST_F(LogConsole, KeepsFollowingWhenTheFullLogDropsItsOldestLine)
{
    console.setLogs(numberedLines(0, 10000));
    console.setLogs(numberedLines(0, 10000) /* unchanged */);
    // The view is put back to the top, so that ending up at the bottom can only come from the call
    // below.
    console.listView().verticalScrollBar()->setValue(0);

    console.setLogs(numberedLines(1, 10000));
    EXPECT_EQ(console.model().rowCount(), 10000);
    EXPECT_TRUE(lastRowAtBottom()) << "the count stays at 10000 and the console still follows";
    EXPECT_EQ(console.model().data(console.model().index(9999)).toString(), QStringLiteral("[t] [INFO] line 10000"));
}

TEST_F(LogConsole, CopiesTheSelectedLinesInOrder)
{
    console.setLogs(numberedLines(0, 5));
    QItemSelectionModel* selection = console.listView().selectionModel();
    // Row 3 is selected before row 1 on purpose: the copied text has to follow the order of the
    // rows, not of the selection.
    selection->select(console.model().index(3), QItemSelectionModel::Select);
    selection->select(console.model().index(1), QItemSelectionModel::Select);
    QTest::keySequence(&console.listView(), QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("[t] [INFO] line 1\n[t] [INFO] line 3"));
}

// A tool's line of one cluster of 20 000 combining marks: the console draws,
// measures and scrolls it shaping a line's part of it, and a copy of it is whole.
TEST_F(LogConsole, DrawsAFloodOfCombiningMarksWithoutShapingItAndCopiesItWhole)
{
    const QString acute(QChar(0x0301));
    const std::string flood = "[t] [ERROR] tool said: " + (QStringLiteral("Z") + acute.repeated(20'000)).toStdString();
    // A paint that shapes the whole line shapes each of its characters.
    const auto shapesLessThanTheFlood = [&](const char* step, const std::function<void()>& action) {
        // The wait is part of the counted action, because the painting that the action causes
        // comes later from the event loop.
        const std::uint64_t shaped = quarn::testing::charactersShapedIn([&] {
            action();
            QTest::qWait(300);
        });
        std::cout << step << ": " << shaped << " characters shaped\n";
        // The limit is the line's length in UTF-16 units: 23 for the words before the Z, the Z
        // itself and 20 000 marks, 20 024 together. One full shaping of the line would already
        // reach it.
        EXPECT_LT(shaped, static_cast<std::uint64_t>(QString::fromStdString(flood).size())) << step;
    };
    std::deque<std::string> lines = numberedLines(0, 20);
    lines.push_back(flood);
    lines.push_back("[t] [INFO] after");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    // The twenty plain lines are shown and painted beforehand, so the first count covers mainly
    // what the two added lines cost.
    console.setLogs(numberedLines(0, 20));
    QTest::qWait(100);

    shapesLessThanTheFlood("shown", [&] { console.setLogs(lines); });
    QListView& list = console.listView();
    const QModelIndex floodRow = console.model().index(20);
    for (const int sideways : {0, 1}) {
        shapesLessThanTheFlood(sideways == 0 ? "scrolled" : "scrolled sideways", [&] {
            list.scrollTo(floodRow);
            // The first pass multiplies by 0 and stays at the left end; the second goes to the far
            // right, wherever the scroll bar's range ends.
            list.horizontalScrollBar()->setValue(sideways * list.horizontalScrollBar()->maximum());
        });
        EXPECT_TRUE(list.visualRect(floodRow).intersects(list.viewport()->rect())) << "the line is on show";
    }

    // The one cluster is cut inside: the Z and 31 of its marks make 32 characters, and an ellipsis
    // stands for the rest.
    const QString shown = QStringLiteral("[t] [ERROR] tool said: Z") + acute.repeated(31) + QChar(0x2026);
    EXPECT_EQ(floodRow.data().toString(), shown);
    EXPECT_EQ(floodRow.data(Qt::ToolTipRole).toString(), shown);
    EXPECT_EQ(floodRow.data(Qt::ForegroundRole).value<QBrush>().color(), color(LogLineColor::red).resolved());
    const int rowWidth = floodRow.data(Qt::SizeHintRole).toSize().width();
    EXPECT_EQ(rowWidth, list.viewport()->width()) << "rows as wide as the console";
    EXPECT_LE(QFontMetrics(list.font()).horizontalAdvance(shown), rowWidth);

    list.selectionModel()->select(floodRow, QItemSelectionModel::Select);
    QTest::keySequence(&list, QKeySequence::Copy);
    // The display text was cut above, so the copy has to come from the stored line and not from
    // what the row shows.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), flood);
}

// Drives named with flags (31 of them fit a volume's name) and a tool's lines
// of thousands: the console shapes the lines in sight, not every line, and a
// line's tool tip shows about a line of flags.
class LogConsoleOfFlags : public ::testing::Test {
protected:
    // The tests rely on this order: rows 0 to 199 are the drives, 200 to 239 the long lines of
    // flags and 240 the letters. A flag takes four UTF-16 units, so 2 000 flags are as long as the
    // 8 000 letters.
    static std::deque<std::string> logOfFlags()
    {
        std::deque<std::string> lines;
        for (int line = 0; line < 200; ++line)
            lines.push_back("[t] [INFO] Found external drive \"" + flag.repeated(31).toStdString() + "\"");
        for (int line = 0; line < 40; ++line)
            lines.push_back(toolSaid.toStdString() + flag.repeated(2'000).toStdString());
        // A line of letters as long as those of flags.
        lines.push_back(toolSaid.toStdString() + std::string(8'000, 'a'));
        return lines;
    }

    // One flag is two code points that form a single cluster, each a surrogate pair in UTF-16, so
    // counts in clusters, code points and QChars all differ for these lines.
    static inline const QString flag = QString::fromUtf8("\U0001F1FA\U0001F1F8");
    static inline const QString toolSaid = QStringLiteral("[t] [INFO] tool said: ");

    // The characters Qt shapes while `step` runs and the window then repaints.
    static std::uint64_t shapedIn(const std::function<void()>& step)
    {
        return quarn::testing::charactersShapedIn([&] {
            step();
            // Painting is posted as events; without handling them inside the count, the step's
            // repaint would be missed.
            QCoreApplication::processEvents();
        });
    }

    // The characters shaped showing a fresh console of `lines`.
    static std::uint64_t shapedShowing(const std::deque<std::string>& lines)
    {
        LogConsoleView console(nullptr, std::chrono::milliseconds(0));
        console.resize(600, 200);
        return shapedIn([&] {
            console.setLogs(lines);
            console.show();
            // A fatal failure here leaves just the lambda. The test is marked as failed, and the
            // caller still gets a count.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
        });
    }

    // The characters shaped hovering line `row` until its tool tip is shown.
    std::uint64_t shapedHovering(int row)
    {
        // The row must already be in sight, since the event is sent to the centre of its rectangle
        // in the viewport.
        QListView& list = console.listView();
        const QPoint at = list.visualRect(console.model().index(row)).center();
        const std::uint64_t shaped = shapedIn([&] {
            QHelpEvent event(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
            QApplication::sendEvent(list.viewport(), &event);
        });
        EXPECT_TRUE(QToolTip::isVisible()) << "row " << row;
        // The text is kept before the tip is hidden, because callers relate the count to the tip
        // that caused it.
        shownTip = QToolTip::text();
        QToolTip::hideText();
        // Qt may hide a tool tip a little after it is asked to. Waiting for that makes the next
        // hover start without a tip on screen.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        return shaped;
    }

    // The characters shaped scrolling a fresh console of `log` to its long
    // lines, and then resizing it.
    static std::pair<std::uint64_t, std::uint64_t> shapedScrollingAndResizing(const std::deque<std::string>& log)
    {
        LogConsoleView console(nullptr, std::chrono::milliseconds(0));
        console.resize(smaller);
        console.setLogs(log);
        console.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&console));
        QListView& list = console.listView();
        const QModelIndex firstLong = console.model().index(200);
        // The console is already exposed, so its first showing stays out of this count. The resize
        // below then happens with the long lines in sight.
        const std::uint64_t scrolled = shapedIn([&] { list.scrollTo(firstLong, QAbstractItemView::PositionAtTop); });
        EXPECT_TRUE(list.visualRect(firstLong).intersects(list.viewport()->rect())) << "the long lines are in sight";
        return {scrolled, shapedIn([&] { console.resize(larger); })};
    }

    // The longest beginning of `line` of whole clusters no wider than `width` in `font`.
    static std::string partThatFits(const std::string& line, const QFont& font, int width)
    {
        const QString text = QString::fromStdString(line);
        QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
        std::vector<qsizetype> ends; // of each cluster
        // The finder starts at 0 and returns -1 after the last boundary, which ends the loop. An
        // empty line leaves the list empty.
        for (qsizetype at = clusters.toNextBoundary(); at > 0; at = clusters.toNextBoundary())
            ends.push_back(at);
        const QFontMetrics metrics(font);
        // The count is of clusters and starts at 1, so it must lie between 1 and the number of
        // ends.
        const auto fits = [&](std::size_t count) { return metrics.horizontalAdvance(text.first(ends[count - 1])) <= width; };
        // `low` clusters fit and `high` do not (or are more than the line holds).
        std::size_t low = 0;
        std::size_t high = 1;
        // Doubling, then halving, avoids measuring thousands of clusters where a few fit. If 11 of
        // 100 fit, 1, 2, 4 and 8 pass and 16 does not; then 12 fails, 10 and 11 pass, and low ends
        // at 11.
        while (high <= ends.size() && fits(high))
            low = std::exchange(high, 2 * high);
        // Keeps the search inside the line. With 5 clusters that all fit, high stops at 8 and is
        // cut to 6, so 5 is the last count tried and becomes the result.
        high = std::min(high, ends.size() + 1);
        while (high - low > 1) {
            const std::size_t middle = (low + high) / 2;
            (fits(middle) ? low : high) = middle;
        }
        // When not even the first cluster fits, low is still 0 and the result is empty text.
        return text.first(low == 0 ? 0 : ends[low - 1]).toStdString();
    }

    static constexpr QSize smaller{600, 200};
    static constexpr QSize larger{720, 260};
    const std::deque<std::string> lines = logOfFlags();
    LogConsoleView console{nullptr, std::chrono::milliseconds(0)};
    // The text of the tool tip hovered last; each call of shapedHovering overwrites it.
    QString shownTip;
};

// Scrolled to the lines of thousands of flags and resized, the console lays
// out what its rows show: about what a console given only that costs.
TEST_F(LogConsoleOfFlags, ScrollsToLongLinesAndResizesAtTheCostOfWhatItsRowsShow)
{
    console.resize(larger);
    console.setLogs(lines);
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    const QListView& list = console.listView();
    std::deque<std::string> fitted;
    // Each line gives one fitted line, so row 200 is the first long one in both logs and the two
    // consoles scroll to the same place.
    for (const std::string& line : lines)
        fitted.push_back(partThatFits(line, list.font(), list.viewport()->width()));
    const QString shown = console.model().index(200).data().toString();
    ASSERT_TRUE(shown.endsWith(QChar(0x2026)));
    // The last character of the shown text is the ellipsis, so it is taken off before the
    // comparison with the stored line.
    EXPECT_TRUE(QString::fromStdString(lines[200]).startsWith(shown.chopped(1))) << "a beginning of the line";
    EXPECT_LE(QFontMetrics(list.font()).horizontalAdvance(shown), list.viewport()->width());

    console.hide(); // only the consoles counted paint
    const auto [scrolled, resized] = shapedScrollingAndResizing(lines);
    const auto [fittedScrolled, fittedResized] = shapedScrollingAndResizing(fitted);
    std::cout << "scrolled to the long lines shaping " << scrolled << " characters, given the parts that fit "
              << fittedScrolled << "; resized shaping " << resized << ", given the parts that fit " << fittedResized
              << "\n";
    // The bound is one and a half times the reference, which therefore must not be zero. If the
    // fitted log costs 1 000 characters, the full one may cost 1 500.
    ASSERT_GT(fittedScrolled, 0U);
    // Fitting each row by laying out all that a line may show, 1 024 code
    // units, shapes about twice as much.
    EXPECT_LE(scrolled, 3 * fittedScrolled / 2);
    EXPECT_LE(resized, 3 * fittedResized / 2);
}

TEST_F(LogConsoleOfFlags, IsShownAtTheCostOfTheLinesInSight)
{
    console.resize(600, 200);
    console.setLogs(lines);
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    const QListView& list = console.listView();
    // The row under the lowest pixel, counted from 1, also covers a row that is partly visible. If
    // no row lies there the row is -1 and the sum 0, which the next check rejects.
    const int inSight = list.indexAt(QPoint(0, list.viewport()->height() - 1)).row() + 1;
    ASSERT_GT(inSight, 0);
    ASSERT_LT(inSight, 200) << "the first lines are in sight";
    const std::deque<std::string> linesInSight(lines.begin(), lines.begin() + inSight);

    console.hide(); // only the consoles counted paint
    // Both counts come from fresh consoles of the same size, one with the visible lines and one
    // with the whole log, so the difference is the cost of lines out of sight.
    const std::uint64_t sighted = shapedShowing(linesInSight);
    const std::uint64_t all = shapedShowing(lines);
    std::cout << "shown shaping " << all << " characters, its " << inSight << " lines in sight alone " << sighted
              << "\n";
    // Measuring every line to find the widest shapes all of them.
    ASSERT_GT(sighted, 0U);
    EXPECT_LE(all, 2 * sighted);
}

// A line of thousands of flags: its tool tip lays out the line's words and
// a paragraph's share of flags, about as many times as a plain line's tool
// tip is laid out.
TEST_F(LogConsoleOfFlags, ShowsALongLinesToolTipLayingOutAParagraphsShareOfFlags)
{
    console.resize(600, 200);
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    console.setLogs(lines);
    const int plainRow = static_cast<int>(lines.size()) - 1;
    // With 241 lines the letters are row 240 and the last line of flags is row 239, so both are in
    // reach after scrolling to the bottom.
    const int flagsRow = plainRow - 1;
    console.listView().scrollToBottom();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QListView& list = console.listView();
        return list.visualRect(console.model().index(flagsRow)).intersects(list.viewport()->rect());
    })) << "the long lines are in sight";

    const std::uint64_t plain = shapedHovering(plainRow);
    // The cost of a layout pass is taken from the plain line: a tip of 1 000 characters that
    // shapes 3 000 is laid out three times. This has to be worked out before the second hover
    // replaces shownTip. Code points are counted, not UTF-16 units, of which a flag has twice as
    // many.
    const double layouts = static_cast<double>(plain) / static_cast<double>(shownTip.toUcs4().size());
    const std::uint64_t flags = shapedHovering(flagsRow);
    // The longest text the tip of flags may be charged for: the words, a paragraph's number of
    // flags and the ellipsis.
    const QString paragraphOfFlags = toolSaid + flag.repeated(kit::shownPictureClusters) + QChar(0x2026);
    std::cout << "a line of flags hovered shaping " << flags << " characters, a plain line " << plain << " ("
              << layouts << " layouts of its tool tip)\n";
    ASSERT_GT(plain, 0U);
    // Laying out every flag within the line's first 4 096 code units shapes
    // over twenty times as many.
    EXPECT_LE(static_cast<double>(flags), layouts * static_cast<double>(paragraphOfFlags.toUcs4().size()));

    const QString tip = console.model().index(flagsRow).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(shownTip, tip);
    const QString whole = QString::fromStdString(lines[static_cast<std::size_t>(flagsRow)]);
    ASSERT_TRUE(tip.endsWith(QChar(0x2026)));
    EXPECT_TRUE(whole.startsWith(tip.chopped(1))) << "a beginning of the line";
    // The words and the ellipsis alone would also pass the check above, so the tip has to be
    // longer than those two together.
    EXPECT_GT(tip.size(), toolSaid.size() + 1) << "flags shown";

    QListView& list = console.listView();
    list.selectionModel()->select(console.model().index(flagsRow), QItemSelectionModel::Select);
    QTest::keySequence(&list, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), whole) << "a copy is whole";
}

} // namespace
} // namespace quarn::updater::views
