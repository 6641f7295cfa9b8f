#include "core/Models/JSONCoding.h"

#include "core/Extensions/StringExtensions.h"
#include "core/Utils/FileURL.h"

#include <chrono>

namespace quarn::json_coding {
namespace {

using Seconds = std::chrono::duration<double>;

constexpr auto referenceDate = std::chrono::sys_days{std::chrono::year{2001} / 1 / 1};

} // namespace

double secondsSinceReferenceDate(Date date)
{
    if (date == distantPast)
        return std::chrono::duration_cast<Seconds>(std::chrono::sys_seconds(std::chrono::seconds(distantPastUnixSeconds)) -
                                                   referenceDate)
            .count();
    return std::chrono::duration_cast<Seconds>(date - referenceDate).count();
}

Date dateFromSecondsSinceReferenceDate(double seconds)
{
    // Beyond a Date's range: the earliest Date (the distant past) or the latest.
    const Seconds sinceReference(seconds);
    const Seconds sinceEpoch = sinceReference + Seconds(referenceDate.time_since_epoch());
    if (!(sinceEpoch > Seconds(Date::min().time_since_epoch()) + Seconds(1)))
        return distantPast;
    if (!(sinceEpoch < Seconds(Date::max().time_since_epoch()) - Seconds(1)))
        return Date::max();
    // A double holds today's dates to about a tenth of a microsecond: rounding to
    // the microsecond gives back exactly the date that was written, to that precision.
    return std::chrono::round<std::chrono::microseconds>(referenceDate + sinceReference);
}

std::string fileURLText(const std::filesystem::path& path)
{
    return fileURLString(path);
}

std::filesystem::path pathFromFileURLText(std::string_view text)
{
    return decodedURLPath(dropFileSchemePrefix(text));
}

void put(json& object, std::string_view key, Date date)
{
    object[std::string(key)] = secondsSinceReferenceDate(date);
}

void throwTypeMismatch(const json& value, std::string_view key, std::string_view expected)
{
    throw json::type_error::create(302,
                                   "\"" + std::string(key) + "\" must be " + std::string(expected) + ", but is " +
                                       std::string(value.type_name()),
                                   &value);
}

void throwNamingMember(const json::type_error& error, const json& value, std::string_view key)
{
    throw json::type_error::create(error.id, "\"" + std::string(key) + "\": " + error.what(), &value);
}

} // namespace quarn::json_coding
