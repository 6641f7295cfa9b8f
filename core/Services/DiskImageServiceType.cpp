/*
 * Maps the disk-image kinds to their display text and back, and derives the time-stamped path of
 * an export folder.
 */
#include "core/Services/DiskImageServiceType.h"

#include "core/Extensions/DateExtensions.h"
#include "core/Extensions/RawValue.h"

#include <array>
#include <chrono>

namespace quarn {

std::string_view rawValue(DiskImageType type)
{
    switch (type) {
    case DiskImageType::dmg:
        return "DMG";
    case DiskImageType::sparse:
        return "Sparse Image";
    }
    // Reached when the value is neither case, such as one cast from an integer; the text is then
    // empty.
    return {};
}

std::optional<DiskImageType> diskImageTypeFromRawValue(std::string_view text)
{
    return caseWithRawValue(std::array{DiskImageType::dmg, DiskImageType::sparse}, text);
}

std::filesystem::path DiskImageServiceType::createExportDirectoryURL(const std::filesystem::path& folder) const
{
    // Two calls within the same second give the same path.
    return folder
        / ("QUARN_VESK_Export_Case_"
           + formatted(std::chrono::system_clock::now(), DateFormat::fileTimestamp, TimeZone::current()));
}

} // namespace quarn
