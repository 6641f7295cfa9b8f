#pragma once

#include "core/Utils/RunFolder.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// An SQLite database that is evidence, read through a private copy. Opening
// the source itself changes what lies beside it: SQLite checkpoints a WAL into
// the main file and deletes it, creates or rewrites "-shm", and rolls a hot
// journal back. So the source and its "-wal", "-shm" and "-journal" are copied
// into a new folder under the system's temporary folder, under the names
// SQLite looks for, and the copy is opened instead (read-write, so SQLite may
// recover it): rows still only in a WAL are read and a hot journal is rolled
// back as SQLite does, and nothing of the source is created, changed or
// removed. The folder ("quarn-evidence-XXXXXX", a RunFolder) goes with the
// object, and the process holds a lock on it until then.
class EvidenceDatabaseCopy {
public:
    static constexpr std::array<std::string_view, 3> companionSuffixes{"-wal", "-shm", "-journal"};

    // A companion of the database and the file that holds it, wherever that is
    // stored (a device backup keeps each under a name of its own).
    struct Companion {
        std::string suffix; // one of companionSuffixes
        std::filesystem::path file;
    };

    // The source with whichever of its companions lie beside it.
    // Throws std::filesystem::filesystem_error when the source or a companion
    // of it is not a regular file (told without waiting on a FIFO) or cannot
    // be read or copied.
    explicit EvidenceDatabaseCopy(const std::filesystem::path& source);
    // The source with exactly these companions, each copied under the source's
    // name plus its suffix. Throws as above, and std::invalid_argument for a
    // suffix that is not a companion's.
    EvidenceDatabaseCopy(const std::filesystem::path& source, const std::vector<Companion>& companions);
    // From now on each signal of terminationSignals() (SignalDisposition.h:
    // every one that would end the process and that it can catch) removes
    // every copy before it ends the process (still by that signal); one that
    // the process started with ignored stays ignored. Called at the start of a
    // program's main, before it starts any thread: the signals are blocked in
    // the calling thread, and so in every thread started after, and a thread
    // of its own waits for them. SIGPIPE and SIGXFSZ, which a write to a
    // closed pipe or past the file-size limit sends to the writing thread
    // only, stay unblocked in the calling thread: the thread one lands on,
    // however it was sent, hands it on to that thread and waits for the end.
    // Throws std::system_error when the signals cannot be blocked or handled.
    static void removeCopiesOnTermination();

    // Removes the copies' folders in the system's temporary folder that no
    // running process holds locked: those of a run ended by a signal that no
    // process can catch (SIGKILL) or by a power cut
    // (RunFolder::removeLeftoversBeside, beside a folder made for the while).
    // Throws std::filesystem::filesystem_error when the temporary folder
    // cannot be read or written.
    static std::vector<Leftover> removeLeftovers();

    EvidenceDatabaseCopy(EvidenceDatabaseCopy&& other) noexcept;
    EvidenceDatabaseCopy& operator=(EvidenceDatabaseCopy&& other) noexcept;
    EvidenceDatabaseCopy(const EvidenceDatabaseCopy&) = delete;
    EvidenceDatabaseCopy& operator=(const EvidenceDatabaseCopy&) = delete;
    ~EvidenceDatabaseCopy();

    // The copy of the database, under the source's own file name.
    const std::filesystem::path& file() const { return file_; }

private:
    void removeFolder() noexcept;

    std::unique_ptr<RunFolder> folder_; // where the live folders find it while it lives
    std::filesystem::path file_;
};

} // namespace quarn
