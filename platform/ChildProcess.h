#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quarn::platform {

// Starting a program with an argument list (never through a shell line).
class ChildProcess {
public:
    enum class Output { inherit, pipe, discard };

    struct Started {
        pid_t pid = -1;
        int outputDescriptor = -1; // read end when stdout is Output::pipe
        int errorDescriptor = -1;  // read end when stderr is Output::pipe
    };

    // argv[0] is the program path. Empty when the program cannot be started.
    static std::optional<Started> start(const std::vector<std::string>& argv, Output standardOutput,
                                        Output standardError);
    // Waits for the child; its exit status, or 128 + signal when a signal ended it.
    static int wait(pid_t pid);
};

} // namespace quarn::platform
