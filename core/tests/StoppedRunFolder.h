#pragma once

#include "core/Utils/RunFolder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarn::testing {

// A run folder that a run of a tool made in `parent` with `prefix`, holding a
// file, and left behind: made by a child process that then ends by _exit
// without removing it, as a run ended by `kill -9` or a power cut leaves it.
// Its path.
inline std::filesystem::path leaveStoppedRunFolder(const std::filesystem::path& parent, std::string_view prefix)
{
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for the stopped run");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        try {
            const RunFolder folder(openFile(parent, O_RDONLY | O_DIRECTORY), parent, prefix);
            const FileDescriptor file(
                ::openat(folder.descriptor().get(), "decrypted.db", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
            file.writeAll("decrypted bytes", folder.path());
            folder.descriptor().sync(folder.path());
            const std::string name = folder.path().filename().string();
            if (::write(channel[1], name.data(), name.size()) != static_cast<ssize_t>(name.size()))
                ::_exit(1);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0); // the folder stays, as after a kill
    }
    ::close(channel[1]);
    std::array<char, 256> name{};
    const ssize_t length = child > 0 ? ::read(channel[0], name.data(), name.size()) : -1;
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || status != 0 || length <= 0)
        throw std::runtime_error("no run folder was left in " + parent.string());
    return parent / std::string(name.data(), static_cast<std::size_t>(length));
}

} // namespace quarn::testing
