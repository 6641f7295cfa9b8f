#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// One child process started by absolute path, with its standard output and
// standard error on pipes and, optionally, its standard input on a pipe. It is
// started through the platform's one launcher (platform/ChildProcess.h).
//
// The object is made before the child starts so that a caller can keep it and
// stop the child later; terminate() is safe at any time, also before the start
// (the child is then never started) and after the child has been reaped.
class ChildProcess {
public:
    struct LaunchConfiguration {
        std::string executable;                       // absolute path, run as given
        std::vector<std::string> arguments;           // passed unchanged, without a shell
        std::optional<std::string> workingDirectory;  // absent: the caller's
        std::map<std::string, std::string> environment; // set in a copy of ours (or alone, below)
        bool pipeStandardInput = false;               // otherwise inherited
        bool inheritOutput = false;                   // standard output and error: ours, not pipes
        // Standard error joins standard output's pipe: one stream, in the order
        // the child wrote it, handed to the standard-output handler.
        bool mergeStandardError = false;
        bool inheritEnvironment = true;               // false: the child gets `environment` only
        // The child leads a process group of its own, and terminate() signals
        // that group: a shell and the pipeline it started stop together.
        bool ownProcessGroup = false;
        // Descriptors of ours that the child keeps under the same numbers; it gets no other.
        std::vector<int> inheritedDescriptors{};
    };

    // Raw bytes of one stream, in the order the child wrote them. Called on the
    // stream's own reading thread; the two streams are read concurrently.
    using ChunkHandler = std::function<void(std::string_view bytes)>;

    // How the child ended: it exited, or a signal it did not handle ended it.
    enum class TerminationReason { exit, uncaughtSignal };

    struct Output {
        std::string standardOutput;
        std::string standardError;
        int exitStatus = 0;  // the exit code, or the signal number that ended the child
        TerminationReason terminationReason = TerminationReason::exit;
    };

    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the child. Throws std::system_error when it cannot be started.
    // Does nothing when terminate() came first.
    void launch(const LaunchConfiguration& configuration);

    // Writes the bytes to the child's standard input and closes it, so the child
    // sees end of file after them. A child that has already gone is not an error.
    void writeStandardInputAndClose(std::string_view bytes);

    // Reads both output pipes on their own threads, handing every chunk to its
    // handler as it arrives, until the child has exited; then takes what is still
    // waiting in the pipes without waiting for more, since a process started by
    // the child may hold them open. With keepOutput false nothing is buffered.
    Output collectUntilExit(const ChunkHandler& onStandardOutput, const ChunkHandler& onStandardError,
                            bool keepOutput = true);

    // Blocks until the child has exited and returns its status (see Output).
    int waitUntilExit();
    // How the child ended, once waitUntilExit() has returned. A child stopped by
    // terminate() before it started counts as ended by SIGTERM.
    TerminationReason terminationReason() const;

    // True once the child has ended (or was never started), waiting at most
    // `timeout` for that; it does not reap the child.
    bool waitForExit(std::chrono::milliseconds timeout);

    // Asks the child (its group, when it leads one) to stop with SIGTERM;
    // kill() ends it with SIGKILL.
    void terminate();
    void kill();

    // Sends `number` to the child alone (not its group) without asking it to
    // stop: 0 when sent, else the errno (ESRCH once the child has been reaped).
    int sendSignal(int number);

    // For a child that leads its own group: once the child has exited, waits
    // until every other process of the group has ended too. Those are not our
    // children, so their end is polled; past `grace` they are killed.
    void waitForProcessGroupToEnd(std::chrono::milliseconds grace = std::chrono::seconds(10));
    // The same without a grace: what the child left of its group is killed at
    // once, as what a browser leaves is when it has exited.
    void endProcessGroup();

    // True while the child has been started and not yet reaped.
    bool isRunning() const;
    std::optional<pid_t> processIdentifier() const;

private:
    void closeDescriptor(int& descriptor);
    void signal(int number);

    mutable std::mutex mutex_;
    pid_t pid_ = -1;
    bool ownProcessGroup_ = false;
    bool reaped_ = false;
    bool terminationRequested_ = false;
    int exitStatus_ = 0;
    TerminationReason terminationReason_ = TerminationReason::exit;
    int standardInput_ = -1;
    int standardOutput_ = -1;
    int standardError_ = -1;
};

} // namespace quarn
