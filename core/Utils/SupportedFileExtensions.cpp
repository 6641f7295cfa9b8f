#include "core/Utils/SupportedFileExtensions.h"

#include "core/Extensions/RawValue.h"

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
    return {};
}

std::optional<SupportedFileExtensions> supportedFileExtensionsFromRawValue(std::string_view text)
{
    return caseWithRawValue(allSupportedFileExtensions, text);
}

} // namespace quarn
