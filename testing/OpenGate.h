#pragma once

#include <filesystem>

namespace quarn::testing {

// Holds back every opening of a file, by any process or thread, until released,
// so that a test acts at the very moment some code opens it (in the middle of
// a copy, say) instead of guessing at timings. It is a write lease on the file:
// the kernel keeps another open(2) of it waiting while the lease is held, at
// most /proc/sys/fs/lease-break-time seconds (45 by default), and then lets it
// through. The opening's path has been resolved by then: what is renamed while
// it waits is still opened. Not copyable; releases when destroyed.
class OpenGate {
public:
    // Throws std::system_error when the lease cannot be taken: the file is open
    // somewhere, belongs to another user, or its file system takes no leases.
    explicit OpenGate(const std::filesystem::path& file);
    ~OpenGate();
    OpenGate(const OpenGate&) = delete;
    OpenGate& operator=(const OpenGate&) = delete;

    // Whether an opening of the file is being held now.
    bool holdsAnOpening() const;
    // Lets the held opening, and every later one, through.
    void release();

private:
    int descriptor_ = -1;
};

} // namespace quarn::testing
