#include "core/Utils/AtomicFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace quarn {
namespace fs = std::filesystem;
namespace {

// ".<name>.<random>.tmp": hidden, and distinct for every writer of the process
// and, with overwhelming likelihood, of other processes.
fs::path temporaryName(const fs::path& destination)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 generator{std::random_device{}()};
    const std::string suffix = std::to_string(generator()) + "-" + std::to_string(counter++);
    return destination.parent_path() / ("." + destination.filename().string() + "." + suffix + ".tmp");
}

} // namespace

AtomicFileWriter::AtomicFileWriter(fs::path destination) : destination_(std::move(destination))
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = temporaryName(destination_);
        // O_EXCL: never write through a file or link that is already there.
        file_ = FileDescriptor(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (file_.isOpen()) {
            temporary_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST)
            break;
    }
    throw fs::filesystem_error("Failed to create a temporary file", destination_,
                               std::error_code(errno, std::generic_category()));
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
}

void AtomicFileWriter::write(std::string_view bytes)
{
    file_.writeAll(bytes, destination_);
}

void AtomicFileWriter::commit()
{
    file_.close(destination_);
    if (::rename(temporary_.c_str(), destination_.c_str()) != 0)
        throw fs::filesystem_error("Failed to write", destination_, std::error_code(errno, std::generic_category()));
    temporary_.clear();
}

void writeFileAtomically(const fs::path& destination, std::string_view bytes)
{
    AtomicFileWriter writer(destination);
    writer.write(bytes);
    writer.commit();
}

} // namespace quarn
