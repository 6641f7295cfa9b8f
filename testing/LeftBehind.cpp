/*
 * Compares the state of the process before and after each test and fails the test for what it left
 * different. A listener added to GoogleTest constructs one ProcessState as a test starts and
 * another as it ends; constructing one is what reads the state, through the helper functions above
 * it. The differences become ADD_FAILURE messages. Two leftovers cannot be read from a snapshot, a
 * posted quit and a pending exit, so they are found by provoking them, which also removes them:
 * the quit before the second snapshot, the exit after all comparisons.
 */
#include "testing/LeftBehind.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quarn::testing {
namespace {

namespace fs = std::filesystem;

std::string describeWidget(const QWidget& widget)
{
    return widget.metaObject()->className() + (" \"" + widget.objectName() + "\" titled \"" + widget.windowTitle() + "\"")
                                                  .toStdString();
}

std::string describeTimer(const QTimer& timer)
{
    return "a timer of " + std::to_string(timer.interval()) + " ms named \"" + timer.objectName().toStdString() + "\"";
}

// The children of this process, zombies included, each with its program's name.
std::map<pid_t, std::string> childProcesses()
{
    std::map<pid_t, std::string> children;
    std::error_code error;
    // The kernel lists children under the thread that started them, so every thread's list is
    // read. With the error code, a folder that cannot be opened gives an empty map instead of an
    // exception.
    for (const auto& thread : fs::directory_iterator("/proc/self/task", error)) {
        std::ifstream list(thread.path() / "children");
        for (pid_t child = 0; list >> child;) {
            std::string name;
            // A child that is gone by now leaves the name empty but is still recorded.
            std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), name);
            children[child] = name;
        }
    }
    return children;
}

// Reads the mask from /proc because umask() can tell it only by setting another. The whole line is
// returned, such as "Umask:" with 0022 after it, or an empty string where there is none.
std::string currentFileModeMask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return line;
    return {};
}

// What each catchable signal does, and for a handler the flags a program
// gives it (the C library adds one of its own; signal() adds SA_RESTART).
constexpr int programFlags = SA_NOCLDSTOP | SA_NOCLDWAIT | SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER | SA_RESETHAND;

std::map<int, std::string> signalDispositions()
{
    std::map<int, std::string> dispositions;
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        struct sigaction action {};
        // SIGKILL and SIGSTOP can never be changed. Given no new action, sigaction only queries;
        // numbers it refuses, such as those the C library keeps for itself, get no entry.
        if (signal == SIGKILL || signal == SIGSTOP || ::sigaction(signal, nullptr, &action) != 0)
            continue;
        // Both handler fields may share storage, and SA_SIGINFO tells which one was set.
        const auto handler = (action.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<std::uintptr_t>(action.sa_sigaction)
                                                                 : reinterpret_cast<std::uintptr_t>(action.sa_handler);
        const std::string what = handler == reinterpret_cast<std::uintptr_t>(SIG_DFL)   ? "default"
                                 : handler == reinterpret_cast<std::uintptr_t>(SIG_IGN) ? "ignored"
                                                                                         : "handled";
        // The handler's address is part of the text, so replacing one handler with another under
        // the same flags still counts as a change.
        dispositions[signal] = what == "handled"
            ? what + " with flags " + std::to_string(action.sa_flags & programFlags) + " by " + std::to_string(handler)
            : what;
    }
    return dispositions;
}

// Reads the mask of the calling thread only; with a null set the SIG_BLOCK argument has no effect.
// With signals 2 and 15 blocked the result is " 2 15", whose leading space lets the failure
// message append it directly to a word.
std::string blockedSignals()
{
    sigset_t blocked;
    ::sigemptyset(&blocked);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    std::string names;
    for (int signal = 1; signal <= SIGRTMAX; ++signal)
        if (::sigismember(&blocked, signal) == 1)
            names += " " + std::to_string(signal);
    return names;
}

std::string currentAccounts()
{
    // The real, effective and saved ids, in that order, so that an effective id switched without
    // the others shows too.
    uid_t users[3] = {};
    gid_t groups[3] = {};
    ::getresuid(&users[0], &users[1], &users[2]);
    ::getresgid(&groups[0], &groups[1], &groups[2]);
    // A size of 0 asks only for the number of groups; the second call fills the list. A failure's
    // -1 becomes 0, an empty list.
    std::vector<gid_t> supplementary(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
    supplementary.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(supplementary.size()), supplementary.data()), 0)));
    std::ostringstream text;
    text << "users " << users[0] << " " << users[1] << " " << users[2] << ", groups " << groups[0] << " " << groups[1] << " "
         << groups[2] << ", supplementary";
    for (const gid_t group : supplementary)
        text << " " << group;
    return text.str();
}

