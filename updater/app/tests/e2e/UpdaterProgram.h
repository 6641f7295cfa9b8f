#pragma once

#include "testing/AnotherAccount.h"

#include <QStringList>

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quarn::updater::e2e {

// Runs `command` as that account and waits for it; its exit status, or -1 when it could not start.
int runAsAnotherAccount(const std::vector<std::string>& command);

using ::quarn::testing::ActingAsAnotherAccount;
using ::quarn::testing::anotherAccount;
// Runs what follows it as another account of the Mac, one with no rights on
// the updater's files, when the tests run as the super-user.
using ::quarn::testing::asAnotherAccount;

// What xdotool printed, the display's own tool for windows of other programs;
// nothing when it failed.
std::optional<std::string> xdotool(const std::vector<std::string>& arguments);

// The built updater started as a program of its own on the test's simulated
// Mac and display, as a user starts it; killed if it still runs at the end.
// Each of Qt's threads in it is held back at its end, as on a loaded machine,
// so that an exit before those threads have ended fails its status under the
// leak checker every time, not once in many runs.
class UpdaterProgram {
public:
    enum class StartedBy { theTests, anotherAccount };

    // Started by another account from copies that it reaches.
    explicit UpdaterProgram(StartedBy startedBy = StartedBy::theTests);
    ~UpdaterProgram() { kill(); }
    UpdaterProgram(const UpdaterProgram&) = delete;
    UpdaterProgram& operator=(const UpdaterProgram&) = delete;

    pid_t process() const { return process_; }

    // The X window the program shows, once it shows one within `limit`;
    // nothing as soon as it has ended without one.
    std::optional<std::string> visibleWindow(std::chrono::milliseconds limit) const;

    // Its exit status, or 128 + the signal that ended it, once it has ended
    // by itself within `limit`.
    std::optional<int> endedWithin(std::chrono::milliseconds limit);

    // As `kill -9` ends it.
    void kill();

private:
    // Whether it has ended, left unreaped for endedWithin.
    bool ended() const;

    pid_t process_ = -1;
};

// The texts a person copies from an alert of another program, going through
// them with Tab and copying each whole (Ctrl+A, Ctrl+C), read from the
// display's clipboard.
QStringList copiedFromAlert(const std::string& window);

} // namespace quarn::updater::e2e
