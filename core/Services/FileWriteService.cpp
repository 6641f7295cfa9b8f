/*
 * Writes a block of bytes to directory/filename.extension and reports its failures as
 * FileWriterError. writeFile works in a fixed order: it checks the name before it touches the
 * disk, creates the folder, then writes. Only a failure of the last step is wrapped, with the
 * original exception kept inside.
 */
#include "core/Services/FileWriteService.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/AtomicFileWriter.h"
#include "core/Utils/LocalizedDescription.h"

#include <utility>

namespace quarn {
FileWriterError::FileWriterError(Case errorCase, std::string description, std::exception_ptr underlying)
    : std::runtime_error(std::move(description)), case_(errorCase), underlying_(std::move(underlying))
{
}

FileWriterError FileWriterError::failedToCreateDirectory(std::exception_ptr underlying)
{
    // Built first, because the return statement moves `underlying` away.
    std::string description = "Failed to create output directory: " + localizedDescription(underlying);
    return {Case::failedToCreateDirectory, std::move(description), std::move(underlying)};
}

FileWriterError FileWriterError::failedToWriteFile(std::exception_ptr underlying)
{
    std::string description = "Failed to write file: " + localizedDescription(underlying);
    return {Case::failedToWriteFile, std::move(description), std::move(underlying)};
}

FileWriterError FileWriterError::invalidFilename()
{
    return {Case::invalidFilename, "The filename provided is invalid.", nullptr};
}

FileWriteService::FileWriteService(FileManagerService fileManagerService)
    : fileManagerService_(std::move(fileManagerService))
{
}

std::filesystem::path FileWriteService::writeFile(const std::string& filename, SupportedFileExtensions fileExtension,
                                                  std::string_view content,
                                                  const std::filesystem::path& directory) const
{
    if (trimmed(filename).empty())
        throw FileWriterError::invalidFilename();
    fileManagerService_.createFolder(directory);
    // The extension is appended as text, so dots in the name survive: "a.b" gives "a.b.csv", where
    // replace_extension would lose the ".b".
    const std::filesystem::path file = directory / (filename + "." + std::string(value(fileExtension)));
    try {
        writeFileAtomically(file, content);
    } catch (const std::exception&) {
        // current_exception() keeps the original error's type, so callers can rethrow it from
        // underlying().
        throw FileWriterError::failedToWriteFile(std::current_exception());
    }
    return file;
}

} // namespace quarn
