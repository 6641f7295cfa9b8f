#pragma once

#include "core/Extensions/TaskExtensions.h"
#include "core/Models/Date.h"
#include "core/Models/DateFormat.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quarn {

class FileMetadataModel;
class TimeZone;
namespace platform {
class MacPlatform;
}

// Size texts, date parsing and small helpers shared by the library's callers.
class Utils {
public:
    Utils() = delete;

    // How a byte count is shown: file and decimal count 1000 bytes to the kilobyte,
    // memory and binary 1024.
    enum class CountStyle { file, memory, decimal, binary };

    // "0 bytes" below 1 byte; otherwise the count in the largest unit that keeps it
    // below 1000 of that unit (bytes, KB, MB, GB, TB, PB, EB) with adaptive
    // precision: whole bytes and KB, one decimal for MB, two from GB on, trailing
    // zeros dropped, thousands grouped ("1,023 bytes", "1 byte", "1.5 MB").
    static std::string formatSize(std::int64_t size, CountStyle countStyle);

    // The first of `parsingFormats()` that reads the whole text, in the system's zone.
    static std::optional<Date> parseDate(std::string_view text);
    // The same in `zone`: a caller reading many texts looks the system's zone up once.
    static std::optional<Date> parseDate(std::string_view text, const TimeZone& zone);
    // The pattern of that format.
    static std::optional<std::string> findDateFormat(std::string_view text);

    // "12.5 MB", "2 kb", "10 B", "7 bytes": a number and a unit, each unit 1024 times
    // the one before; none for anything else or a size beyond 64 bits.
    static std::optional<std::int64_t> parseFileSize(std::string_view text);

    // The message of a bad start/end pair, or none.
    static std::optional<std::string> validateDates(std::optional<Date> startDate, std::optional<Date> endDate,
                                                    Date now = std::chrono::system_clock::now());

    // "Zero KB" and "0   bytes" as "0 KB" and "0 bytes"; other labels only trimmed.
    static std::string normalizeZeroFileSizeLabel(std::string_view label);

    // The file's JSON decoded as a `Value`; read and decoding errors are thrown.
    template <typename Value>
    static Value loadJSON(const std::filesystem::path& file)
    {
        std::ifstream stream(file, std::ios::binary);
        if (!stream)
            throw std::filesystem::filesystem_error("cannot read the file", file,
                                                    std::error_code(errno, std::generic_category()));
        return nlohmann::json::parse(stream).get<Value>();
    }

    // The file-system entry's own metadata (a link is described, not its target),
    // read with statx. The content and file-system creation dates are the birth
    // time, or the distant past where the file system keeps none; a path that
    // cannot be read gives the Unix epoch for every date and 0 for size and node.
    static FileMetadataModel extractMetadataWithSTAT(const std::filesystem::path& url);
    // The file's Spotlight metadata item on the Mac (platform::MacPlatform::current()
    // unless one is given); what the index does not know is the distant past or 0.
    // Always present.
    static std::optional<FileMetadataModel> extractMetadataWithMDLS(const std::filesystem::path& url);
    static std::optional<FileMetadataModel> extractMetadataWithMDLS(const std::filesystem::path& url,
                                                                    const platform::MacPlatform& platform);

    // Puts the text on the system clipboard through the writer the application
    // installed; without one it logs a warning and does nothing. Any thread.
    static void copyToClipboard(std::string_view text);
    // The core has no window system: the application or the kit installs the
    // clipboard writer (an empty one removes it). The writer may be called from
    // any thread.
    using ClipboardWriter = std::function<void(const std::string& text)>;
    static void setClipboardWriter(ClipboardWriter writer);

    // Blocks the calling thread.
    static void delaySync(double seconds);
    // Waits like `safeSleep`: a cancellation ends it early, without an error.
    static void delay(double seconds, std::stop_token cancellation = {});
};

} // namespace quarn
