/*
 * Streams CSV files as records and rewrites TSV text as CSV. Reader holds the open file, one fixed
 * buffer and the line count; CSVRecordReader owns a Reader on the heap and takes the header row
 * from it on construction, so next() starts with the first data record. parseCSV collects those
 * records into a table on its own thread, while openCSV hands the record reader to the caller. The
 * TSV path instead loads the whole file, checks its encoding, converts it in memory and passes the
 * text to the file writer.
 */
#include "core/Services/FileParserService.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/FileDescriptor.h"
#include "core/Utils/FileURL.h"
#include "core/Utils/QLogger.h"
#include "core/Utils/TextExtraction/RegularFile.h"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <utility>

namespace quarn {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string readerErrorDescription(CSVReaderError::Case errorCase, const fs::path& file, std::size_t line)
{
    switch (errorCase) {
    case CSVReaderError::Case::noHeaderRow:
        return "The CSV file has no header row: " + file.string();
    case CSVReaderError::Case::unterminatedQuotedField:
        return "A quoted field is not closed in the CSV file " + file.string() + " (record at line "
            + std::to_string(line) + ")";
    case CSVReaderError::Case::invalidUTF8:
        return "The CSV file " + file.string() + " is not UTF-8 text (record at line " + std::to_string(line) + ")";
    }
    return {};
}

// Trims before it replaces, so blanks that come from outer marks stay: " file_name " becomes "file
// name", but "_id" becomes " id".
std::string cleanedTitle(std::string_view title)
{
    std::string cleaned = trimmed(title);
    for (char& character : cleaned)
        if (character == '_' || character == '-')
            character = ' ';
    return cleaned;
}

// The length of the line break at the start of `text`, 0 when none starts
// there: LF, CR, VT, FF, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
std::size_t lineBreakLength(std::string_view text)
{
    // front() below is undefined on an empty view, and csvFromTSV does pass one at the end of its
    // text.
    if (text.empty())
        return 0;
    switch (text.front()) {
    case '\n':
    // CR LF counts as two breaks here; the empty line between them is then dropped by csvFromTSV.
    case '\r':
    case '\v':
    case '\f':
        return 1;
    default:
        break;
    }
    // The other breaks take two or three bytes in UTF-8. Comparing raw bytes is sound because
    // convertTSVFile refuses text that is not valid UTF-8 before it gets here.
    if (text.starts_with("\xC2\x85"))
        return 2;
    if (text.starts_with("\xE2\x80\xA8") || text.starts_with("\xE2\x80\xA9"))
        return 3;
    return 0;
}

// Walks the text once, gathering a cell in `field` and flushing it at each tab and line end.
// Quotes in the TSV are plain data. The lines "a<tab>b,c", an empty one and "d" become a,"b,c" and
// d, with one line feed between them.
std::string csvFromTSV(std::string_view text)
{
    if (text.starts_with(byteOrderMark))
        text.remove_prefix(byteOrderMark.size());
    std::string csv;
    csv.reserve(text.size() + text.size() / 8);
    std::string field;
    // Set by a tab as well as by text, so a line of two tabs is kept as ",," and only a line with
    // no bytes at all is dropped.
    bool lineHasText = false;
    const auto endField = [&] {
        csv += csvField(field);
        field.clear();
    };
    // The extra pass at index == size() acts as a final line break, which flushes a last line that
    // has none of its own.
    for (std::size_t index = 0; index <= text.size(); ++index) {
        const std::size_t breakLength = lineBreakLength(text.substr(index));
        if (index == text.size() || breakLength > 0) {
            if (lineHasText) {
                endField();
                csv += '\n';
            }
            lineHasText = false;
            // The loop adds the remaining one. At the end of the text breakLength is 0, and
            // subtracting 1 from it would wrap and keep the loop from ending.
            if (breakLength > 0)
                index += breakLength - 1;
            continue;
        }
        lineHasText = true;
        if (text[index] == '\t') {
            endField();
            csv += value(Separator::csv);
        } else {
            field += text[index];
        }
    }
    if (!csv.empty())
        csv.pop_back(); // no line feed after the last line
    return csv;
}

fs::path convertTSVFile(const FileWriteService& fileWriter, const fs::path& tsvURL, const fs::path& outputDirectory,
                        const std::string& outputFilename)
{
    const std::string text = FileManagerService().readData(tsvURL);
    if (!isValidUtf8(text))
        throw fs::filesystem_error("The file is not UTF-8 text", tsvURL,
                                   std::make_error_code(std::errc::illegal_byte_sequence));
    return fileWriter.writeFile(outputFilename, SupportedFileExtensions::csv, csvFromTSV(text), outputDirectory);
}

} // namespace

