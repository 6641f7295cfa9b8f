/*
 * Picks out titles that name dates by searching each cleaned title for a cleaned keyword. Both
 * list functions apply the same single-title test, so they cannot disagree.
 */
#include "core/Extensions/ArrayExtensions.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/QuarnConstants.h"

namespace quarn {

bool isDateColumn(const std::string& title)
{
    // Built on the first call and kept, so the keywords are cleaned only once.
    static const std::vector<std::string> keywords = [] {
        std::vector<std::string> cleaned;
        for (const auto keyword : QuarnConstants::dateKeywords)
            cleaned.push_back(cleanLowercased(keyword));
        return cleaned;
    }();
    const std::string cleanedTitle = cleanLowercased(title);
    // A hit anywhere in the title counts, even inside a longer word.
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](const std::string& keyword) { return cleanedTitle.find(keyword) != std::string::npos; });
}

bool hasDateColumn(const std::vector<std::string>& titles)
{
    return std::any_of(titles.begin(), titles.end(), isDateColumn);
}

std::vector<std::string> dateColumns(const std::vector<std::string>& titles)
{
    std::vector<std::string> columns;
    std::copy_if(titles.begin(), titles.end(), std::back_inserter(columns), isDateColumn);
    return columns;
}

} // namespace quarn
