#pragma once

#include "core/Models/Date.h"
#include "core/Models/FileMetadataModel.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarn {

// Narrowing a list of file metadata records to the files that fall in a date
// range and match a signature, a name fragment or a keyword. The tests open the
// files the records point to, regular files only, so a FIFO or device node on
// seized media never blocks them; none reports an error or logs.

// The records, in input order, whose `dateAdded` lies in the range (inclusive;
// an absent bound is open) and that pass the signature, the file-name or the
// keyword test. With all three lists empty no record passes. Every test runs
// for every record.
std::vector<FileMetadataModel> filtered(const std::vector<FileMetadataModel>& records,
                                        std::optional<Date> startDate, std::optional<Date> endDate,
                                        const std::vector<std::string>& signatureFilters,
                                        const std::vector<std::string>& filenameFilters,
                                        const std::vector<std::string>& fileKeywordFilters);

bool passesDateFilter(const FileMetadataModel& record, std::optional<Date> startDate, std::optional<Date> endDate);

// Whether the file's leading bytes begin with one of the signatures (byte
// strings; an empty one matches any file that has a first byte). A link is not
// followed.
bool passesSignatureFilter(const FileMetadataModel& record, const std::vector<std::string>& signatureFilters);

// Whether the lower-cased file name holds one of the lower-cased filters; an
// empty filter matches nothing.
bool passesFilenameFilter(const FileMetadataModel& record, const std::vector<std::string>& filenameFilters);

// The keyword test of `filtered`: the text of a PDF page by page, a DOCX
// package's document, an RTF or HTML document's plain text, or any other file
// as UTF-8 text holds one of the keywords, compared without regard to letter
// case (accents count). A link is followed to its target, which must be a
// regular file too. Files are read in bounded pieces.
bool passesKeywordFilter1(const FileMetadataModel& record, const std::vector<std::string>& fileKeywordFilters);

// The narrower keyword test: PDF pages, or UTF-8 text for every other file and
// for a PDF that cannot be opened.
bool passesKeywordFilter(const FileMetadataModel& record, const std::vector<std::string>& fileKeywordFilters);

// Up to `length` bytes from the start of the regular file at `url` (a link is
// not followed), in one positioned read; none when nothing could be read.
std::optional<std::string> readSignature(const std::filesystem::path& url, std::size_t length);

} // namespace quarn