// Reads RFC 4180 records from a file through one fixed buffer. Fields are
// copied out of the buffer in runs, not byte by byte.
class CSVRecordReader::Reader {
public:
    explicit Reader(fs::path file) : file_(std::move(file))
    {
        // Evidence may hold a FIFO or a device under a CSV name: the open never
        // waits, and only a regular file is read.
        std::error_code failure;
        auto regularFile = RegularFile::open(file_, RegularFile::Links::follow, failure);
        if (!regularFile) {
            std::string description = "Unable to open file at " + file_.string();
            if (failure == RegularFile::notRegularFile())
                description += ": " + failure.message();
            throw FileServiceError("CSVParser", 1, description);
        }
        // Ownership moves to descriptor_, which the Reader keeps for its whole life;
        // skipByteOrderMark reads through it, so this has to come first.
        descriptor_ = FileDescriptor(regularFile->release());
        skipByteOrderMark();
    }

    // Fills the strings already in `record` before adding new ones, so their storage serves record
    // after record. After a throw `record` holds only part of the fields, or leftovers of the
    // previous record.
    bool next(std::vector<std::string>& record)
    {
        // Only bytes start a record: a line break at the end of the file adds none, while an empty
        // line in the middle gives a record with one empty field.
        if (!available())
            return false;
        // Saved now because line breaks inside quoted fields move line_ on before the record ends,
        // and errors name the line where it starts.
        recordLine_ = line_;
        std::size_t count = 0;
        bool more = true;
        while (more) {
            if (count == record.size())
                record.emplace_back();
            std::string& field = record[count++];
            field.clear();
            more = readField(field);
            // Checked on the finished field rather than on each block, since a block boundary can
            // split a multi-byte character.
            if (!isASCII(field) && !isValidUtf8(field))
                throw CSVReaderError(CSVReaderError::Case::invalidUTF8, file_, recordLine_);
        }
        // Drops the strings left over from a longer previous record.
        record.resize(count);
        return true;
    }

