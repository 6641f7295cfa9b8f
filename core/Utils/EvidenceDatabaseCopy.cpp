#include "core/Utils/EvidenceDatabaseCopy.h"

#include "core/Utils/FileDescriptor.h"
#include "core/Utils/TextExtraction/RegularFile.h"

#include <fcntl.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quarn {
namespace fs = std::filesystem;
namespace {

constexpr const char* copyFailure = "Cannot copy the database to read it";

// A new folder only this process uses, under the system's temporary folder.
fs::path makePrivateFolder()
{
    std::string pattern = (fs::temp_directory_path() / "quarn-evidence-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw fs::filesystem_error(copyFailure, pattern, std::error_code(errno, std::generic_category()));
    return pattern;
}

void copyRegularFile(const fs::path& source, const fs::path& destination)
{
    std::error_code failure;
    auto input = RegularFile::open(source, RegularFile::Links::follow, failure);
    if (!input)
        throw fs::filesystem_error(copyFailure, source, failure);
    FileDescriptor output = openFile(destination, O_WRONLY | O_CREAT | O_EXCL, 0600, copyFailure);
    const FileDescriptor reader(input->release());
    std::vector<char> buffer(1 << 20);
    while (const std::size_t count = reader.readSome(buffer.data(), buffer.size(), source))
        output.writeAll(std::string_view(buffer.data(), count), destination);
    output.close(destination);
}

std::vector<EvidenceDatabaseCopy::Companion> companionsBeside(const fs::path& source)
{
    std::vector<EvidenceDatabaseCopy::Companion> companions;
    for (const std::string_view suffix : EvidenceDatabaseCopy::companionSuffixes) {
        fs::path companion = source.string() + std::string(suffix);
        if (fs::exists(fs::symlink_status(companion)))
            companions.push_back({std::string(suffix), std::move(companion)});
    }
    return companions;
}

} // namespace

EvidenceDatabaseCopy::EvidenceDatabaseCopy(const fs::path& source)
    : EvidenceDatabaseCopy(source, companionsBeside(source))
{
}

EvidenceDatabaseCopy::EvidenceDatabaseCopy(const fs::path& source, const std::vector<Companion>& companions)
{
    for (const Companion& companion : companions)
        if (std::find(companionSuffixes.begin(), companionSuffixes.end(), companion.suffix) == companionSuffixes.end())
            throw std::invalid_argument("\"" + companion.suffix + "\" is not a suffix of a database's companion");
    folder_ = makePrivateFolder();
    try {
        file_ = folder_ / source.filename();
        copyRegularFile(source, file_);
        for (const Companion& companion : companions)
            copyRegularFile(companion.file, file_.string() + companion.suffix);
    } catch (...) {
        removeFolder();
        throw;
    }
}

EvidenceDatabaseCopy::EvidenceDatabaseCopy(EvidenceDatabaseCopy&& other) noexcept
    : folder_(std::exchange(other.folder_, {})), file_(std::exchange(other.file_, {}))
{
}

EvidenceDatabaseCopy& EvidenceDatabaseCopy::operator=(EvidenceDatabaseCopy&& other) noexcept
{
    if (this != &other) {
        removeFolder();
        folder_ = std::exchange(other.folder_, {});
        file_ = std::exchange(other.file_, {});
    }
    return *this;
}

EvidenceDatabaseCopy::~EvidenceDatabaseCopy() { removeFolder(); }

void EvidenceDatabaseCopy::removeFolder() noexcept
{
    if (folder_.empty())
        return;
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

} // namespace quarn
