#pragma once

#include "core/Services/FileManagerService.h"
#include "core/Utils/SupportedFileExtensions.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quarn {

// The failures of FileWriteService. what() is the description.
class FileWriterError : public std::runtime_error {
public:
    enum class Case { failedToCreateDirectory, failedToWriteFile, invalidFilename };

    // "Failed to create output directory: " + the underlying error's description.
    static FileWriterError failedToCreateDirectory(std::exception_ptr underlying);
    // "Failed to write file: " + the underlying error's description.
    static FileWriterError failedToWriteFile(std::exception_ptr underlying);
    // "The filename provided is invalid."
    static FileWriterError invalidFilename();

    Case errorCase() const { return case_; }
    // The platform error of the two cases that carry one, else null.
    const std::exception_ptr& underlying() const { return underlying_; }
    std::string errorDescription() const { return what(); }

private:
    FileWriterError(Case errorCase, std::string description, std::exception_ptr underlying);

    Case case_;
    std::exception_ptr underlying_;
};

// Writes one text or block of bytes as folder/name.extension, creating the
// folder when it is missing. The write is atomic: a failure leaves an existing
// file with its old content and no partial file. Stateless; any thread.
class FileWriteService {
public:
    explicit FileWriteService(FileManagerService fileManagerService = FileManagerService());

    // `filename` is the base name without extension; one that is empty once
    // trimmed of white space is refused, otherwise it is used untrimmed. Texts
    // are UTF-8 and written as they are, without a byte-order mark. A folder
    // that cannot be created throws the file manager's error unwrapped.
    std::filesystem::path writeFile(const std::string& filename, SupportedFileExtensions fileExtension,
                                    std::string_view content, const std::filesystem::path& directory) const;

private:
    FileManagerService fileManagerService_;
};

} // namespace quarn