    std::size_t recordLine() const { return recordLine_; }
    // The line the next record would start on.
    std::size_t line() const { return line_; }

private:
    static bool isASCII(std::string_view text)
    {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    void skipByteOrderMark()
    {
        // One read may return fewer than three bytes, so reading goes on until the mark could be
        // complete or the file ends. A file that holds only part of the mark keeps those bytes as
        // data.
        while (end_ < byteOrderMark.size() && !atEnd_) {
            const std::size_t count = descriptor_.readSome(buffer_.data() + end_, buffer_.size() - end_, file_);
            atEnd_ = count == 0;
            end_ += count;
        }
        if (std::string_view(buffer_.data(), end_).starts_with(byteOrderMark))
            position_ = byteOrderMark.size();
    }

    // Whether a byte is left to read, reading the next block when the buffer is used up.
    bool available()
    {
        // Tested before atEnd_, because skipByteOrderMark can reach the end of a tiny file with
        // its bytes still unread in the buffer.
        if (position_ < end_)
            return true;
        if (atEnd_)
            return false;
        // The refill overwrites the buffer, so callers must finish with pointers into it before
        // they call this again.
        position_ = 0;
        end_ = descriptor_.readSome(buffer_.data(), buffer_.size(), file_);
        atEnd_ = end_ == 0;
        return !atEnd_;
    }

    // One field into `field`, and the separator after it: true when another
    // field of the record follows.
    bool readField(std::string& field)
    {
        // A quote opens a quoted field only as its first byte: "ab"c reads as abc, while a"b"
        // keeps both its quotes.
        if (available() && buffer_[position_] == '"') {
            ++position_;
            readQuotedPart(field);
        }
        // Unquoted text, and text after a closing quote, is kept as it stands.
        while (available()) {
            const char* begin = buffer_.data() + position_;
            const char* last = buffer_.data() + end_;
            const char* stop = std::find_if(begin, last, [](char c) { return c == ',' || c == '\n' || c == '\r'; });
            field.append(begin, stop);
            position_ += static_cast<std::size_t>(stop - begin);
            // The run stopped at the end of the block, not at a separator; the field goes on in
            // the next block.
            if (stop == last)
                continue;
            ++position_;
            // A comma promises another field even when nothing follows it, so the line "a," gives
            // "a" and an empty field.
            if (*stop == ',')
                return true;
            // available() may load the next block here, so a CR LF split between two blocks is
            // still one line break.
            if (*stop == '\r' && available() && buffer_[position_] == '\n')
                ++position_;
            ++line_;
            return false;
        }
        // The end of the file closes the record, so the last line needs no line break.
        return false;
    }

    // The inside of a quoted field, up to and including its closing quote.
    void readQuotedPart(std::string& field)
    {
        // Declared outside the loop to survive a refill: a CR LF split between blocks then raises
        // line_ once, not twice.
        bool afterCarriageReturn = false;
        while (true) {
            if (!available())
                throw CSVReaderError(CSVReaderError::Case::unterminatedQuotedField, file_, recordLine_);
            const char* begin = buffer_.data() + position_;
            const char* last = buffer_.data() + end_;
            const char* stop = std::find(begin, last, '"');
            for (const char* character = begin; character != stop; ++character) {
                // CR LF is one line break, as between records.
                if (*character == '\r' || (*character == '\n' && !afterCarriageReturn))
                    ++line_;
                afterCarriageReturn = *character == '\r';
            }
            field.append(begin, stop);
            position_ += static_cast<std::size_t>(stop - begin);
            if (stop == last)
                continue;
            ++position_;
            // A quote stood in between, so a line feed after it is a break of its own.
            afterCarriageReturn = false;
            // A doubled quote stands for one: "a""b" gives a"b. A quote followed by anything else
            // closes the field.
            if (available() && buffer_[position_] == '"') {
                field += '"';
                ++position_;
                continue;
            }
            return;
        }
    }

    fs::path file_;
    FileDescriptor descriptor_;
    std::array<char, 64 * 1024> buffer_{};
    // The unread bytes are those from position_ up to, but not including, end_; position_ never
    // passes end_.
    std::size_t position_ = 0;
    std::size_t end_ = 0;
    // Set by a read that returns no bytes, not by the buffer running out.
    bool atEnd_ = false;
    std::size_t line_ = 1;
    std::size_t recordLine_ = 1;
};

CSVRecordReader::CSVRecordReader(const fs::path& file) : reader_(std::make_unique<Reader>(file))
{
    std::vector<std::string> headerRow;
    if (!reader_->next(headerRow))
        throw CSVReaderError(CSVReaderError::Case::noHeaderRow, file, reader_->line());
    for (const std::string& title : headerRow)
        headers_.push_back(cleanedTitle(title));
}

// Defaulted here because destroying the unique_ptr needs the complete Reader type. A moved-from
// object has no Reader, so next() and recordLine() must not be called on it.
CSVRecordReader::CSVRecordReader(CSVRecordReader&&) noexcept = default;
CSVRecordReader& CSVRecordReader::operator=(CSVRecordReader&&) noexcept = default;
CSVRecordReader::~CSVRecordReader() = default;

bool CSVRecordReader::next(std::vector<std::string>& fields) { return reader_->next(fields); }

std::size_t CSVRecordReader::recordLine() const { return reader_->recordLine(); }

FileParserError::FileParserError(Case errorCase, std::string description, fs::path path)
    : std::runtime_error(std::move(description)), case_(errorCase), path_(std::move(path))
{
}

FileParserError FileParserError::emptyFile(const fs::path& file)
{
    return {Case::emptyFile, "Empty File at path: " + file.string(), file};
}

FileParserError FileParserError::noFilesFound(const fs::path& folder)
{
    return {Case::noFilesFound, "No files found in directory: " + folder.string(), folder};
}

CSVReaderError::CSVReaderError(Case errorCase, const fs::path& file, std::size_t line)
    : std::runtime_error(readerErrorDescription(errorCase, file, line)), case_(errorCase), line_(line)
{
}

std::string_view value(Separator separator)
{
    return separator == Separator::csv ? "," : "\t";
}

// The text a"b becomes "a""b". Empty text comes back unquoted, and a tab alone does not call for
// quotes.
std::string csvField(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char character : text) {
        if (character == '"')
            quoted += '"';
        quoted += character;
    }
    quoted += '"';
    return quoted;
}

