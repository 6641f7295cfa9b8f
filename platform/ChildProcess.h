#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quarn::platform {

// The one place where the repository starts programs: the core's process
// object, the stand-in tools and the helper all launch through start(). A
// program is always started with an argument vector, never through a shell
// line of ours.
class ChildProcess {
public:
    // toStandardOutput, for standard error only, sends it wherever standard
    // output goes: one stream, in the order the child wrote it.
    enum class Output { inherit, pipe, discard, toStandardOutput };
    enum class Input { inherit, pipe };
    // ownGroup makes the child lead a process group of its own, so that a
    // signal to that group reaches whatever the child starts in turn.
    enum class Group { inherit, ownGroup };

    struct Launch {
        std::vector<std::string> argv;  // argv[0] is the program path, run as given
        Output standardOutput = Output::inherit;
        Output standardError = Output::inherit;
        Input standardInput = Input::inherit;
        // Read as standard input when not empty (standardInput is then ignored).
        std::filesystem::path standardInputFile;
        Group group = Group::inherit;
        std::optional<std::filesystem::path> workingDirectory; // absent: ours
        // The child's environment: ours with these set, or only these.
        std::map<std::string, std::string> environment;
        bool inheritEnvironment = true;
        // Descriptors of ours that the child keeps under the same numbers, as
        // a lock it is to hold for as long as it runs.
        std::vector<int> inheritedDescriptors{};
    };

    struct Started {
        pid_t pid = -1;
        int outputDescriptor = -1; // read end when stdout is Output::pipe
        int errorDescriptor = -1;  // read end when stderr is Output::pipe
        int inputDescriptor = -1;  // write end when stdin is Input::pipe
    };

    // The child starts with default signal handling and nothing blocked, and
    // gets no descriptor of ours besides 0, 1, 2 and the inherited ones. Empty when the program
    // cannot be started; errno then says why. The caller owns the descriptors
    // and reaps the child.
    static std::optional<Started> start(const Launch& launch);
    static std::optional<Started> start(const std::vector<std::string>& argv, Output standardOutput,
                                        Output standardError, Group group = Group::inherit,
                                        const std::filesystem::path& standardInput = {});

    // Waits for the child; its exit status, or 128 + signal when a signal ended it.
    static int wait(pid_t pid);
    // Waits until the child has ended without reaping it: until it is reaped,
    // its pid and its process group cannot be given to another process.
    static void waitUntilEnded(pid_t pid);
    // Hands what the descriptor delivers to onChunk, chunk by chunk as it
    // arrives, until its end. The descriptor stays open.
    static void readChunks(int descriptor, const std::function<void(std::string_view chunk)>& onChunk);
};

} // namespace quarn::platform
