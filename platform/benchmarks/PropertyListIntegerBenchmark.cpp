// Times the JSON view (PropertyListValue::toJson) of a binary property list of
// a million negative integers beside that of a list of a million positive
// ones: a negative integer has to be told from an unsigned one of 2^63 or
// more, which should cost about as much as reading a positive one. The two
// views alternate, the negative one first in even runs; prints a Markdown
// table of the minimum, median and maximum seconds of each and of their ratio.
// Usage: quarn_plist_integer_benchmark [runs, default 5]

#include "platform/benchmarks/MinMedianMax.h"
#include "platform/plist/PropertyListValue.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using quarn::benchmarks::minMedianMax;
using quarn::plist::PropertyListValue;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kCount = 1'000'000;

PropertyListValue integers(std::int64_t sign)
{
    PropertyListValue list = PropertyListValue::array();
    for (std::int64_t number = 1; number <= kCount; ++number)
        list.append(PropertyListValue::integer(sign * number * 4099));
    return *PropertyListValue::parse(list.toBinary());
}

double secondsOfView(const PropertyListValue& list)
{
    const auto start = Clock::now();
    const nlohmann::json view = list.toJson();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (view.size() != static_cast<std::size_t>(kCount))
        std::abort();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const PropertyListValue negative = integers(-1);
    const PropertyListValue positive = integers(1);
    std::vector<double> negativeSeconds, positiveSeconds, ratios;
    for (int run = 0; run < runs; ++run) {
        double negativeRun = 0, positiveRun = 0;
        if (run % 2 == 0) {
            negativeRun = secondsOfView(negative);
            positiveRun = secondsOfView(positive);
        } else {
            positiveRun = secondsOfView(positive);
            negativeRun = secondsOfView(negative);
        }
        negativeSeconds.push_back(negativeRun);
        positiveSeconds.push_back(positiveRun);
        ratios.push_back(negativeRun / positiveRun);
    }
    std::printf("| JSON view of a binary list of 1 000 000 integers, %d runs in turn | min / median / max |\n", runs);
    std::printf("|---|---|\n");
    std::printf("| negative integers | %s s |\n", minMedianMax(negativeSeconds, "%.3f").c_str());
    std::printf("| positive integers | %s s |\n", minMedianMax(positiveSeconds, "%.3f").c_str());
    std::printf("| negative / positive | %s |\n", minMedianMax(ratios, "%.2f").c_str());
}
