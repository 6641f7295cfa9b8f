#pragma once

#include <string>
#include <utility>
#include <vector>

namespace quarn {

struct ReportContent {
    // "<title>:\n" then one line per entry: four blanks, the key padded with blanks
    // to the longest key's width plus five, ": " and the value.
    static std::string formattedSection(const std::string& title,
                                        const std::vector<std::pair<std::string, std::string>>& entries);
};

} // namespace quarn
