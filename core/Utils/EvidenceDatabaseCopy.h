#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace quarn {

// An SQLite database that is evidence, read through a private copy. Opening
// the source itself changes what lies beside it: SQLite checkpoints a WAL into
// the main file and deletes it, creates or rewrites "-shm", and rolls a hot
// journal back. So the source and whichever of its "-wal", "-shm" and
// "-journal" exist are copied into a new folder under the system's temporary
// folder, and the copy is opened instead (read-write, so SQLite may recover it):
// rows still only in a WAL or a hot journal are read as SQLite reads them, and
// nothing beside the source is created, changed or removed. The folder goes
// with the object.
class EvidenceDatabaseCopy {
public:
    static constexpr std::array<std::string_view, 3> companionSuffixes{"-wal", "-shm", "-journal"};

    // Throws std::filesystem::filesystem_error when the source or a companion
    // of it is not a regular file (told without waiting on a FIFO) or cannot
    // be read or copied.
    explicit EvidenceDatabaseCopy(const std::filesystem::path& source);
    EvidenceDatabaseCopy(EvidenceDatabaseCopy&& other) noexcept;
    EvidenceDatabaseCopy& operator=(EvidenceDatabaseCopy&& other) noexcept;
    EvidenceDatabaseCopy(const EvidenceDatabaseCopy&) = delete;
    EvidenceDatabaseCopy& operator=(const EvidenceDatabaseCopy&) = delete;
    ~EvidenceDatabaseCopy();

    // The copy of the database, under the source's own file name.
    const std::filesystem::path& file() const { return file_; }

private:
    void removeFolder() noexcept;

    std::filesystem::path folder_;
    std::filesystem::path file_;
};

} // namespace quarn