FileParserService::FileParserService(FileWriteService fileWriter) : fileWriter_(std::move(fileWriter)) {}

std::future<FileParserService::CSVTable> FileParserService::parseCSV(fs::path file) const
{
    // The reader is opened inside the task, so a failure to open the file or read its header also
    // reaches the caller through the future's get(). Letting go of the future waits for the task
    // to finish.
    return std::async(std::launch::async, [file = std::move(file)] {
        CSVRecordReader reader(file);
        CSVTable table;
        table.headers = reader.headers();
        std::vector<std::string> record;
        // Each row is a copy, which leaves the strings of `record` free for the next call.
        while (reader.next(record))
            table.rows.push_back(record);
        return table;
    });
}

// Opening and reading the header happen right here, so their errors are thrown to the caller
// directly.
CSVRecordReader FileParserService::openCSV(const fs::path& file) const { return CSVRecordReader(file); }

std::future<fs::path> FileParserService::convertTSVtoCSV(fs::path tsvURL, fs::path outputDirectory,
                                                         std::string outputFilename) const
{
    // The task works on its own copies, the writer included, and never touches this service.
    return std::async(std::launch::async, [fileWriter = fileWriter_, tsvURL = std::move(tsvURL),
                                           outputDirectory = std::move(outputDirectory),
                                           outputFilename = std::move(outputFilename)] {
        return convertTSVFile(fileWriter, tsvURL, outputDirectory, outputFilename);
    });
}

std::future<std::vector<fs::path>> FileParserService::convertTSVtoCSV(fs::path folder, fs::path outputDirectory) const
{
    // The name is captured because __func__ inside the lambda would name the lambda's call
    // operator instead.
    return std::async(std::launch::async, [fileWriter = fileWriter_, folder = std::move(folder),
                                           outputDirectory = std::move(outputDirectory), function = __func__] {
        std::vector<fs::path> tsvFiles;
        for (const fs::path& item : FileManagerService().contentsOfDirectory(folder))
            if (lowercasedPathExtension(item) == "tsv")
                tsvFiles.push_back(item);
        if (tsvFiles.empty())
            throw FileParserError::noFilesFound(folder);

        std::vector<fs::path> csvFiles;
        for (const fs::path& tsvFile : tsvFiles) {
            // One try per file, so a failure costs only that file and the loop goes on to the
            // next.
            try {
                // The path is added only after a successful conversion, so back() in the log line
                // below is this file's.
                csvFiles.push_back(convertTSVFile(fileWriter, tsvFile, outputDirectory, lastPathComponentDeletingExtension(tsvFile)));
                QLogger::log("✅ Converted TSV: " + tsvFile.filename().string()
                                 + " → CSV: " + csvFiles.back().filename().string(),
                             QLogger::LogLevel::info);
            } catch (const std::exception& error) {
                QLogger::log("❌ Failed to convert " + tsvFile.filename().string() + ": " + error.what(),
                             QLogger::LogLevel::error);
            }
        }
        QLogger::logE("🏁 Tsv -> Csv, Done\nTsv-file Count: " + std::to_string(tsvFiles.size())
                          + "\nCsv-file Count: " + std::to_string(csvFiles.size()),
                      QLogger::LogLevel::info, SourceLocation::current(__FILE__, __LINE__, function));
        return csvFiles;
    });
}

} // namespace quarn
