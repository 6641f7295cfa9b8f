#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace quarn {

// How much of a file the keyword search reads at once: files of any size are
// searched with this much memory.
inline constexpr std::size_t documentReadChunkSize = 64 * 1024;
// The piece size in which a DOCX package's document entry is inflated.
inline constexpr std::size_t docxEntryChunkSize = 16384;

// The kind of text a file holds, by its lower-cased extension.
enum class DocumentKind { pdf, docx, rtf, html, plainText };
DocumentKind documentKind(const std::filesystem::path& url);

// Whether the text of the file (following a link, regular files only) holds any
// of the keywords: a PDF's pages each by itself, a DOCX package's
// "word/document.xml" with its markup replaced by blanks, the plain text of an
// RTF or HTML document, and any other file as UTF-8 text. A file that cannot
// be read as its kind, or a text file that is not UTF-8, holds none.
bool documentContainsKeyword(const std::filesystem::path& url, DocumentKind kind,
                             const std::vector<std::string>& keywords);

// The narrower search: a PDF's pages, or, for a PDF that cannot be opened and
// for every other file, the file as UTF-8 text.
bool pdfOrUtf8TextContainsKeyword(const std::filesystem::path& url, const std::vector<std::string>& keywords);

} // namespace quarn
