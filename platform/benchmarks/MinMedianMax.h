#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace quarn::benchmarks {

// "min / median / max" of the values, each in the printf format.
inline std::string minMedianMax(std::vector<double> values, const char* format)
{
    std::sort(values.begin(), values.end());
    char text[96];
    std::snprintf(text, sizeof text, (std::string(format) + " / " + format + " / " + format).c_str(), values.front(),
                  values[values.size() / 2], values.back());
    return text;
}

} // namespace quarn::benchmarks
