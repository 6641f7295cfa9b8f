#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace quarn::platform {

// Starting a program with an argument list (never through a shell line).
class ChildProcess {
public:
    enum class Output { inherit, pipe, discard };
    // ownGroup makes the child lead a process group of its own, so that a
    // signal to that group reaches whatever the child starts in turn.
    enum class Group { inherit, ownGroup };

    struct Started {
        pid_t pid = -1;
        int outputDescriptor = -1; // read end when stdout is Output::pipe
        int errorDescriptor = -1;  // read end when stderr is Output::pipe
    };

    // argv[0] is the program path. The child starts with default signal
    // handling and nothing blocked; it reads standardInput when one is given,
    // else our own standard input. Empty when the program cannot be started;
    // errno then says why.
    static std::optional<Started> start(const std::vector<std::string>& argv, Output standardOutput,
                                        Output standardError, Group group = Group::inherit,
                                        const std::filesystem::path& standardInput = {});
    // Waits for the child; its exit status, or 128 + signal when a signal ended it.
    static int wait(pid_t pid);
    // Waits until the child has ended without reaping it: until wait() reaps
    // it, its pid and its process group cannot be given to another process.
    static void waitUntilEnded(pid_t pid);
    // Hands what the descriptor delivers to onChunk, chunk by chunk as it
    // arrives, until its end. The descriptor stays open.
    static void readChunks(int descriptor, const std::function<void(std::string_view chunk)>& onChunk);
};

} // namespace quarn::platform
