#pragma once

#include "core/Services/FileWriteService.h"

#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

// The failures FileParserService names for itself. what() is the description.
class FileParserError : public std::runtime_error {
public:
    enum class Case { emptyFile, noFilesFound };

    // "Empty File at path: " + the path.
    static FileParserError emptyFile(const std::filesystem::path& file);
    // "No files found in directory: " + the path.
    static FileParserError noFilesFound(const std::filesystem::path& folder);

    Case errorCase() const { return case_; }
    const std::filesystem::path& path() const { return path_; }
    std::string errorDescription() const { return what(); }

private:
    FileParserError(Case errorCase, std::string description, std::filesystem::path path);

    Case case_;
    std::filesystem::path path_;
};

// A CSV file the reader cannot read as RFC 4180 records of UTF-8 text.
class CSVReaderError : public std::runtime_error {
public:
    enum class Case { noHeaderRow, unterminatedQuotedField, invalidUTF8 };

    CSVReaderError(Case errorCase, const std::filesystem::path& file, std::size_t line);

    Case errorCase() const { return case_; }
    // The line of the file (from 1) on which the failing record starts.
    std::size_t line() const { return line_; }

private:
    Case case_;
    std::size_t line_;
};

// The two field separators of the tabular files the service reads and writes.
enum class Separator { csv, tsv };
std::string_view value(Separator separator);

// The field as RFC 4180 writes it: in double quotes, with each quote doubled,
// when it holds a comma, a quote or a line break; otherwise as it is.
std::string csvField(std::string_view text);

// A CSV file read one record at a time through one fixed buffer, by the rules
// of FileParserService::parseCSV, so a file of any size is read in fixed memory.
class CSVRecordReader {
public:
    // Opens the file and reads its header row; fails as parseCSV does.
    explicit CSVRecordReader(const std::filesystem::path& file);
    CSVRecordReader(CSVRecordReader&&) noexcept;
    CSVRecordReader& operator=(CSVRecordReader&&) noexcept;
    ~CSVRecordReader();

    // The header row's titles, cleaned as parseCSV cleans them.
    const std::vector<std::string>& headers() const { return headers_; }
    // The next record's fields, unchanged, into `fields` (whose storage is
    // reused); false once the file is read. Throws CSVReaderError or the file
    // system's error.
    bool next(std::vector<std::string>& fields);
    // The line of the file (from 1) on which the record that next() gave starts.
    std::size_t recordLine() const;

private:
    class Reader;
    std::unique_ptr<Reader> reader_;
    std::vector<std::string> headers_;
};

// Reads CSV files and converts TSV files to CSV. The blocking file work of each
// call runs on a thread of its own; the returned future gives the result or
// rethrows the failure. Stateless; any thread.
class FileParserService {
public:
    struct CSVTable {
        std::vector<std::string> headers;
        std::vector<std::vector<std::string>> rows;
    };

    explicit FileParserService(FileWriteService fileWriter = FileWriteService());

    // The header row (titles trimmed, then "_" and "-" replaced by blanks) and
    // the records after it, fields unchanged and rows not padded. The file is
    // streamed through a fixed buffer as RFC 4180 records of UTF-8 text; records
    // end at LF, CR or CR LF; a leading byte-order mark is skipped. A file that
    // cannot be opened is a FileServiceError "CSVParser" 1; an empty file, a
    // quoted field left open or bytes that are not UTF-8 are a CSVReaderError;
    // a read failure is the file system's error.
    std::future<CSVTable> parseCSV(std::filesystem::path file) const;
    // The same file read record by record on the calling thread, for readers
    // that would rather not hold every row at once.
    CSVRecordReader openCSV(const std::filesystem::path& file) const;

    // Converts every item of `folder` whose extension is "tsv" in any case, in
    // listing order and one at a time, into outputDirectory/<name less its
    // extension>.csv. A file that fails is logged and skipped; the URLs of the
    // files written are the result. No TSV item: FileParserError::noFilesFound.
    std::future<std::vector<std::filesystem::path>> convertTSVtoCSV(std::filesystem::path folder,
                                                                    std::filesystem::path outputDirectory) const;

    // One TSV file of UTF-8 text as outputDirectory/outputFilename.csv, written
    // atomically through the FileWriteService: a leading byte-order mark and
    // empty lines are dropped, lines end with LF, and each field is written as
    // csvField gives it, so reading the CSV back yields the TSV's cells.
    std::future<std::filesystem::path> convertTSVtoCSV(std::filesystem::path tsvURL,
                                                       std::filesystem::path outputDirectory,
                                                       std::string outputFilename) const;

private:
    FileWriteService fileWriter_;
};

} // namespace quarn