std::set<std::string> environmentVariables()
{
    // Entries are whole NAME=value strings. A variable changed from A=1 to A=2 therefore appears
    // as one entry added and one missing.
    std::set<std::string> variables;
    for (char** variable = environ; variable && *variable; ++variable)
        variables.insert(*variable);
    return variables;
}

// What a test may change for the tests after it.
struct ProcessState {
    // These initializers run on each construction, so a ProcessState must not be made before the
    // QApplication exists, which the Qt members below query.
    std::set<std::string> environment = environmentVariables();
    std::string accounts = currentAccounts();
    pid_t processGroup = ::getpgrp();
    std::string workingFolder = fs::current_path().string();
    std::string fileModeMask = currentFileModeMask();
    std::map<int, std::string> dispositions = signalDispositions();
    std::string blocked = blockedSignals();
    std::map<pid_t, std::string> children = childProcesses();

    QPalette palette = QApplication::palette();
    QFont font = QApplication::font();
    QString style = QApplication::style()->name();
    QString styleSheet = qApp->styleSheet();
    Qt::LayoutDirection layoutDirection = QGuiApplication::layoutDirection();
    // A default-constructed QLocale takes the default locale in force at that moment.
    QLocale locale;
    bool quitOnLastWindowClosed = QGuiApplication::quitOnLastWindowClosed();
    // The widgets and timers are not owned, and those of an earlier snapshot may have been deleted
    // since: compare the pointers, but do not follow them.
    std::set<QWidget*> windows = visibleWindows();
    std::set<QTimer*> timers = activeApplicationTimers();

    static std::set<QWidget*> visibleWindows()
    {
        std::set<QWidget*> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                windows.insert(window);
        return windows;
    }

