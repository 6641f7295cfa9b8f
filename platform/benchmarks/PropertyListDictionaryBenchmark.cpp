// Times the reading of large XML dictionaries, and the copy of one read from
// XML, beside the reading (or the copy) of a binary dictionary of as many
// distinct keys, in processor time: the last key repeated, keys sharing one
// hash in libplist's dictionaries ("aZ" and "b9" give the same hash, and so
// does any text of such blocks), and a million distinct keys. Keys sharing
// one value of std::hash (a fixed seed's), in XML and in binary with the
// first key again at its end, are timed beside random keys of their lengths
// in the same form. Each case runs beside its reference in every run; prints
// a Markdown table of the minimum, median and maximum seconds of each and of
// their ratio.
// Usage: quarn_plist_dictionary_benchmark [runs, default 3]

#include "platform/benchmarks/MinMedianMax.h"
#include "platform/plist/PropertyListValue.h"
#include "testing/BinaryPropertyList.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using quarn::benchmarks::minMedianMax;
using quarn::plist::PropertyListValue;

double processorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string distinctKey(std::size_t number) { return "key" + std::to_string(number); }

// The number's bits as blocks of "aZ" (0) and "b9" (1): every key of one length has one hash.
std::string oneHashKey(std::size_t number)
{
    std::string key;
    for (int bit = 16; bit >= 0; --bit)
        key += (number >> bit & 1) ? "b9" : "aZ";
    return key;
}

std::string xmlDictionary(std::size_t count, const std::function<std::string(std::size_t)>& keyOf, bool repeatLast)
{
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)";
    for (std::size_t index = 0; index < count; ++index)
        xml += "<key>" + keyOf(repeatLast && index + 1 == count ? 0 : index) + "</key><integer>"
            + std::to_string(index % 1000) + "</integer>";
    return xml + "</dict></plist>";
}

std::string binaryDictionary(std::size_t count)
{
    return PropertyListValue::parse(xmlDictionary(count, distinctKey, false))->toBinary();
}

double secondsToRead(const std::string& bytes)
{
    const double start = processorSeconds();
    const auto value = PropertyListValue::parse(bytes);
    const double seconds = processorSeconds() - start;
    if (!value || value->type() != PropertyListValue::Type::dictionary)
        std::abort();
    return seconds;
}

double secondsToCopy(const PropertyListValue& value)
{
    const double start = processorSeconds();
    const PropertyListValue copy = value;
    const double seconds = processorSeconds() - start;
    if (copy.type() != PropertyListValue::Type::dictionary)
        std::abort();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    struct Case {
        std::string name;
        std::function<double()> measured;
        std::function<double()> reference;
        std::vector<double> seconds = {}, referenceSeconds = {}, ratios = {};
    };
    std::vector<Case> cases;
    for (const std::size_t count : {40'000u, 80'000u}) {
        auto xml = std::make_shared<std::string>(xmlDictionary(count, distinctKey, true));
        auto binary = std::make_shared<std::string>(binaryDictionary(count));
        cases.push_back({"XML, " + std::to_string(count) + " entries, the last key repeated",
                         [xml] { return secondsToRead(*xml); }, [binary] { return secondsToRead(*binary); }});
    }
    {
        auto xml = std::make_shared<std::string>(xmlDictionary(80'000, oneHashKey, false));
        auto binary = std::make_shared<std::string>(binaryDictionary(80'000));
        cases.push_back({"XML, 80000 keys of one hash", [xml] { return secondsToRead(*xml); },
                         [binary] { return secondsToRead(*binary); }});
    }
    {
        auto xml = std::make_shared<std::string>(xmlDictionary(1'000'000, distinctKey, false));
        auto binary = std::make_shared<std::string>(binaryDictionary(1'000'000));
        cases.push_back({"XML, 1000000 distinct keys", [xml] { return secondsToRead(*xml); },
                         [binary] { return secondsToRead(*binary); }});
        auto fromXml = std::make_shared<PropertyListValue>(*PropertyListValue::parse(*xml));
        auto fromBinary = std::make_shared<PropertyListValue>(*PropertyListValue::parse(*binary));
        cases.push_back({"copy of an XML-read dictionary of 1000000 keys", [fromXml] { return secondsToCopy(*fromXml); },
                         [fromBinary] { return secondsToCopy(*fromBinary); }});
    }
    {
        constexpr std::uint32_t count = 60'000;
        const std::vector<std::string> colliding = quarn::testing::keysOfOneStdHash(count);
        const std::vector<std::string> random = quarn::testing::randomKeysLike(colliding, 119);
        const auto keyOf = [](const std::vector<std::string>& keys) {
            return [&keys](std::uint32_t index) { return keys[index % count]; };
        };
        auto xml = std::make_shared<std::string>(quarn::testing::xmlDictionary(count, keyOf(colliding)));
        auto randomXml = std::make_shared<std::string>(quarn::testing::xmlDictionary(count, keyOf(random)));
        cases.push_back({"XML, 60000 keys of one std::hash (reference: random keys, XML)",
                         [xml] { return secondsToRead(*xml); }, [randomXml] { return secondsToRead(*randomXml); }});
        auto binary = std::make_shared<std::string>(quarn::testing::binaryDictionary(count + 1, keyOf(colliding)));
        auto randomBinary =
            std::make_shared<std::string>(quarn::testing::binaryDictionary(count + 1, keyOf(random)));
        cases.push_back({"binary, 60000 keys of one std::hash, the first again at its end (reference: random keys, "
                         "binary)",
                         [binary] { return secondsToRead(*binary); },
                         [randomBinary] { return secondsToRead(*randomBinary); }});
    }
    for (int run = 0; run < runs; ++run)
        for (Case& c : cases) {
            const double reference = c.reference();
            const double seconds = c.measured();
            c.seconds.push_back(seconds);
            c.referenceSeconds.push_back(reference);
            c.ratios.push_back(seconds / reference);
            std::fprintf(stderr, "run %d: %s: %.3f s, reference %.3f s\n", run + 1, c.name.c_str(), seconds, reference);
        }
    std::printf("| case, %d runs | processor seconds: min / median / max | reference (binary, distinct keys, unless "
                "named): min / median / max | "
                "ratio: min / median / max |\n|---|---|---|---|\n",
                runs);
    for (const Case& c : cases)
        std::printf("| %s | %s | %s | %s |\n", c.name.c_str(), minMedianMax(c.seconds, "%.3f").c_str(),
                    minMedianMax(c.referenceSeconds, "%.3f").c_str(), minMedianMax(c.ratios, "%.1f").c_str());
    return 0;
}
