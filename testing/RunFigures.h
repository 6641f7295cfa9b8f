/*
 * Sums up repeated timings as least, median and most, worked out afresh from the stored runs at
 * each call.
 */
#pragma once

#include <QString>

#include <algorithm>
#include <string>
#include <vector>

namespace quarn::testing {

// Milliseconds measured in repeated runs of one step.
struct RunFigures {
    std::vector<double> runs;

    // Needs at least one run, as median() and text() do.
    double least() const { return *std::min_element(runs.begin(), runs.end()); }
    double median() const
    {
        auto sorted = runs;
        std::sort(sorted.begin(), sorted.end());
        // For an even count, the upper of the middle two: 1, 2, 3, 4 gives index 2, so 3.
        return sorted[sorted.size() / 2];
    }
    // "least/median/most ms".
    std::string text() const
    {
        const auto [least, most] = std::minmax_element(runs.begin(), runs.end());
        return QString("%1/%2/%3 ms").arg(*least, 0, 'f', 1).arg(median(), 0, 'f', 1).arg(*most, 0, 'f', 1).toStdString();
    }
};

} // namespace quarn::testing
