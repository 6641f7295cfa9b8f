/*
 * Maps each supported file kind to its extension text and to a content type, and extension text
 * back to its kind. The common kinds take their type from a fixed table; the others go through a
 * line-by-line search of a shared-mime-info glob file, opened anew for each such call, and fall
 * back to generic data when it has no match. The generic type is one constant set up at first use;
 * nothing else is kept between calls.
 */
#include "core/Utils/SupportedFileExtensions.h"

#include "core/Extensions/RawValue.h"

#include <cctype>
#include <fstream>

namespace quarn {

std::string_view rawValue(SupportedFileExtensions fileExtension)
{
    switch (fileExtension) {
    case SupportedFileExtensions::txt:
        return "txt";
    case SupportedFileExtensions::html:
        return "html";
    case SupportedFileExtensions::pdf:
        return "pdf";
    case SupportedFileExtensions::csv:
        return "csv";
    case SupportedFileExtensions::tsv:
        return "tsv";
    case SupportedFileExtensions::sqlite:
        return "sqlite";
    case SupportedFileExtensions::json:
        return "json";
    case SupportedFileExtensions::png:
        return "png";
    case SupportedFileExtensions::jpeg:
        return "jpeg";
    case SupportedFileExtensions::kml:
        return "kml";
    case SupportedFileExtensions::ilprofile:
        return "ilprofile";
    case SupportedFileExtensions::macprofile:
        return "macprofile";
    }
    // Reached only by a number cast to the enum that names no case; the extension text is then
    // empty.
    return {};
}

std::optional<SupportedFileExtensions> supportedFileExtensionsFromRawValue(std::string_view text)
{
    return caseWithRawValue(allSupportedFileExtensions, text);
}

namespace {

std::string lowercasedASCII(std::string_view text)
{
    std::string result(text);
    // std::tolower is defined only for EOF and unsigned char values, so a negative char, such as a
    // byte of a UTF-8 sequence, has to be cast first.
    for (char& character : result)
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    return result;
}

} // namespace

const UTType& utTypeData()
{
    static const UTType data{"public.data", "application/octet-stream"};
    return data;
}

std::optional<UTType> utTypeForFilenameExtension(std::string_view filenameExtension,
                                                 const std::filesystem::path& mimeGlobs)
{
    if (filenameExtension.starts_with('.'))
        filenameExtension.remove_prefix(1);
    if (filenameExtension.empty())
        return std::nullopt;
    const std::string wanted = "*." + lowercasedASCII(filenameExtension);
    // When the file cannot be opened the first getline fails, so the search ends at once with
    // nothing.
    std::ifstream globs(mimeGlobs);
    // The file lists the heaviest globs first, so the first match wins.
    for (std::string line; std::getline(globs, line);) {
        if (line.starts_with('#'))
            continue;
        const auto typeStart = line.find(':');
        const auto patternStart = typeStart == std::string::npos ? typeStart : line.find(':', typeStart + 1);
        if (patternStart == std::string::npos)
            continue;
        // In "50:text/csv:*.csv" the first two colons are at 2 and 11, so the type is the 8
        // characters from 3 and the pattern starts at 12. Without a third colon the computed
        // length is close to npos, and substr stops at the end of the line; with one, the field
        // after it is left out of the pattern.
        const auto patternEnd = line.find(':', patternStart + 1);
        const std::string pattern = line.substr(patternStart + 1, patternEnd - patternStart - 1);
        if (lowercasedASCII(pattern) == wanted) {
            std::string mimeType = line.substr(typeStart + 1, patternStart - typeStart - 1);
            return UTType{mimeType, mimeType};
        }
    }
    return std::nullopt;
}

UTType utType(SupportedFileExtensions fileExtension, const std::filesystem::path& mimeGlobs)
{
    switch (fileExtension) {
    case SupportedFileExtensions::txt:
        return {"public.plain-text", "text/plain"};
    case SupportedFileExtensions::html:
        return {"public.html", "text/html"};
    case SupportedFileExtensions::pdf:
        return {"com.adobe.pdf", "application/pdf"};
    case SupportedFileExtensions::csv:
        return {"public.comma-separated-values-text", "text/csv"};
    case SupportedFileExtensions::tsv:
        return {"public.tab-separated-values-text", "text/tab-separated-values"};
    case SupportedFileExtensions::json:
        return {"public.json", "application/json"};
    case SupportedFileExtensions::png:
        return {"public.png", "image/png"};
    case SupportedFileExtensions::jpeg:
        return {"public.jpeg", "image/jpeg"};
    case SupportedFileExtensions::sqlite:
    case SupportedFileExtensions::kml:
    case SupportedFileExtensions::ilprofile:
    case SupportedFileExtensions::macprofile:
        break;
    }
    return utTypeForFilenameExtension("." + std::string(rawValue(fileExtension)), mimeGlobs).value_or(utTypeData());
}

} // namespace quarn