    static std::set<QTimer*> activeApplicationTimers()
    {
        std::set<QTimer*> timers;
        // Only timers whose parent is the application itself count; one owned by some deeper
        // object does not.
        for (QTimer* timer : qApp->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (timer->isActive())
                timers.insert(timer);
        return timers;
    }
};

// Takes back a quit posted to the application and not yet handled: it would
// close every window and end the loop of whatever test handles it.
class PostedQuit : public QObject {
public:
    static bool takenBack()
    {
        PostedQuit catcher;
        qApp->installEventFilter(&catcher);
        // Delivers posted quits at once, and nothing else: other events stay queued. The filter
        // sees each quit before the application does.
        QCoreApplication::sendPostedEvents(qApp, QEvent::Quit);
        qApp->removeEventFilter(&catcher);
        return catcher.caught_;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        // A filter on the application object is also shown events meant for other objects, which
        // must pass untouched.
        if (receiver != qApp || event->type() != QEvent::Quit)
            return false;
        caught_ = true;
        // True ends the event's delivery here, so the application never acts on it.
        return true;
    }

private:
    bool caught_ = false;
};

// Takes back an exit the application was asked for outside any loop
// (QCoreApplication::exit): it would end the next loop that starts, at once,
// whichever test starts it. A loop that a zero timer ends tells: it ends
// before the timer fires while such an exit is pending.
bool pendingExitTakenBack()
{
    bool timerFired = false;
    {
        QEventLoop loop;
        // The loop is the timer's context: if a pending exit ends exec() first, leaving this block
        // destroys the loop and with it the timer, whose function refers to both locals.
        QTimer::singleShot(0, &loop, [&] {
            timerFired = true;
            loop.quit();
        });
        loop.exec();
    }
    if (timerFired)
        return false;
    // The application's own loop starts by dropping a pending exit; a zero
    // timer ends it again, and the exit it asks for is dropped as it returns.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    return true;
}

template <typename Item, typename Describe>
void expectNoneAdded(const std::set<Item>& before, const std::set<Item>& after, const char* what, Describe describe)
{
    // Sets are sorted, as set_difference requires. With A and B before and B and C after, only C
    // is reported; A having gone is no failure.
    std::vector<Item> added;
    std::ranges::set_difference(after, before, std::back_inserter(added));
    for (const Item& item : added)
        ADD_FAILURE() << "left behind " << what << ": " << describe(item);
}

template <typename Value>
void expectSame(const Value& before, const Value& after, const char* what)
{
    // The message names the setting but not its values, so Value needs nothing beyond operator==.
    if (!(before == after))
        ADD_FAILURE() << "changed " << what << " and left it changed";
}

// Holds the snapshot from a test's start to its end. GoogleTest sends these events around the
// fixture's whole life, so what TearDown or the fixture's destructor cleans up is not reported.
class LeftBehindCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { before_.emplace(); }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // Must come first: the loops that pendingExitTakenBack runs below would otherwise handle
        // the quit.
        if (PostedQuit::takenBack())
            ADD_FAILURE() << "left behind a quit posted to the application, which would end a later test's loop";
        // Empties before_ for the next test. It relies on OnTestStart having filled it.
        const ProcessState before = *std::exchange(before_, std::nullopt);
        const ProcessState after;
        // Items reported come from the second snapshot, just taken, so describing them follows
        // pointers to live objects.
        expectNoneAdded(before.windows, after.windows, "a window on screen", [](QWidget* window) { return describeWidget(*window); });
        expectNoneAdded(before.timers, after.timers, "an active timer of the application",
                        [](QTimer* timer) { return describeTimer(*timer); });
        expectSame(before.palette, after.palette, "the application's palette");
        expectSame(before.font, after.font, "the application's font");
        expectSame(before.style, after.style, "the application's style");
        expectSame(before.styleSheet, after.styleSheet, "the application's style sheet");
        expectSame(before.layoutDirection, after.layoutDirection, "the application's layout direction");
        expectSame(before.locale, after.locale, "the default locale");
        expectSame(before.quitOnLastWindowClosed, after.quitOnLastWindowClosed, "whether closing the last window quits");
        expectNoneAdded(before.environment, after.environment, "an environment variable", [](const std::string& v) { return v; });
        // The arguments are swapped to find entries that were there before and are missing now.
        expectNoneAdded(after.environment, before.environment, "an environment variable unset or changed",
                        [](const std::string& v) { return v; });
        if (before.accounts != after.accounts)
            ADD_FAILURE() << "left the process acting as " << after.accounts << " where it was " << before.accounts;
        if (before.processGroup != after.processGroup)
            ADD_FAILURE() << "left the process in group " << after.processGroup << " where it was in " << before.processGroup;
        if (before.workingFolder != after.workingFolder)
            ADD_FAILURE() << "left the process working in " << after.workingFolder << " where it was in " << before.workingFolder;
        if (before.fileModeMask != after.fileModeMask)
            ADD_FAILURE() << "left the file mode mask at " << after.fileModeMask << " where it was " << before.fileModeMask;
        // A signal absent from the earlier snapshot is reported as having been unknown.
        // sigabbrev_np gives null for signals without an abbreviation, real-time ones among them,
        // hence the empty string.
        for (const auto& [signal, disposition] : after.dispositions)
            if (const auto was = before.dispositions.find(signal); was == before.dispositions.end() || was->second != disposition)
                ADD_FAILURE() << "left signal " << signal << " (" << (::sigabbrev_np(signal) ? ::sigabbrev_np(signal) : "")
                              << ") " << disposition << " where it was "
                              << (was == before.dispositions.end() ? std::string("unknown") : was->second);
        if (before.blocked != after.blocked)
            ADD_FAILURE() << "left the signals" << after.blocked << " blocked where they were" << before.blocked;
        for (const auto& [process, program] : after.children)
            if (!before.children.contains(process))
                ADD_FAILURE() << "left behind the child process " << process << ", " << program;
        // Must come last: it runs event loops, in which timers fire and events are handled that
        // could alter what the snapshots compare.
        if (pendingExitTakenBack())
            ADD_FAILURE() << "left behind an exit asked for outside any loop, which would end a later test's loop at once";
    }

    std::optional<ProcessState> before_;
};

} // namespace

// GoogleTest takes ownership of the listener. End events reach listeners in reverse order of their
// adding, so these failures are recorded before the default printer reports the test's result.
void failTestsThatLeaveSomethingBehind()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftBehindCheck);
}

} // namespace quarn::testing
