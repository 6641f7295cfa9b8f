/*
 * Tells whether a file's text holds one of several keywords, choosing the way to read it by
 * document kind. Both public functions first refuse a keyword list without a non-empty entry, then
 * open the file, then hand it to a reader for PDF, DOCX or streamed text. Each reader feeds a
 * KeywordSearch piece by piece and marks where a text ends, so memory does not have to hold a
 * whole streamed file. Failures to open or read mostly end as "no match"; the PDF reader reports
 * them separately, because one caller falls back to plain text.
 */
#include "core/Utils/TextExtraction/DocumentText.h"

#include "core/Utils/TextExtraction/HtmlText.h"
#include "core/Utils/TextExtraction/KeywordSearch.h"
#include "core/Utils/TextExtraction/RegularFile.h"
#include "core/Utils/TextExtraction/RtfText.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <optional>

namespace quarn {
namespace {

// Evidence holds broken PDFs by the thousand: poppler's complaints are not ours to print.
void silencePoppler()
{
    static std::once_flag silenced;
    // The error function is a setting of the whole process, so it is replaced once, however many
    // threads search PDFs.
    std::call_once(silenced, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

// Nothing means the PDF could not be opened or is locked, which differs from false, a PDF that was
// searched without a match.
std::optional<bool> pdfContains(const RegularFile& file, const std::vector<std::string>& keywords)
{
    silencePoppler();
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(file.descriptorPath().string()));
    if (!document || document->is_locked())
        return std::nullopt;
    KeywordSearch search(keywords);
    for (int index = 0; index < document->pages(); ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        // A page that cannot be made is passed over, so one damaged page does not hide a match on
        // the others.
        if (!page)
            continue;
        const std::vector<char> text = page->text().to_utf8();
        search.add(std::string_view(text.data(), text.size()));
        search.endText(); // a phrase does not run on over a page break
        if (search.matched())
            return true;
    }
    return false;
}

// The text of "word/document.xml" with every tag replaced by one blank, tags
// split between two inflated pieces included.
class XmlMarkupStripper {
public:
    // "<w:t>tax</w:t>" becomes " tax ". The blanks keep words of neighbouring elements from
    // running together. Character references such as "&amp;" pass through undecoded.
    std::string convert(std::string_view xml)
    {
        std::string text;
        for (const char character : xml) {
            if (inTag_) {
                if (character == '>')
                    inTag_ = false;
            } else if (character == '<') {
                inTag_ = true;
                text += ' ';
            } else {
                text += character;
            }
        }
        return text;
    }

private:
    // Kept between calls: a piece ending in "<w:" leaves this set, and the next piece is skipped
    // up to its ">". Each entry therefore needs a fresh stripper.
    bool inTag_ = false;
};

// Takes the file by value because a successfully opened archive takes over its descriptor.
bool docxContains(RegularFile file, const std::vector<std::string>& keywords)
{
    int error = 0;
    const int descriptor = file.descriptor();
    zip_t* archive = zip_fdopen(descriptor, ZIP_RDONLY, &error);
    if (!archive)
        return false;
    // Must come only after zip_fdopen has succeeded. On failure the descriptor still belongs to
    // the file object; without the release after success, two owners would close it.
    file.release(); // the archive owns the descriptor now
    // Discarding closes the archive without writing anything back. This guard is declared before
    // the entry's guard, so the entry is closed first, while its archive still exists.
    const std::unique_ptr<zip_t, decltype(&zip_discard)> closeArchive(archive, &zip_discard);

    const zip_int64_t index = zip_name_locate(archive, "word/document.xml", ZIP_FL_ENC_RAW);
    if (index < 0)
        return false;
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!entry)
        return false;
    const std::unique_ptr<zip_file_t, decltype(&zip_fclose)> closeEntry(entry, &zip_fclose);

    KeywordSearch search(keywords);
    XmlMarkupStripper stripper;
    std::string buffer(docxEntryChunkSize, '\0');
    // A read error (a damaged entry, a wrong checksum) ends the text; what was read counts.
    for (zip_int64_t got; !search.matched() && (got = zip_fread(entry, buffer.data(), buffer.size())) > 0;)
        search.add(stripper.convert(std::string_view(buffer.data(), static_cast<std::size_t>(got))));
    search.endText();
    return search.matched();
}

// Reads the whole file through `convert` (bytes to UTF-8 text) into the search.
template <typename Convert>
bool streamedTextContains(RegularFile& file, const std::vector<std::string>& keywords, Convert convert,
                          bool requireUtf8)
{
    KeywordSearch search(keywords);
    for (;;) {
        // No chunk means a read error and an empty chunk the end of the file. An error gives false
        // even if a keyword was already found in a UTF-8 file, unlike the DOCX reader, which keeps
        // what it has read.
        const auto chunk = file.read(documentReadChunkSize);
        if (!chunk)
            return false;
        if (chunk->empty())
            break;
        search.add(convert(*chunk));
        // Text must be UTF-8 throughout, so a matching text file is still read to its end.
        if (search.matched() && !requireUtf8)
            return true;
        // Bytes that are not UTF-8 settle the answer at once, so a large binary file need not be
        // read to its end.
        if (requireUtf8 && !search.validUtf8())
            return false;
    }
    search.endText();
    return search.matched() && (!requireUtf8 || search.validUtf8());
}

bool utf8TextContains(RegularFile& file, const std::vector<std::string>& keywords)
{
    return streamedTextContains(file, keywords, [](std::string_view text) { return std::string(text); }, true);
}

bool hasKeyword(const std::vector<std::string>& keywords)
{
    return std::ranges::any_of(keywords, [](const std::string& keyword) { return !keyword.empty(); });
}

} // namespace

DocumentKind documentKind(const std::filesystem::path& url)
{
    std::string extension = url.extension().string();
    // The character goes through unsigned char because tolower is undefined for negative values,
    // which bytes of a non-ASCII name can be. "Report.PDF" thus gives ".pdf"; a name without an
    // extension ends up as plain text.
    std::ranges::transform(extension, extension.begin(),
                           [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    if (extension == ".pdf")
        return DocumentKind::pdf;
    if (extension == ".docx")
        return DocumentKind::docx;
    if (extension == ".rtf")
        return DocumentKind::rtf;
    if (extension == ".html" || extension == ".htm")
        return DocumentKind::html;
    return DocumentKind::plainText;
}

bool documentContainsKeyword(const std::filesystem::path& url, DocumentKind kind,
                             const std::vector<std::string>& keywords)
{
    if (!hasKeyword(keywords))
        return false;
    auto file = RegularFile::open(url, RegularFile::Links::follow);
    if (!file)
        return false;
    switch (kind) {
    case DocumentKind::pdf:
        // An unreadable or locked PDF simply counts as holding no keyword here, with no second try
        // as text.
        return pdfContains(*file, keywords).value_or(false);
    case DocumentKind::docx:
        return docxContains(std::move(*file), keywords);
    case DocumentKind::rtf: {
        // The converter lives outside the lambda, which only refers to it, so a tag or group split
        // between two chunks is continued with the same state.
        RtfTextConverter converter;
        return streamedTextContains(*file, keywords,
                                    [&converter](std::string_view rtf) { return converter.convert(rtf); }, false);
    }
    case DocumentKind::html: {
        HtmlTextConverter converter;
        return streamedTextContains(*file, keywords,
                                    [&converter](std::string_view html) { return converter.convert(html); }, false);
    }
    case DocumentKind::plainText:
        return utf8TextContains(*file, keywords);
    }
    return false;
}

bool pdfOrUtf8TextContainsKeyword(const std::filesystem::path& url, const std::vector<std::string>& keywords)
{
    if (!hasKeyword(keywords))
        return false;
    auto file = RegularFile::open(url, RegularFile::Links::follow);
    if (!file)
        return false;
    // Only a PDF that could not be opened falls through to the text search. One that was searched
    // without a match returns false here and is not read again as text.
    if (documentKind(url) == DocumentKind::pdf)
        if (const auto found = pdfContains(*file, keywords))
            return *found;
    return utf8TextContains(*file, keywords);
}

} // namespace quarn
