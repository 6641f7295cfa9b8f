#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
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

// A uniform type: what kind of content a file holds. Every type of the list
// conforms to generic data ("public.data").
struct UTType {
    // The system's identifier ("public.plain-text"); for a type known only by
    // its MIME type, that MIME type.
    std::string identifier;
    std::string preferredMIMEType;

    bool operator==(const UTType&) const = default;
};

// Generic data, the type of any byte sequence.
const UTType& utTypeData();

// The type of the case: the system's fixed type for the common kinds; for
// sqlite, kml, ilprofile and macprofile, the type that `mimeGlobs` gives the
// extension, else generic data.
UTType utType(SupportedFileExtensions fileExtension,
              const std::filesystem::path& mimeGlobs = "/usr/share/mime/globs2");

// The type shared-mime-info's glob file (lines "weight:type:*.extension")
// gives a filename extension, with or without its leading period, ignoring
// case; nothing when the file names none.
std::optional<UTType> utTypeForFilenameExtension(std::string_view filenameExtension,
                                                 const std::filesystem::path& mimeGlobs);

} // namespace quarn
