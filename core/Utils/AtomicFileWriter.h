#pragma once

#include "core/Utils/FileDescriptor.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarn {

// Writes a file so that readers only ever see the old content or the whole new
// one: the bytes go to a temporary file beside the destination, which `commit`
// renames over it in one step. A writer dropped before `commit` (an error, a
// cancellation) removes its temporary file and leaves the destination as it was.
// Failures are thrown as std::filesystem::filesystem_error.
class AtomicFileWriter {
public:
    // Creates the temporary file in the destination's folder, which must exist.
    explicit AtomicFileWriter(std::filesystem::path destination);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes);

    // Closes the temporary file and renames it over the destination, replacing
    // a file there (a folder there is an error). Once only.
    void commit();
    // As commit, and once it returns the new content survives a crash or a power
    // cut under its name: the file reaches the disk before the rename, and the
    // folder's entry after it.
    void commitDurably();

    const std::filesystem::path& destination() const { return destination_; }

private:
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    FileDescriptor file_;
};

// The longest name, in bytes, that the file system of `folder` holds for a file
// in it (NAME_MAX where it does not say).
std::size_t longestFileName(const std::filesystem::path& folder);

// The longest start of `name` of at most `limit` bytes that ends on a character
// boundary: a part of a longer name that keeps the whole within that limit.
std::string utf8Prefix(std::string_view name, std::size_t limit);

// A hidden path beside `destination` that no other writer picks, with a name that
// the folder holds: where an item is made whole before it is renamed into place.
std::filesystem::path temporarySiblingPath(const std::filesystem::path& destination);

// Whether `name` has the shape of the names temporarySiblingPath gives, whatever
// the destination: what a writer stopped before its commit or its clean-up (a
// `kill -9`, a power cut) leaves behind.
bool isTemporarySiblingName(std::string_view name);

// The whole of `bytes` as the destination's new content, atomically.
void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes);
// The same, committed durably.
void writeFileDurably(const std::filesystem::path& destination, std::string_view bytes);

} // namespace quarn
