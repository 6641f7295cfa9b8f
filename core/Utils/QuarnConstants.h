#pragma once

#include "core/Models/DateFormat.h"

#include <array>
#include <string_view>
#include <utility>

namespace quarn {

struct QuarnConstants {
    // Words by which a table column is recognised as holding dates.
    static constexpr std::array<std::string_view, 15> dateKeywords{
        "file created", "file updated", "file modified", "timestamp", "date",
        "updated at", "created at", "modified at", "created", "modified",
        "updated", "last modified", "last open", "start time", "end time",
    };

    // How case databases store timestamps.
    static constexpr DateFormat databaseDateFormat = DateFormat::dateTimeWithMilliseconds;

    static constexpr std::string_view ileappVersion = "ILEAPP version: 2.2.0";

    // The six timestamps of a file's metadata: code and title.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> timestamspTypes{{
        {"CC", "Content Creation"},
        {"FC", "FS Creation"},
        {"CM", "Content Modification"},
        {"FS", "FS Change"},
        {"DA", "Date Added"},
        {"LU", "Last Used"},
    }};
};

} // namespace quarn
