#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace halvex {

// One child program started with an argument vector (no shell of ours in
// between), its standard output on a pipe and its standard error shared with
// the helper's. The child leads its own process group so that terminate()
// reaches a shell and the tool it started alike.
class ChildProcess {
public:
    // Throws std::system_error when the program cannot be started.
    ChildProcess(const std::string& launchPath, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard output in chunks as they arrive until its end.
    void readOutput(const std::function<void(std::string_view)>& onChunk);
    // Waits for the end and returns the exit status (128 + signal number
    // when a signal ended it).
    int waitUntilExit();

    // Safe from any thread while another one reads or waits.
    bool isRunning() const;
    void terminate();

private:
    pid_t pid_ = -1;
    int outputFd_ = -1;
    mutable std::mutex mutex_;
    bool exited_ = false;
    int status_ = -1;
};

} // namespace halvex
