#include "core/Utils/AtomicFileWriter.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace quarn {
namespace fs = std::filesystem;

std::size_t longestFileName(const fs::path& folder)
{
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

std::string utf8Prefix(std::string_view name, std::size_t limit)
{
    if (name.size() <= limit)
        return std::string(name);
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return std::string(name.substr(0, end));
}

// ".<name>.<random>.tmp": hidden, and distinct for every writer of the process
// and, with overwhelming likelihood, of other processes. The name part is cut
// short where the whole would pass the folder's limit on a name's length, so
// every destination name that the file system can hold can be written.
fs::path temporarySiblingPath(const fs::path& destination)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 generator{std::random_device{}()};
    const fs::path folder = destination.parent_path();
    const std::string suffix = "." + std::to_string(generator()) + "-" + std::to_string(counter++) + ".tmp";
    const std::size_t limit = longestFileName(folder);
    const std::size_t room = limit > suffix.size() + 1 ? limit - suffix.size() - 1 : 0;
    return folder / ("." + utf8Prefix(destination.filename().string(), room) + suffix);
}

bool isTemporarySiblingName(std::string_view name)
{
    constexpr std::string_view suffix = ".tmp";
    if (!name.starts_with('.') || !name.ends_with(suffix))
        return false;
    name.remove_suffix(suffix.size());
    // Takes the digits at the end of `name` and then `before`; whether there were both.
    const auto digitsThen = [&name](char before) {
        std::size_t digits = 0;
        while (digits < name.size() && name[name.size() - 1 - digits] >= '0' && name[name.size() - 1 - digits] <= '9')
            ++digits;
        name.remove_suffix(digits);
        if (digits == 0 || !name.ends_with(before))
            return false;
        name.remove_suffix(1);
        return true;
    };
    // What is left is the leading "." and the destination's name, which a long one may have left empty.
    return digitsThen('-') && digitsThen('.') && name.starts_with('.');
}

AtomicFileWriter::AtomicFileWriter(fs::path destination) : destination_(std::move(destination))
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        fs::path candidate = temporarySiblingPath(destination_);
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

void AtomicFileWriter::commitDurably()
{
    file_.sync(destination_);
    commit();
    syncToDisk(destination_.parent_path().empty() ? fs::path(".") : destination_.parent_path());
}

void writeFileAtomically(const fs::path& destination, std::string_view bytes)
{
    AtomicFileWriter writer(destination);
    writer.write(bytes);
    writer.commit();
}

void writeFileDurably(const fs::path& destination, std::string_view bytes)
{
    AtomicFileWriter writer(destination);
    writer.write(bytes);
    writer.commitDurably();
}

} // namespace quarn
