#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace quarn {

// The file kinds the core library names, finds and writes. The raw value is the
// extension without its period; "ilprofile" and "macprofile" are the plugin
// profiles written by FileManagerService::writeArtifactsToFile.
enum class SupportedFileExtensions { txt, html, pdf, csv, tsv, sqlite, json, png, jpeg, kml, ilprofile, macprofile };

// Every case, in declaration order.
inline constexpr std::array allSupportedFileExtensions{
    SupportedFileExtensions::txt,       SupportedFileExtensions::html,      SupportedFileExtensions::pdf,
    SupportedFileExtensions::csv,       SupportedFileExtensions::tsv,       SupportedFileExtensions::sqlite,
    SupportedFileExtensions::json,      SupportedFileExtensions::png,       SupportedFileExtensions::jpeg,
    SupportedFileExtensions::kml,       SupportedFileExtensions::ilprofile, SupportedFileExtensions::macprofile};

std::string_view rawValue(SupportedFileExtensions fileExtension);
// The extension text, the same as the raw value.
inline std::string_view value(SupportedFileExtensions fileExtension) { return rawValue(fileExtension); }
// Only the exact raw value (lower case, no period) gives a case.
std::optional<SupportedFileExtensions> supportedFileExtensionsFromRawValue(std::string_view rawValue);

} // namespace quarn
